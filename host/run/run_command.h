// `mivo_host run MODULE`: its options and its run.
#ifndef MIVO_HOST_RUN_COMMAND_H
#define MIVO_HOST_RUN_COMMAND_H

#include "setup/command_options.h"
#include "setup/setup.h"

namespace CLI {
class App;
}

namespace mivo_host_emu {

struct run_options {
    setup_paths paths;
    trace_options trace;  // no trace unless told
    user_path record;     // a scenario file to write the session to; empty: none
};

// Declares the sub-command "run" and its options into `app`, filling `options`.
CLI::App* add_run_command(CLI::App& app, run_options& options);

// Runs the console on standard input and output, then ends the process
// with its exit code itself (the input thread may still be blocked in a
// read). It returns only what ends it before the console starts: a bad
// input or a trace that cannot be written (reported), exit_failure.
int run_run_command(const run_options& options);

}  // namespace mivo_host_emu

#endif
