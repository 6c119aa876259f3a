// Reproducers: a random case that failed, crashed or hung leaves a scenario
// file of the events it performed, which `mivo_host play` replays. The
// sequence is shrunk first: the steps after the one that failed are cut, that
// step alone is tried, then chunks of steps and at last single steps are
// dropped, and waits in a row merged, each drop kept only when the shorter scenario, replayed in a child
// process, still fails the same way. Shrinking has a budget of its own (--shrink-replays and
// --shrink-seconds), apart from the case's time: no replay runs past what is
// left of it, so a slow failure cannot take more; when the budget runs out,
// the shortest sequence found is kept and the file says it was not shrunk
// to the end.
#ifndef MIVO_HOST_REPRODUCER_H
#define MIVO_HOST_REPRODUCER_H

#include <cstddef>
#include <string>
#include <vector>

#include "check/cases/battery.h"
#include "check/child/case_result.h"

namespace mivo_host_emu {

struct reproducer {
    std::string path;          // the scenario written (empty when none could be)
    std::string error;         // why none was written
    std::size_t steps = 0;     // the steps it holds
    std::size_t of = 0;        // the steps the case performed
    bool reproduces = false;   // a replay of it failed the same way
    int trials = 0;            // replays tried while shrinking
    bool finished = false;     // shrinking ran to its end within its budget
    bool interrupted = false;  // the user stopped check while it shrank: the shortest found so far is kept
    double seconds = 0;        // the time writing and shrinking took
    std::size_t repeated = 0;  // a leak's: how often its one step is repeated (0 for the others)
};

// The steps with waits in a row ("wait 295", "wait 342") merged into one
// ("wait 637"), which the shrinker keeps when it fails the same way.
std::vector<std::string> merged_waits(const std::vector<std::string>& steps);

// What the reproducer's header and the battery's line say of its shrinking
// when it did not run to its end (empty when it did).
std::string shrink_note(const reproducer& made, const battery_options& options);

// Whether a replay failed the same way as the case: the same kind of
// failure, never the same place text. The same status and, for a failure,
// the case's first breach (or its problem) with quoted texts and numbers
// masked (for a failure by its warnings under --strict, the first warning);
// for a crash, the same cause (module or host, the signal, or a sanitizer
// report's kind, access and first frame in the module) in the same kind of
// call (or the host's loop); for a hang, the same kind of call.
bool same_failure(const case_result& original, const case_result& replay);

// Keeps the sanitizer's report on a case (if it has one) beside its
// reproducer: DIR/NAME.sanitizer.txt, NAME the reproducer's (`made`, when
// one was written: random-1-2 for random-1-2.scenario), else the case's
// `case_name`. The result then names it as the user would from where check started.
void keep_report_beside(case_result& result, const std::string& case_name, const reproducer& made,
                        const battery_options& options);

// Writes the reproducer of the random case `failed` into options.reproducer_dir,
// as CASE.scenario, or CASE-N.scenario when that name is another's: a
// reproducer of another case or module, or one a running check holds (each
// file is held until this process ends). A rerun of the same check
// replaces its own earlier files. `path` is the file as the user names it
// from where check started.
reproducer write_reproducer(const battery_case& which, const case_result& failed, const battery_options& options);

// Writes the reproducer of the leak `failed` found (its leak_step): a panel
// started and that step repeated as often as the leak case performed it,
// which `play --leaks` fails. It is replayed once so (in a child process),
// not shrunk: it is one step.
reproducer write_leak_reproducer(const battery_case& which, const case_result& failed, const battery_options& options);

}  // namespace mivo_host_emu

#endif
