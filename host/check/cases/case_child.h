// The battery's side of a case's child process: what the child runs (a case
// by name, or a replay of a scenario) and its run in a child, whose end the
// parent reads as a case_outcome (check/child/case_result.h). The
// child's exit code is 0 when its case passed, else 2, as every exit code of
// mivo_host (3, case_end_untold, when the module took every way to tell
// the parent); what happened (a breach, a bad input file, a case that could not
// start, a crash) the child tells through its marker lines
// (check/child/case_result.h; a forked child writes them into a told log shared
// with the parent), and what it cannot tell (a hang, a kill, an exit of
// the module's) the parent knows from how the process ended. The process
// itself is process/child_process; where the platform cannot fork, the child
// is this program again with the hidden sub-command "__case" (check_command).
#ifndef MIVO_HOST_CASE_CHILD_H
#define MIVO_HOST_CASE_CHILD_H

#include <string>

#include "check/cases/battery.h"
#include "check/child/case_result.h"

namespace mivo_host_emu {

// What a child runs: a case of the battery by name, or (when `replay` is
// set) the scenario file `replay` on a fresh session, as `play` would, or
// (when `tape` is set) one exploration run of the events of the tape file
// `tape` (check/drivers/choices.h), after the events of the scenario file `lead`
// when set, or (when `worker` is set) worker number `worker` of an
// exploration of several at once, which writes what it did into the file
// `summary` (check/explore/explorer.h). A replay with `leaks` measures the heap as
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
// finds and how its case ended (check/child/case_result.h). Returns the exit code.
int run_case(const case_request& request, const battery_options& options);

// Runs `run_case(request, options)` in a child process (process/child_process.cpp).
case_outcome run_case_in_child(const case_request& request, const battery_options& options);

}  // namespace mivo_host_emu

#endif
