// `check --coverage=DIR`: which lines and branches of the panel's own
// sources the battery reached, as gcovr's HTML report in DIR. The module is
// one built with the compiler's counters (mivo_add_panel's COVERAGE); every
// case's child, the exploration's runs and the replays write their counts
// under DIR/counts (process/loader: send_module_counts_to), which the report
// reads once the battery has ended. Owns the folder's layout and the run of
// gcovr; knows nothing of the cases.
#ifndef MIVO_HOST_COVERAGE_REPORT_H
#define MIVO_HOST_COVERAGE_REPORT_H

#include <string>
#include <vector>

#include "setup/user_path.h"

namespace mivo_host_emu {

// What a coverage report is made of, found before any case runs.
struct coverage_plan {
    user_path folder;                 // DIR: the report, the counts (DIR/counts) and what gcovr reads (DIR/data)
    std::vector<std::string> counts;  // the count files (.gcda) the module's build named, from the root
    std::string sources;              // the folder of the panel's sources (empty: the module names none)
    std::string gcovr;                // the gcovr program found on PATH
};

// Whether check makes coverage reports on this platform, and if not the
// note check prints instead (the battery runs all the same).
bool coverage_reports_made_here(std::string& note);

// Readies a report of the module at `module_path` into `folder`: the files
// its counts go to, gcovr on PATH, the folder made and emptied of earlier
// counts, and every process from now on sending its counts there. False
// with `error` (a reason and the fix) when the module has no counters,
// gcovr is missing or the folder cannot be made.
bool start_coverage(const std::string& module_path, const user_path& folder, coverage_plan& plan, std::string& error);

// What the report found: lines and branches of the panel's sources reached.
struct coverage_figures {
    long lines = 0;
    long lines_reached = 0;
    long branches = 0;
    long branches_reached = 0;
};

// Writes the report (DIR/index.html, a page per source file) from the counts
// written so far. False with `error` when no count was written (every run
// crashed) or gcovr failed.
bool write_coverage_report(const coverage_plan& plan, coverage_figures& figures, std::string& error);

// The report's page as the user named its folder: "DIR/index.html".
std::string coverage_page(const coverage_plan& plan);

// The summary line: "coverage: 85.0% of the panel's lines (17 of 20), 50.0%
// of its branches (4 of 8), report DIR/index.html".
std::string coverage_line(const coverage_plan& plan, const coverage_figures& figures);

}  // namespace mivo_host_emu

#endif
