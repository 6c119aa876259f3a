// `mivo_host check MODULE`: its options and its run; and the hidden
// sub-command "__case" by which the battery runs one case in a child process
// (on Windows the emulator starts itself again with it).
#ifndef MIVO_HOST_CHECK_COMMAND_H
#define MIVO_HOST_CHECK_COMMAND_H

#include <string>

#include "check/cases/battery.h"
#include "check/cases/case_child.h"

namespace CLI {
class App;
}

namespace mivo_host_emu {

struct check_options {
    battery_options battery;  // the module, the world, and how the cases run
    bool list = false;        // --list: print the cases instead of running them
};

// Declares the sub-command "check" and its options into `app`, filling `options`.
CLI::App* add_check_command(CLI::App& app, check_options& options);

// Runs the battery. Returns the exit code.
int run_check_command(const check_options& options);

// The hidden sub-command "__case CASE MODULE" with the options of check,
// and --replay=FILE for a replay while shrinking a reproducer (with --leaks,
// of a leak's reproducer, as play --leaks plays it).
struct case_options {
    case_request request;
    check_options check;
};

CLI::App* add_case_command(CLI::App& app, case_options& options);

// Runs the one case in this process. Returns the case's exit code.
int run_case_command(const case_options& options);

}  // namespace mivo_host_emu

#endif
