// The interactive console: one panel object of a module on the real clock,
// its panels shown as text, and the operator's input read line by line.
#ifndef MIVO_HOST_CONSOLE_H
#define MIVO_HOST_CONSOLE_H

#include <cstdio>
#include <istream>
#include <string>

#include "process/loader.h"
#include "formats/router_file.h"
#include "world/trace.h"

namespace mivo_host_emu {

struct console_options {
    std::string layout_dir;  // where layouts are looked up; also the text handed to the export
    trace_format format = trace_format::none;
};

// Runs the console until "quit" or the end of the input. Returns the exit
// code: 0, or 2 when the module breached the contract.
int run_console(const loaded_module& module, const world_setup& setup, const console_options& options,
                std::istream& in, std::FILE* out);

}  // namespace mivo_host_emu

#endif
