// The battery's reports: the JSON report (--report=FILE: the module, the
// tool and its version, and each case run with its status, time, seed,
// breaches and warnings by kind with their counts, and the files it left;
// format in host/README.md), the JUnit XML report (--junit=FILE), the lines
// under a case's result that the console and the JUnit report share, and the
// battery's list of warnings.
#ifndef MIVO_HOST_CHECK_REPORT_H
#define MIVO_HOST_CHECK_REPORT_H

#include <string>
#include <vector>

#include "check/cases/battery.h"
#include "check/child/case_result.h"
#include "check/report/coverage_report.h"
#include "check/explore/explorer.h"
#include "check/cases/reproducer.h"

namespace mivo_host_emu {

// One case as the battery ran it.
struct checked_case {
    battery_case which;
    case_result result;
    std::string trace;         // its trace file (empty: none)
    reproducer repro;          // its reproducer (path empty: none)
    exploration explored;      // the case "explore": what it did; its first failure is `result` and `repro`
    bool interrupted = false;  // the user stopped check before the case's end: it has no result, and is not run
};

// The lines shown under a case's result: each kind of breach with its
// count (and its first text when it had several), the reproducer with its
// steps, and with `with_output` what the case wrote; each indented, with its
// line end.
std::string case_lines(const checked_case& c, const battery_options& options, bool with_output);

// How the battery's run ended: the cases not run, and why they were not.
struct battery_end {
    int not_run = 0;
    std::string interrupted;    // how the user stopped check ("Ctrl-C (SIGINT)"); empty: it was not
    std::string coverage_page;  // --coverage: the report's page, as the user named it (empty: none)
    coverage_figures coverage;  // and what it found
};

// Each kind of warning of a case, a line each ("warning, 2 times: RC refused: ..."), indented.
std::string warning_lines(const case_result& result);

// The battery's warnings, before its last line: a head line with their
// count, then each kind once across the cases, with its count, the cases it
// was met in and its first text; empty when there was none.
std::string warnings_summary(const std::vector<checked_case>& cases);

// The report as one JSON document.
std::string report_json(const battery_options& options, const std::vector<checked_case>& cases, const battery_end& end);

// Writes the report to options.report_path; false with `error` ("path: ...").
bool write_report(const battery_options& options, const std::vector<checked_case>& cases, const battery_end& end,
                  std::string& error);

// Writes the JUnit XML report to options.junit_path: a testcase for each of
// `cases`, those after the ones run (`done`) skipped (because the module did
// not load, or check was interrupted); false with `error`.
bool write_check_junit(const battery_options& options, const std::vector<checked_case>& done,
                       const std::vector<battery_case>& cases, double seconds, const battery_end& end,
                       std::string& error);

}  // namespace mivo_host_emu

#endif
