// The battery's child protocol: what a case's child process runs (a case by
// name, or a replay of a scenario), the exit codes it ends with, and how the
// parent reads its end. The process itself is process/child_process; where
// the platform cannot fork, the child is this program again with the hidden
// sub-command "__case" (check_command).
#ifndef MIVO_HOST_CASE_CHILD_H
#define MIVO_HOST_CASE_CHILD_H

#include <string>

#include "check/battery.h"

namespace mivo_host_emu {

// How a case's child process exits.
constexpr int case_passed = 0;
constexpr int case_breached = 2;  // a breach or another failure it told
constexpr int case_crashed = 3;   // the crash guard's exit code in a child
constexpr int case_not_started = 4;
constexpr int case_bad_input = 5;  // a file the case read (a layout) is bad
constexpr int case_hung = 6;       // the child's watchdog found no end in time

// What a child runs: a case of the battery by name, or (when `replay` is
// set) the scenario file `replay` on a fresh session, as `play` would.
struct case_request {
    std::string name;
    std::string replay;
};

// Runs a request in this process (the child's side), with a watchdog that
// ends it after the case's time. Tells its parent what it finds
// (check/case_result.h). Returns one of the codes above.
int run_case(const case_request& request, const battery_options& options);

// How a child case ended.
struct case_outcome {
    enum class ending { exited, crashed, hung, not_started } how = ending::not_started;
    int code = 0;        // exit code, signal or exception number
    std::string output;  // what the child wrote
};

// Runs `run_case(request, options)` in a child process (process/child_process.cpp).
case_outcome run_case_in_child(const case_request& request, const battery_options& options);

}  // namespace mivo_host_emu

#endif
