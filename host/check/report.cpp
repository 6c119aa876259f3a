// The JSON report, built with nlohmann-json.
#include "check/report.h"

#include <nlohmann/json.hpp>

#include "formats/text_file.h"
#include "formats/version.h"
#include "world/trace.h"

namespace mivo_host_emu {
namespace {

using json = nlohmann::ordered_json;

// Both callers test that the path is not empty first, so a case or failure without a reproducer
// has no "reproducer" key at all.
json reproducer_json(const reproducer& repro) {
    return json{{"path", json_text(repro.path)},
                {"steps", repro.steps},
                {"of", repro.of},
                {"reproduces", repro.reproduces}};
}

// What the case "explore" did, and every failure it found (the first is the case's own).
json exploration_json(const exploration& explored) {
    // Made an array explicitly, since a default json value is null: a run with no failures then
    // gives [] rather than null.
    json failures = json::array();
    for (const explored_failure& each : explored.failures) {
        json one{{"status", status_name(each.result.status)},
                 {"detail", json_text(each.result.detail)},
                 {"run", each.run},
                 {"after", each.after}};
        if (!each.repro.path.empty()) one["reproducer"] = reproducer_json(each.repro);
        failures.push_back(one);
    }
    return json{{"runs", explored.runs},         {"seconds", explored.seconds},
                {"kept", explored.kept},         {"behaviours", explored.behaviours},
                {"branches", explored.branches}, {"failures", failures}};
}

// The keys come out in the order they are set here, because ordered_json keeps insertion order.
// "breaches" is written even when empty, while seed, detail, notes, trace, reproducer and
// exploration are left out when there is nothing to tell, so a reader must not count on them.
json case_json(const checked_case& c) {
    json out;
    out["name"] = json_text(c.which.name);
    out["description"] = c.which.description;
    out["status"] = status_name(c.result.status);
    out["seconds"] = c.result.seconds;
    // A seed of 0 counts as no seed and is not written.
    if (c.which.seed > 0) out["seed"] = c.which.seed;
    if (!c.result.detail.empty()) out["detail"] = json_text(c.result.detail);
    json breaches = json::array();
    for (const breach_count& each : c.result.breaches)
        breaches.push_back(json{{"message", json_text(each.message)}, {"count", each.count}});
    out["breaches"] = breaches;
    if (!c.result.notes.empty()) {
        json notes = json::array();
        for (const std::string& note : c.result.notes) notes.push_back(json_text(note));
        out["notes"] = notes;
    }
    if (!c.trace.empty()) out["trace"] = json_text(c.trace);
    if (!c.repro.path.empty()) out["reproducer"] = reproducer_json(c.repro);
    if (c.explored.ran) out["exploration"] = exploration_json(c.explored);
    return out;
}

}  // namespace

std::string report_json(const battery_options& options, const std::vector<checked_case>& cases, int not_run) {
    json report;
    report["tool"] = "mivo_host";
    report["version"] = host_version();
    report["module"] = json_text(options.paths.module_path);
    int passed = 0;
    json list = json::array();
    for (const checked_case& each : cases) {
        if (each.result.status == case_status::ok) ++passed;
        list.push_back(case_json(each));
    }
    report["passed"] = passed;
    // Every status other than ok counts as failed: of 10 cases with 7 ok, passed is 7 and failed
    // is 3. Cases in not_run are in neither figure, as they are not in `cases`.
    report["failed"] = static_cast<int>(cases.size()) - passed;
    report["not_run"] = not_run;
    report["cases"] = list;
    // dump throws on a string that is not valid UTF-8, so text set without json_text, such as a
    // case's description, must already be valid.
    return report.dump(2) + "\n";
}

bool write_report(const battery_options& options, const std::vector<checked_case>& cases, int not_run,
                  std::string& error) {
    if (write_whole_file(options.report_path, report_json(options, cases, not_run))) return true;
    error = options.report_path + ": cannot write the report";
    return false;
}

}  // namespace mivo_host_emu
