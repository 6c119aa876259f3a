// The battery's JSON report (--report=FILE): the module, the tool and its
// version, and each case run with its status, time, seed, distinct breaches
// with their counts, and the files it left (format in host/README.md).
#ifndef MIVO_HOST_CHECK_REPORT_H
#define MIVO_HOST_CHECK_REPORT_H

#include <string>
#include <vector>

#include "check/battery.h"
#include "check/case_result.h"
#include "check/explorer.h"
#include "check/reproducer.h"

namespace mivo_host_emu {

// One case as the battery ran it.
struct checked_case {
    battery_case which;
    case_result result;
    std::string trace;     // its trace file (empty: none)
    reproducer repro;      // its reproducer (path empty: none)
    exploration explored;  // the case "explore": what it did; its first failure is `result` and `repro`
};

// The report as one JSON document.
std::string report_json(const battery_options& options, const std::vector<checked_case>& cases, int not_run);

// Writes the report to options.report_path; false with `error` ("path: ...").
bool write_report(const battery_options& options, const std::vector<checked_case>& cases, int not_run,
                  std::string& error);

}  // namespace mivo_host_emu

#endif
