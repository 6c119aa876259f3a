// The battery's child protocol: what a case's child process runs (a case by
// name, or a replay of a scenario) and how the parent learns its end. The
// child's exit code is 0 when its case passed, else 2, as every exit code of
// mivo_host (3, case_end_untold, when the module took every way to tell
// the parent); what happened (a breach, a bad input file, a case that could not
// start, a crash) the child tells through its marker lines
// (check/case_result.h; a forked child writes them into a told log shared
// with the parent), and what it cannot tell (a hang, a kill, an exit of
// the module's) the parent knows from how the process ended. The process
// itself is process/child_process; where the platform cannot fork, the child
// is this program again with the hidden sub-command "__case" (check_command).
#ifndef MIVO_HOST_CASE_CHILD_H
#define MIVO_HOST_CASE_CHILD_H

#include <memory>
#include <string>

#include "check/battery.h"
#include "check/case_result.h"

namespace mivo_host_emu {

// What a child runs: a case of the battery by name, or (when `replay` is
// set) the scenario file `replay` on a fresh session, as `play` would, or
// (when `tape` is set) one exploration run of the events of the tape file
// `tape` (check/choices.h), after the events of the scenario file `lead`
// when set, or (when `worker` is set) worker number `worker` of an
// exploration of several at once, which writes what it did into the file
// `summary` (check/explorer.h). A replay with `leaks` measures the heap as
// `play --leaks` does, a leak its failure.
struct case_request {
    std::string name;
    std::string replay;
    std::string tape;
    bool leaks = false;
    std::string lead = {};
    int worker = 0;
    std::string summary = {};
};

// Makes this process a case's child: its crash guard's lines become marker
// lines for the parent. Called first in the child.
void become_case_child();

// Runs a request in this process (the child's side), with a watchdog that
// asks the parent to stop it after the case's time. Tells its parent what it
// finds and how its case ended (check/case_result.h). Returns the exit code.
int run_case(const case_request& request, const battery_options& options);

// How a child case ended.
struct case_outcome {
    // crashed: ended by a signal or an exception; hung: stopped by the parent;
    // interrupted: ended by the parent because the user stopped check (no result)
    enum class ending { exited, crashed, hung, interrupted, not_started } how = ending::not_started;
    int code = 0;                              // exit code, signal or exception number
    std::string words;                         // the ending as the child runner says it ("killed by signal 9")
    std::shared_ptr<const told_records> told;  // what a forked child told into its told log (null: nothing)
    std::string output;  // what the child told on its channel (whole), then what else it wrote: its first and last
                         // 64 KiB, with a line for the bytes cut between
};

// Runs `run_case(request, options)` in a child process (process/child_process.cpp).
case_outcome run_case_in_child(const case_request& request, const battery_options& options);

}  // namespace mivo_host_emu

#endif
