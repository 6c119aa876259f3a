// The interactive console: one panel object of a module on the real clock,
// its panels shown as text, and the operator's input read line by line.
#ifndef MIVO_HOST_CONSOLE_H
#define MIVO_HOST_CONSOLE_H

#include <cstdio>
#include <istream>
#include <string>

#include "setup/setup.h"
#include "setup/user_path.h"
#include "world/trace.h"

namespace mivo_host_emu {

struct console_options {
    trace_format format = trace_format::none;
    std::FILE* trace_out = nullptr;  // where the trace goes; null: with the console's output
    user_path record;                // a scenario file to write the session to; empty: none
};

// Runs the console until "quit" or the end of the input. The export is given
// the layout directory as an absolute path, so that the layouts the panel
// names from it are found from any working directory. With `record`, the
// session is written there as a scenario when it ends: each operator step,
// what the panel sent as "sent" lines, the controls' final values as
// "control" lines. Returns the exit code: 0, or 2 when the module breached
// the contract, a layout was bad or the record could not be written.
int run_console(const host_setup& setup, const console_options& options, std::istream& in, std::FILE* out);

}  // namespace mivo_host_emu

#endif
