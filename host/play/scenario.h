// Scenarios: a line-oriented script of operator and world events and of
// expectations about what the panel sends and what the world then holds
// (format in host/README.md). Reading checks every line before anything runs;
// playing drives one session and reports each unmet expectation with its line.
#ifndef MIVO_HOST_SCENARIO_H
#define MIVO_HOST_SCENARIO_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "world/session.h"
#include "formats/text_file.h"

namespace mivo_host_emu {

struct scenario_step {
    int line = 0;
    std::string word;
    std::vector<std::string> args;  // the tokens after the word
    std::string rest;               // "sent": the expected text, verbatim
    std::vector<std::int32_t> numbers;  // the numeric arguments, checked while reading
};

struct scenario {
    std::string path;
    std::vector<scenario_step> steps;
};

// Reads and checks a scenario file. False with `error` ("file:line: ...").
bool read_scenario(const std::string& path, scenario& out, input_error& error);

struct play_result {
    int expectations = 0;
    int unmet = 0;
};

// Plays `script` on `host`. Unmet expectations go to `errors` as
// "file:line: ..." and to the trace.
play_result play_scenario(const scenario& script, session& host, std::FILE* errors);

}  // namespace mivo_host_emu

#endif
