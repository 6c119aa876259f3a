// The run sub-command: its options, then the console.
#include "run/run_command.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "process/exit_codes.h"
#include "run/console.h"

namespace mivo_host_emu {

CLI::App* add_run_command(CLI::App& app, run_options& options) {
    CLI::App* command = app.add_subcommand("run", "interactive console on the real clock");
    add_module_operand(*command, options.paths);
    add_world_options(*command, options.paths);
    add_trace_options(*command, options.trace);
    add_record_option(*command, options.record);
    return command;
}

int run_run_command(const run_options& options) {
    front_end_start started;
    if (!start_front_end(options.paths, options.trace, untimed_calls, started)) return exit_failure;
    console_options console;
    console.format = format_of(options.trace, trace_format::none);
    console.trace_out = started.trace.file();
    console.record = options.record;
    const int code = run_console(started.setup, console, std::cin, stdout);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);  // the input thread may still be blocked in a read
}

}  // namespace mivo_host_emu
