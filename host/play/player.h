// Scenario replay: performs a scenario file's steps on one session as they
// are read, one at a time, and checks its expectations against what the
// panel sent (each `sent` takes the oldest text not yet taken) and what the
// world then holds. Memory does not grow with the number of steps.
#ifndef MIVO_HOST_PLAYER_H
#define MIVO_HOST_PLAYER_H

#include <cstdio>
#include <string>
#include <vector>

#include "formats/scenario_file.h"
#include "world/session.h"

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
    std::vector<unmet_expectation> unmet_list;  // kept when play_settings::keep_unmet
    int expectations() const { return met + unmet; }
};

struct play_settings {
    bool keep_unmet = false;  // keep every unmet expectation in the result (for a report)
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

// "passed", "unmet" (an expectation unmet or a step not run), "breached" or "bad_input".
const char* status_of(const play_result& result, std::size_t breaches);
// The result as the trace, the summary line and the report show it; it
// borrows `path`.
result_event result_event_of(const std::string& path, const play_result& result, std::size_t breaches);

}  // namespace mivo_host_emu

#endif
