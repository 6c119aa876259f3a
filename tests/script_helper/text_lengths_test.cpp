// Every command and query that carries a text, with that text at lengths
// around the end of the writer's own area and far past it: each text arrives
// whole and exact, the quote rule applied, whatever its length.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "recording_host.h"
#include "test_panel.h"

namespace {

// A value of `length` bytes with a quote every seventh byte, and the same
// value as it must stand inside a quoted field.
std::string valueOf(std::size_t length) {
    std::string value(length, 'v');
    for (std::size_t i = 0; i < length; ++i) value[i] = i % 7 == 6 ? '\'' : static_cast<char>('a' + i % 26);
    return value;
}

std::string quotedRule(std::string value) {
    for (char& c : value)
        if (c == '\'') c = '`';
    return value;
}

struct length_case {
    const char* name;
    // Sends one text carrying `value`.
    std::function<void(test_panel&, const std::string& value)> send;
    // The text it must send, from the value as it stands in its field.
    std::function<std::string(const std::string& field)> text;
};

const std::vector<length_case>& lengthCases() {
    static const std::vector<length_case> cases = {
        {"PS panel", [](test_panel& p, const std::string& v) { p.panelLoad(v.c_str(), "Tavrin.mivo_ui", ""); },
         [](const std::string& f) { return "PS '" + f + "' 'layouts/Tavrin.mivo_ui'"; }},
        {"PS layout", [](test_panel& p, const std::string& v) { p.panelLoad("1", mivo_string(v.c_str()), ""); },
         [](const std::string& f) { return "PS '1' 'layouts/" + f + "'"; }},
        {"PS extra", [](test_panel& p, const std::string& v) { p.panelLoad("1", "T", v.c_str()); },
         [](const std::string& f) { return "PS '1' 'layouts/T'" + (f.empty() ? "" : " '" + f + "'"); }},
        {"TP command", [](test_panel& p, const std::string& v) { p.textSet(v.c_str(), "-1", "1", "Sources"); },
         [](const std::string& f) { return "TP '" + f + "=-1' '1' 'Sources'"; }},
        {"TP value", [](test_panel& p, const std::string& v) { p.textSet("text", mivo_string(v.c_str()), "1", "M"); },
         [](const std::string& f) { return "TP 'text=" + f + "' '1' 'M'"; }},
        {"TP control", [](test_panel& p, const std::string& v) { p.textSet("text", "x", "1", v.c_str()); },
         [](const std::string& f) { return "TP 'text=x' '1' '" + f + "'"; }},
        {"TP text", [](test_panel& p, const std::string& v) { p.textSet(v.c_str(), "1", "Sources"); },
         [](const std::string& f) { return "TP '" + f + "' '1' 'Sources'"; }},
        {"TP panel", [](test_panel& p, const std::string& v) { p.textSet("select=-1", mivo_string(v.c_str()), "S"); },
         [](const std::string& f) { return "TP 'select=-1' '" + f + "' 'S'"; }},
        {"RC extra", [](test_panel& p, const std::string& v) { p.routeSet(-2147483647 - 1, 3, 64, v.c_str(), true); },
         [](const std::string& f) { return "RC -2147483648 3 64 '," + f + "' 1"; }},
        {"RC extra string",
         [](test_panel& p, const std::string& v) { p.routeSet(12, 3, 64, mivo_string(v.c_str()), false); },
         [](const std::string& f) { return "RC 12 3 64 '," + f + "' 0"; }},
        {"SD", [](test_panel& p, const std::string& v) { p.deviceLookup(v.c_str(), nullptr, nullptr); },
         [](const std::string& f) { return "SD '" + f + "'"; }},
        {"XI panel", [](test_panel& p, const std::string& v) { p.controlIdList(v.c_str(), "alm_"); },
         [](const std::string& f) { return "XI '" + f + "' 'alm_'"; }},
        {"XI prefix", [](test_panel& p, const std::string& v) { p.controlIdList("1", v.c_str()); },
         [](const std::string& f) { return "XI '1' '" + f + "'"; }},
        {"TG command",
         [](test_panel& p, const std::string& v) {
             mivo_string result;
             p.textGet(v.c_str(), "1", "alm_1", result);
         },
         [](const std::string& f) { return "TG '1' 'alm_1' '" + f + "'"; }},
        {"TG control",
         [](test_panel& p, const std::string& v) {
             mivo_string result;
             p.textGet("value", "1", v.c_str(), result);
         },
         [](const std::string& f) { return "TG '1' '" + f + "' 'value'"; }},
    };
    return cases;
}

// The lengths to try for a text whose fixed part is `fixed` bytes long: the
// listed ones, and those that bring the whole text to one byte short of the
// writer's area, exactly to it, and one byte past it.
std::vector<std::size_t> lengthsFor(std::size_t fixed) {
    std::vector<std::size_t> lengths = {0, 1, 46, 47, 48, 300, 1000000};
    const std::size_t area = mivo_command::text::areaCapacity;
    for (std::size_t total : {area - 1, area, area + 1})
        if (total >= fixed) lengths.push_back(total - fixed);
    return lengths;
}

TEST(textLengths, EveryCommandAndQueryIsWholeAtEveryLength) {
    for (const length_case& c : lengthCases()) {
        const std::size_t fixed = c.text("").size();
        for (std::size_t length : lengthsFor(fixed)) {
            SCOPED_TRACE(std::string(c.name) + ", value of " + std::to_string(length) + " bytes");
            const std::string value = valueOf(length);
            recording_host host;
            test_panel_ptr panel = make_test_panel(&host, "layouts");
            c.send(*panel, value);
            ASSERT_EQ(host.commands().size(), 1u);
            const std::string expected = c.text(quotedRule(value));
            EXPECT_EQ(host.commands()[0].size(), expected.size());
            EXPECT_TRUE(host.commands()[0] == expected);
        }
    }
}

// The diagnostic takes its values as they are, with no quote rule.
TEST(textLengths, TheDiagnosticIsWholeAtEveryLength) {
    const mivo_string none;
    for (std::size_t length : lengthsFor(1)) {
        SCOPED_TRACE(length);
        const std::string value = valueOf(length);
        test_panel_ptr panel = make_test_panel(nullptr);
        debug_capture debug;
        panel->debugOut("%1|", value.c_str(), none, none, none, none, none, none, none, none);
        ASSERT_EQ(debug.texts().size(), 1u);
        EXPECT_TRUE(debug.texts()[0] == value + "|");
    }
}

}  // namespace
