// `mivo_host play MODULE SCENARIO...`: its options and its run.
#ifndef MIVO_HOST_PLAY_COMMAND_H
#define MIVO_HOST_PLAY_COMMAND_H

#include <string>
#include <vector>

#include "setup/command_options.h"
#include "setup/setup.h"

namespace CLI {
class App;
}

namespace mivo_host_emu {

struct play_options {
    setup_paths paths;
    std::vector<std::string> scenarios;       // as given: what messages and reports name
    std::vector<std::string> scenario_files;  // the same from the root, made as they are read: what is opened
    trace_options trace;                      // readable on standard output unless told
    int timeout_ms = 10000;                   // for each call into the panel
    user_path report;                         // empty: no report
    user_path junit;                          // the JUnit report (empty: none)
    bool strict = false;                      // a warning (a command the host refused) fails its scenario: exit code 2
    bool leaks = false;  // measure the heap across each scenario's repeated steps (play/leak_meter.h)
};

// Declares the sub-command "play" and its options into `app`, filling `options`.
CLI::App* add_play_command(CLI::App& app, play_options& options);

// Checks every scenario file, then plays each on a fresh session. Returns
// the exit code.
int run_play_command(const play_options& options);

}  // namespace mivo_host_emu

#endif
