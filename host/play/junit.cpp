// Writing JUnit XML.
#include "play/junit.h"

#include <cstdio>
#include <ctime>

#include "formats/text_safety.h"
#include "process/utc_text.h"

namespace mivo_host_emu {
namespace {

// Formats a duration for a `time` attribute, to the millisecond: 1.23456 gives "1.235". A negative
// duration is written as "0.000".
std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds < 0 ? 0.0 : seconds);
    return text;
}

}  // namespace

// Both separators are looked for, so "mods/panel.v2.dll" and "mods\panel.v2.dll" each give
// "panel.v2": only the last ending goes.
std::string junit_classname(const std::string& module_path) {
    const std::size_t slash = module_path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? module_path : module_path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    // A dot in first place is part of the name, not an ending: ".panel" stays whole instead of
    // becoming empty.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// The format carries no zone suffix, so the text itself does not tell a reader that it is UTC.
std::string junit_timestamp() { return utc_text(std::time(nullptr), "%Y-%m-%dT%H:%M:%S"); }

// The children are written in a fixed order: properties, then skipped or failure, then system-out.
// Attribute values pass `true` to xml_text and element text does not; keep that difference when
// adding a field.
std::string junit_case_xml(const junit_case& each) {
    std::string out = "  <testcase name=\"" + xml_text(each.name, true) + "\" classname=\"" +
                      xml_text(each.classname, true) + "\" time=\"" + seconds_text(each.seconds) + "\"";
    // A passed case with nothing to show becomes one self-closed element. Its type, message and
    // detail are not looked at here or below, so they are lost unless `how` is failed.
    const bool empty = each.how == junit_case::verdict::passed && each.properties.empty() && each.output.empty();
    if (empty) return out + "/>\n";
    out += ">\n";
    if (!each.properties.empty()) {
        out += "    <properties>\n";
        for (const auto& property : each.properties) {
            out += "      <property name=\"" + xml_text(property.first, true) + "\" value=\"" +
                   xml_text(property.second, true) + "\"/>\n";
        }
        out += "    </properties>\n";
    }
    if (each.how == junit_case::verdict::skipped) {
        out += "    <skipped message=\"" + xml_text(each.message, true) + "\"/>\n";
    } else if (each.how == junit_case::verdict::failed) {
        out += "    <failure message=\"" + xml_text(each.message, true) + "\" type=\"" + xml_text(each.type, true) +
               "\">" + xml_text(each.detail) + "</failure>\n";
    }
    if (!each.output.empty()) out += "    <system-out>" + xml_text(each.output) + "</system-out>\n";
    return out + "  </testcase>\n";
}

// The name is escaped here, so callers pass it raw; an escaped one would be escaped twice. The
// timestamp goes in as it is. `errors` is fixed at 0, so crashes and hangs have to be counted in
// `failures`.
std::string junit_suite_open(const std::string& name, int tests, int failures, int skipped, double seconds,
                             const std::string& timestamp) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuite name=\"" + xml_text(name, true) + "\" tests=\"" +
           std::to_string(tests) + "\" failures=\"" + std::to_string(failures) + "\" errors=\"0\" skipped=\"" +
           std::to_string(skipped) + "\" time=\"" + seconds_text(seconds) + "\" timestamp=\"" + timestamp + "\">\n";
}

const char* junit_suite_close() { return "</testsuite>\n"; }

std::string junit_document(const std::string& name, const std::vector<junit_case>& cases, double seconds,
                           const std::string& timestamp) {
    // The cases are written into `body` first, because the opening tag that goes before them needs
    // their counts.
    int failures = 0, skipped = 0;
    std::string body;
    for (const junit_case& each : cases) {
        if (each.how == junit_case::verdict::failed) ++failures;
        if (each.how == junit_case::verdict::skipped) ++skipped;
        body += junit_case_xml(each);
    }
    return junit_suite_open(name, static_cast<int>(cases.size()), failures, skipped, seconds, timestamp) + body +
           junit_suite_close();
}

}  // namespace mivo_host_emu
