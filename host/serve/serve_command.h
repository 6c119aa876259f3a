// `mivo_host serve MODULE`: its options and its run. Declared on every
// target; where serve is not built in (Windows) the run says so in one line.
#ifndef MIVO_HOST_SERVE_COMMAND_H
#define MIVO_HOST_SERVE_COMMAND_H

#include <string>

#include "setup/command_options.h"
#include "setup/setup.h"

namespace CLI {
class App;
}

namespace mivo_host_emu {

struct serve_command_options {
    setup_paths paths;
    trace_options trace;             // no trace unless told
    std::string bind = "127.0.0.1";  // the address to listen on
    int port = 8080;                 // 0: any free port
    user_path record;                // a scenario file the session is written to as it goes; empty: none
    int timeout_ms = 10000;          // the time each call into the panel may take
    bool watch = false;              // load the module again when its file changes
};

// Declares the sub-command "serve" and its options into `app`, filling `options`.
CLI::App* add_serve_command(CLI::App& app, serve_command_options& options);

// Serves until SIGINT or SIGTERM; returns the exit code.
int run_serve_command(const serve_command_options& options);

}  // namespace mivo_host_emu

#endif
