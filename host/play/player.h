// Scenario replay: performs a scenario file's steps on one session as they
// are read, one at a time, and checks its expectations against what the
// panel sent (each `sent` takes the oldest text not yet taken) and what the
// world then holds. Memory does not grow with the number of steps.
#ifndef MIVO_HOST_PLAYER_H
#define MIVO_HOST_PLAYER_H

#include <cstdio>
#include <string>

#include "formats/scenario_file.h"
#include "world/session.h"

namespace mivo_host_emu {

struct play_result {
    int expectations = 0;  // met
    int unmet = 0;
    bool bad_input = false;  // the file turned out bad while playing (already reported)
};

// Plays the scenario file `path` on `host`. Unmet expectations go to `errors`
// as "file:line: ..." and to the trace; so does a bad line.
play_result play_scenario_file(const std::string& path, session& host, std::FILE* errors);

}  // namespace mivo_host_emu

#endif
