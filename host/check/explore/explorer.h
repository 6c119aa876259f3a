// Coverage-guided exploration, the battery's case "explore": runs of random
// events, each in a child process on a fresh session, for as long as it was
// given. Each run's events come from a tape (check/drivers/choices.h); a run that
// shows a behaviour no run showed before (check/cases/behaviour.h) keeps its tape
// in the corpus, and later runs replay a kept tape changed a little (an
// event changed, dropped, repeated or added, two tapes joined) or, now and
// then, a fresh one. A run that crashes or hangs ends the exploration; each
// new kind of failure (check/cases/reproducer.h's same_failure) is kept, and when
// the time is up each one's events are shrunk into a reproducer as a random
// case's are. The words a run traced in the module's compares
// (check/drivers/command_dictionary.h) join the words given for the later runs,
// which read them from a dictionary file the explorer writes beside the
// tape. With --corpus=DIR the runs that showed new behaviour, and the
// failures, are kept there as scenario files (check/explore/corpus_folder.h), and an
// exploration starts from the files there (failures first) and from the
// user's scenarios (--scenarios=DIR), and looks now and then for files other
// explorations added. With several jobs, that many workers explore at once,
// each a process of its own with a seed of its own (the first the given
// one), sharing what they keep through such a folder (a hidden one of the
// exploration's when none is given); one worker alone is this process, and
// its runs are the same for a seed. The explorer owns the corpus in memory
// and the files its runs read.
#ifndef MIVO_HOST_EXPLORER_H
#define MIVO_HOST_EXPLORER_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "check/cases/battery.h"
#include "check/child/case_result.h"
#include "check/cases/reproducer.h"

namespace mivo_host_emu {

// A failure an exploration found.
struct explored_failure {
    case_result result;
    reproducer repro;
    double after = 0;  // seconds into the exploration when its run ended
    int run = 0;       // the run's number, from 1 (its worker's)
    std::string file;  // the corpus file of its run (empty: none)
};

// What an exploration did.
struct exploration {
    bool ran = false;
    int runs = 0;
    std::size_t kept = 0;          // tapes in the corpus at the end
    std::size_t behaviours = 0;    // distinct behaviours seen
    std::size_t branches = 0;      // the most branches of the module's code a run took (0: the module has no counters)
    bool counted = false;          // the module has hit counters (a run that crashed tells no branches)
    double seconds = 0;            // the runs, the shrinking left out
    std::size_t names_tried = 0;   // distinct request names the runs sent
    std::size_t words_given = 0;   // words of the dictionary file (--dict)
    bool traces_compares = false;  // the module traces its compares (an EXPLORE build)
    std::vector<std::string> words_traced;   // words they gave, in the order found
    std::vector<explored_failure> failures;  // each new kind of failure, in the order found
    int workers = 1;                         // exploring at once
    std::size_t from_files = 0;              // runs of files read: the corpus's and the scenarios
    std::size_t written = 0;                 // runs written into the corpus folder
    std::string corpus;                      // that folder as the user named it (empty: none)
};

// Explores for options.explore_seconds; `show` is told what runs now (for a
// live line). The reproducers go to options.reproducer_dir as explore-N.scenario.
exploration explore(const battery_options& options, const std::function<void(const std::string&)>& show);

// Worker `request.worker` of an exploration of several at once (the hidden
// `__case explore --explore-worker=N`): explores as the options say, each
// run's child a copy of this process where the platform forks, and writes
// what it did and found into the file request.summary for the exploration
// that started it, which shrinks the failures. Returns the exit code.
struct case_request;
int run_explore_worker(const case_request& request, const battery_options& options);

// One line: "2,345 runs in 60.0 s, 45 sequences kept, 312 behaviours (...);
// 212 request names tried, ..." (and where the names came from).
std::string exploration_summary(const exploration& done);
// Why a found failure failed, with when it was found: "...; found in run 812 after 4.1 s".
std::string found_detail(const explored_failure& found);

}  // namespace mivo_host_emu

#endif
