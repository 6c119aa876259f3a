// Scenario replay: performs a scenario file's steps on one session as they
// are read, one at a time, and checks its expectations against what the
// panel sent (each `sent` takes the oldest text not yet taken) and what the
// world then holds. Memory does not grow with the number of steps.
#ifndef MIVO_HOST_PLAYER_H
#define MIVO_HOST_PLAYER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "formats/scenario_file.h"
#include "world/session.h"
#include "world/panel_id.h"

namespace mivo_host_emu {

// An expectation that did not hold.
struct unmet_expectation {
    int line = 0;
    std::string expected;
    std::string got;
};

struct play_result {
    int met = 0;             // expectations that held
    int unmet = 0;           // expectations that did not
    int not_run = 0;         // events that could not be performed (no live panel, no such control, ...)
    bool bad_input = false;  // the file turned out bad while playing (already reported)
    int warnings = 0;        // commands the world refused (world/contract.h)
    bool strict = false;     // the warnings fail it (--strict)
    std::vector<unmet_expectation> unmet_list;  // kept when play_settings::keep_unmet
    std::vector<std::string> problem_lines;     // and the first lines of unmet or not-run steps, as printed
    std::vector<std::string> warning_lines;     // and of the commands the host refused, as printed
    int expectations() const { return met + unmet; }
};

// Told where a scenario is while it plays, so that a record of the run (the
// play report) stands as it is if the run ends in the next step.
class play_progress {
public:
    virtual ~play_progress() = default;
    // Before each step, with its line, and with line 0 before the panels
    // still alive are ended at the end; `so_far` and `breaches` as they are then.
    virtual void at_step(int line, const play_result& so_far, const std::vector<breach_record>& breaches) = 0;
};

struct play_settings {
    bool keep_unmet = false;            // keep every unmet expectation and the first lines in the result (for a report)
    bool strict = false;                // a warning fails the scenario (status "refused")
    play_progress* progress = nullptr;  // told before each step; null: none
    std::string opened;                 // the file opened, when not the path played (the same from the root)
};

// Plays the scenario file `path` on `host`. Unmet expectations and steps that
// cannot run go to `errors` as "file:line: ..." and to the trace; so does a
// bad line. While it plays, a crash or hang of the module names the step's
// file:line and prints the summary so far. With the `outline` of the file's
// check, the texts a panel sends are kept only while a later step can read
// them, so memory does not grow with the steps.
play_result play_scenario_file(const std::string& path, session& host, std::FILE* errors, const play_settings& settings,
                               const scenario_outline* outline);

// The same without an outline: every text is kept until a step reads it.
play_result play_scenario_file(const std::string& path, session& host, std::FILE* errors,
                               const play_settings& settings = play_settings());

// Why a step cannot run on panel object `who` of `view`, or empty when it
// can: the one rule every step follows (a live panel for the events into it,
// the control on a loaded panel for `press`, the router's destination for
// `status`); what only the session can tell (a pick's item, a route's
// crosspoint) comes back as its refusal. Check's random events follow it too,
// so that their reproducers replay.
std::string why_not_run(const session_view& view, panel_id who, const step_view& step);
// Whether a step of `word` needs anything of that rule: the steps into a
// panel do; `start`, `use`, `route`, `wait` and the expectations never.
inline bool step_can_be_refused(step_word word) {
    switch (word) {
    case step_word::start:
    case step_word::use:
    case step_word::route:
    case step_word::wait: return false;
    default: return static_cast<int>(word) <= static_cast<int>(step_word::unload);
    }
}
// The parts of that rule for a press and a router status, by their arguments.
std::string press_not_run(const session_view& view, panel_id who, std::string_view panel, std::string_view control);
std::string status_not_run(const session_view& view, std::int32_t device, std::int32_t index);

// "passed", "unmet" (an expectation unmet or a step not run), "breached",
// "refused" (a warning under --strict, and nothing worse) or "bad_input".
const char* status_of(const play_result& result, std::size_t breaches);
// The result as the trace, the summary line and the report show it; it
// borrows `path`.
result_event result_event_of(const std::string& path, const play_result& result, std::size_t breaches);

}  // namespace mivo_host_emu

#endif
