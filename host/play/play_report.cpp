// Writing the play report with nlohmann-json.
#include "play/play_report.h"

#include <cstdio>

#include "formats/text_file.h"
#include "formats/version.h"
#include "world/trace.h"

namespace mivo_host_emu {
namespace {

using json = nlohmann::ordered_json;

}  // namespace

bool play_report::begin(const std::string& file) {
    file_ = file;
    return write(&file_);
}

bool play_report::end(const play_result& result, const std::vector<breach_record>& breaches) {
    const result_event counts = result_event_of(file_, result, breaches.size());
    json entry;
    entry["file"] = json_text(file_);
    entry["status"] = counts.status;
    entry["met"] = counts.met;
    entry["total"] = counts.total;
    entry["not_run"] = counts.not_run;
    entry["unmet"] = json::array();
    for (const unmet_expectation& each : result.unmet_list)
        entry["unmet"].push_back(
            json{{"line", each.line}, {"expected", json_text(each.expected)}, {"got", json_text(each.got)}});
    entry["breaches"] = json::array();
    for (const breach_record& each : breaches)
        entry["breaches"].push_back(json{{"where", json_text(each.where)}, {"message", json_text(each.message)}});
    played_.push_back(std::move(entry));
    return write(nullptr);
}

bool play_report::write(const std::string* playing) const {
    json report;
    report["tool"] = "mivo_host";
    report["version"] = host_version();
    report["module"] = json_text(module_);
    report["scenarios"] = played_;
    if (playing != nullptr) {
        report["scenarios"].push_back(json{{"file", json_text(*playing)}, {"status", "ended"}});
    }
    if (write_whole_file(path_, report.dump(2) + "\n")) return true;
    std::fprintf(stderr, "%s: cannot write the report\n", path_.c_str());
    return false;
}

}  // namespace mivo_host_emu
