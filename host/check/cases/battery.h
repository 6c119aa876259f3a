// The check battery: a fixed set of cases run against any module, each in a
// child process, so that a module that crashes or hangs is reported and the
// battery goes on. Every case drives a fresh session with what a real host
// could send (but out-of-contract, which sends what one would not, and
// null-host) and passes when the checker found no breach. A random case that fails leaves a
// reproducer: a scenario of its events, shrunk (check/cases/reproducer.h).
#ifndef MIVO_HOST_BATTERY_H
#define MIVO_HOST_BATTERY_H

#include <cstdio>
#include <string>
#include <vector>

#include "setup/setup.h"
#include "setup/user_path.h"

namespace mivo_host_emu {

struct battery_options {
    setup_paths paths;                           // the module, the router file, the layouts
    int first_seed = 1;                          // the seed of the first random case
    int seeds = 4;                               // random cases
    int events = 300;                            // events per random case
    int timeout_ms = 60000;                      // per case
    int call_timeout_ms = 2000;                  // per call into the module; a longer one is a hang
    int jobs = 1;                                // cases run at once (check: the cores unless told)
    int shrink_seconds = 60;                     // the most time shrinking one reproducer takes
    int shrink_replays = 200;                    // and the most replays
    bool verbose = false;                        // show every case's output, passed or not
    std::vector<std::string> cases;              // run only these (empty: all)
    bool only_failed = false;                    // print only the cases that did not pass
    user_path report_path;                       // the JSON report (empty: none)
    user_path junit_path;                        // the JUnit XML report (empty: none)
    user_path trace_dir;                         // each case's trace as DIR/CASE.trace (empty: none)
    user_path reproducer_dir = failures_folder;  // reproducers of failed random cases
    int explore_seconds = 0;                     // the case "explore" runs this long (0: no such case)
    int explore_jobs = 0;                        // its workers, exploring at once (0: --jobs)
    user_path corpus_dir;                        // where it keeps the runs that showed new behaviour (empty: none)
    user_path scenarios_dir;                     // the user's scenarios it starts from (empty: none)
    std::string dict_path;                       // a dictionary file of words for requests (empty: none)
    bool strict = false;                         // a warning (a command the host refused) fails its case
    user_path coverage_dir;                      // the coverage report's folder (empty: none)
};

// One case of the battery: a name, a one-line description, and for a random
// case its seed (0 for the others). With --explore the battery ends with the
// case "explore" (check/explore/explorer.h).
struct battery_case {
    std::string name;
    std::string description;
    unsigned seed = 0;
    std::string file_stem;  // the name of its files (reproducer, report) when not its name: explore's explore-N
};

// The name and description of the case "explore" (check/explore/explorer.h).
extern const char* const explore_case_name;
extern const char* const explore_case_description;

// Why a crash or a hang of the case `which` leaves no reproducer (its
// form's words; for a case that tells its steps, that none were told).
std::string no_reproducer_reason(const battery_case& which);

// The line saying why the case `which` did not pass, given its `detail`:
// for a case of what a real host would not send, said so first.
std::string failure_line(const battery_case& which, const std::string& detail);

// Every case of the battery with these seeds, in the order they run.
std::vector<battery_case> battery_cases(const battery_options& options);
// The case called `name`: one of battery_cases, or random-N for any seed N.
// False when there is none.
bool find_case(const std::string& name, const battery_options& options, battery_case& found);

// The dictionary of the cases (check/drivers/command_dictionary.h): the words of the
// module at options.paths.module_path, read once a process (an exploration
// reads them before its runs, so that each run's child, a copy of it where
// the platform forks, takes them from there), and those of the dictionary
// file options.dict_path, read at every call (an exploration adds to it as
// it goes). Null with `error` ("file:line: message") when that file is bad.
class command_dictionary;
const command_dictionary* case_dictionary(const battery_options& options, std::string& error);

// The trace file of a case under --trace-dir.
std::string trace_path(const std::string& dir, const std::string& case_name);

// Prints each case's name and description, one a line.
void list_cases(const battery_options& options, std::FILE* out);

}  // namespace mivo_host_emu

#endif
