// The check battery: a fixed set of cases run against any module, each in a
// child process, so that a module that crashes or hangs is reported and the
// battery goes on. Every case drives a fresh session within the contract and
// passes when the checker found no breach.
#ifndef MIVO_HOST_BATTERY_H
#define MIVO_HOST_BATTERY_H

#include <cstdio>
#include <string>
#include <vector>

#include "setup.h"

namespace mivo_host_emu {

struct battery_options {
    setup_paths paths;        // the module, the router file, the layouts
    int seeds = 4;            // random cases
    int events = 300;         // events per random case
    int timeout_ms = 60000;   // per case
    bool verbose = false;     // show every case's output, passed or not
};

// One case of the battery: a name, a one-line description, and for a random
// case its seed (0 for the others).
struct battery_case {
    std::string name;
    std::string description;
    unsigned seed = 0;
};

// The battery's cases, in the order they run (cases are a table in battery.cpp).
std::vector<battery_case> battery_cases(const battery_options& options);

// Runs every case in a child process and prints one line per case to `out`.
// Returns the exit code: 0 when every case passed, 2 otherwise.
int run_battery(const battery_options& options, std::FILE* out);

// How a case's child process exits.
constexpr int case_passed = 0;
constexpr int case_breached = 2;
constexpr int case_crashed = 3;  // the crash guard's exit code in a child
constexpr int case_not_started = 4;
constexpr int case_bad_input = 5;  // a file the case read (a layout) is bad

// Runs one case in this process (the child's side). Breaches go to standard
// output. Returns case_passed, case_breached, case_bad_input or case_not_started.
int run_case(const std::string& name, const battery_options& options);

// How a child case ended.
struct case_outcome {
    enum class ending { exited, crashed, hung, not_started } how = ending::not_started;
    int code = 0;        // exit code, signal or exception number
    std::string output;  // what the child wrote
};

// Runs `run_case(name, options)` in a child process (child_process.cpp).
case_outcome run_case_in_child(const std::string& name, const battery_options& options);

}  // namespace mivo_host_emu

#endif
