// The JSON report, built with nlohmann-json.
#include "check/report.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "version.h"

namespace mivo_host_emu {
namespace {

using json = nlohmann::ordered_json;

// The length of the well-formed UTF-8 sequence at `at`, or 0.
std::size_t sequence_length(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned lead = byte(0);
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    const unsigned second = byte(1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 0;  // overlong, a surrogate, or beyond U+10FFFF
    return length;
}

// A panel's bytes as a JSON string holds them: each byte that is not part of
// well-formed UTF-8 becomes the character of the same number (U+0080 to U+00FF).
std::string json_text(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t length = byte < 0x80 ? 1 : sequence_length(text, at);
        if (length > 0) {
            out.append(text, at, length);
            at += length - 1;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

json case_json(const checked_case& c) {
    json out;
    out["name"] = json_text(c.which.name);
    out["description"] = c.which.description;
    out["status"] = status_name(c.result.status);
    out["seconds"] = c.result.seconds;
    if (c.which.seed > 0) out["seed"] = c.which.seed;
    if (!c.result.detail.empty()) out["detail"] = json_text(c.result.detail);
    json breaches = json::array();
    for (const breach_count& each : c.result.breaches)
        breaches.push_back(json{{"message", json_text(each.message)}, {"count", each.count}});
    out["breaches"] = breaches;
    if (!c.trace.empty()) out["trace"] = json_text(c.trace);
    if (!c.repro.path.empty()) {
        out["reproducer"] = json{{"path", json_text(c.repro.path)}, {"steps", c.repro.steps},
                                 {"of", c.repro.of}, {"reproduces", c.repro.reproduces}};
    }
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
    report["failed"] = static_cast<int>(cases.size()) - passed;
    report["not_run"] = not_run;
    report["cases"] = list;
    return report.dump(2) + "\n";
}

bool write_report(const battery_options& options, const std::vector<checked_case>& cases, int not_run,
                  std::string& error) {
    const std::string text = report_json(options, cases, not_run);
    std::FILE* file = std::fopen(options.report_path.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file != nullptr) written = std::fclose(file) == 0 && written;
    if (!written) error = options.report_path + ": cannot write the report";
    return written;
}

}  // namespace mivo_host_emu
