// The interactive console: one panel object of a module on the real clock,
// its panels shown as text, and the operator's input read line by line.
#ifndef MIVO_HOST_CONSOLE_H
#define MIVO_HOST_CONSOLE_H

#include <cstdio>
#include <istream>
#include <string>

#include "setup.h"
#include "world/trace.h"

namespace mivo_host_emu {

struct console_options {
    trace_format format = trace_format::none;
};

// Runs the console until "quit" or the end of the input. The export is given
// the layout directory as an absolute path, so that the layouts the panel
// names from it are found from any working directory. Returns the exit code:
// 0, or 2 when the module breached the contract or a layout was bad.
int run_console(const host_setup& setup, const console_options& options, std::istream& in, std::FILE* out);

}  // namespace mivo_host_emu

#endif
