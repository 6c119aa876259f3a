// The queries: exact texts, what the caller gets from each reply, every
// non-null reply handed back once, and the mismatch diagnostic.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "recording_host.h"
#include "test_panel.h"

namespace {

// A scripted reply is set on a recording host under the query's two-letter code, one query is
// called on a panel, and three things are compared: what the caller got, the exact text sent, and
// how many replies were handed back. Table rows build a new host and panel, so traces and counts
// start from zero. An empty optional stands for a null reply, which leaves nothing to hand back,
// whereas an empty text is a real reply and is returned. Diagnostics are collected by a
// `debug_capture` made before the call, and the `debugOut` tests need no host at all.
const char routerQuery[] = "SD 'Ostrel HD-SDI Router'";

// Copies the items into standard strings, so the result stays valid after the temporary list
// passed in is gone.
std::vector<std::string> listed(const mivo_stringlist& list) {
    std::vector<std::string> out;
    for (const mivo_string& item : list) out.emplace_back(static_cast<const char*>(item));
    return out;
}

struct lookup_case {
    mivo_test_reply reply;
    std::int32_t device;
    std::int32_t offset;
    bool result;
};

// The reply is cut by the quoted token decoder, where an opening quote at the start leaves an
// empty first token. "'12' '0'" therefore gives "", "12", "0", so the device is 0 and the offset
// 12. A missing token reads as 0, which is why "12" alone still succeeds.
TEST(deviceLookup, RepliesGiveTheFirstTwoTokens) {
    // Numbers are read up to the first character that does not fit, after leading blanks: "12abc"
    // is 12 and " \t-4x" is -4. Values outside 32 bits stop at the nearest limit, so 2147483648
    // becomes `INT_MAX`.
    const std::vector<lookup_case> cases = {
        {"12 0", 12, 0, true},
        {"12", 12, 0, true},
        {"12 '7'", 12, 7, true},
        {"'12' '0'", 0, 12, true},
        {"abc", 0, 0, true},
        {std::nullopt, 0, 0, false},
        {"-5 +3", -5, 3, true},
        {"12abc 0", 12, 0, true},
        {"", 0, 0, true},
        {"99999999999 -99999999999", INT_MAX, INT_MIN, true},
        {"2147483648 -2147483649", INT_MAX, INT_MIN, true},
        {"2147483647 -2147483648", INT_MAX, INT_MIN, true},
        {"7 ' \t-4x'", 7, -4, true},
    };
    for (const lookup_case& c : cases) {
        SCOPED_TRACE(c.reply.value_or("null"));
        recording_host host;
        host.answer("SD", c.reply);
        test_panel_ptr panel = make_test_panel(&host);
        // Starting from 99 shows that the outputs are written even when the lookup returns false.
        std::int32_t device = 99;
        std::int32_t offset = 99;
        EXPECT_EQ(panel->deviceLookup("Ostrel HD-SDI Router", &device, &offset), c.result);
        EXPECT_EQ(device, c.device);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(host.commands(), std::vector<std::string>{routerQuery});
        EXPECT_EQ(host.handBacks(), c.reply ? 1 : 0);
    }
}

TEST(deviceLookup, OutputsMayBeLeftOutAndNoHostGivesZeros) {
    recording_host host;
    host.answer("SD", std::string("12 0"));
    test_panel_ptr panel = make_test_panel(&host);
    EXPECT_TRUE(panel->deviceLookup("Ostrel HD-SDI Router", nullptr, nullptr));
    EXPECT_EQ(host.handBacks(), 1);

    // With no host the lookup behaves as for a null reply: it returns false and still sets both
    // outputs to 0.
    test_panel_ptr silent = make_test_panel(nullptr);
    std::int32_t device = 99;
    std::int32_t offset = 99;
    EXPECT_FALSE(silent->deviceLookup("x", &device, &offset));
    EXPECT_EQ(device, 0);
    EXPECT_EQ(offset, 0);
}

// An empty reply gives an empty list, not a list with one empty item, but unlike a null reply it
// is handed back.
TEST(controlIdList, ReplyIsCutAtCommas) {
    const std::vector<std::pair<mivo_test_reply, std::vector<std::string>>> cases = {
        {std::string("alm_1,alm_2"), {"alm_1", "alm_2"}},
        {std::string("alm_1"), {"alm_1"}},
        {std::string(""), {}},
        {std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.value_or("null"));
        recording_host host;
        host.answer("XI", c.first);
        test_panel_ptr panel = make_test_panel(&host);
        EXPECT_EQ(listed(panel->controlIdList("1", "alm_")), c.second);
        EXPECT_EQ(host.commands(), std::vector<std::string>{"XI '1' 'alm_'"});
        EXPECT_EQ(host.handBacks(), c.first ? 1 : 0);
    }
    test_panel_ptr silent = make_test_panel(nullptr);
    EXPECT_EQ(silent->controlIdList("1", "alm_").count(), 0u);
}

// A value that holds a placeholder fills no other field of the query.
TEST(queries, ValuesHoldingPlaceholdersLandAsTheyAre) {
    recording_host host;
    test_panel_ptr panel = make_test_panel(&host);
    mivo_string result;
    panel->deviceLookup("%1", nullptr, nullptr);
    // Filling the placeholders one after another would find the "%2" just brought in and send "XI
    // 'alm_' 'alm_'".
    panel->controlIdList("%2", "alm_");
    panel->controlIdList("1", "%1%2");
    // The command is the first argument but the last field of the query.
    panel->textGet("%3", "%1", "%2", result);
    EXPECT_EQ(host.commands(),
              (std::vector<std::string>{"SD '%1'", "XI '%2' 'alm_'", "XI '1' '%1%2'", "TG '%1' '%2' '%3'"}));
}

// The wording fixes the requested name, control and panel, so it suits just those rows that ask
// for "value" from "alm_1" on panel "1". `name` is the part of the reply before its first "=".
std::string mismatch(const std::string& name, const std::string& reply) {
    return "textGet: value returned \"" + name + "\" was not the value requested \"value\" (value returned was \"" +
           reply + "\" from control \"alm_1\", on panel \"1\")";
}

struct text_case {
    const char* command;
    mivo_test_reply reply;
    std::string result;
    std::vector<std::string> diagnostics;
};

// The name before the first "=" must equal the command exactly, case and blanks included, so
// "value =3" is a mismatch, while "value=a=b" gives "a=b". A mismatch yields an empty result plus
// one diagnostic. The command "all" skips the comparison and takes the reply whole.
TEST(textGet, ReplyGivesTheValueOrADiagnostic) {
    const std::vector<text_case> cases = {
        {"value", std::string("value=3"), "3", {}},
        {"value", std::string("value="), "", {}},
        {"value", std::string("Value=3"), "", {mismatch("Value", "Value=3")}},
        {"value", std::string("value =3"), "", {mismatch("value ", "value =3")}},
        {"value", std::string("level=3"), "", {mismatch("level", "level=3")}},
        // a reply's own placeholders are not filled: each value lands as it is
        {"value", std::string("le%1vel=3"), "", {mismatch("le%1vel", "le%1vel=3")}},
        {"value", std::string("%4%5=%3"), "", {mismatch("%4%5", "%4%5=%3")}},
        {"value", std::string("value"), "", {}},  // no "=": the whole reply is the name
        {"value", std::string("value=a=b"), "a=b", {}},
        {"value", std::nullopt, "", {}},
        {"all", std::string("value=3"), "value=3", {}},
        {"all", std::nullopt, "", {}},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.reply.value_or("null"));
        recording_host host;
        host.answer("TG", c.reply);
        test_panel_ptr panel = make_test_panel(&host);
        // Old text in `result` shows that it is replaced on every path, including a null reply and
        // a mismatch.
        mivo_string result("earlier text");
        debug_capture debug;
        panel->textGet(c.command, "1", "alm_1", result);
        EXPECT_EQ(std::string(result), c.result);
        EXPECT_EQ(debug.texts(), c.diagnostics);
        EXPECT_EQ(host.commands(), std::vector<std::string>{"TG '1' 'alm_1' '" + std::string(c.command) + "'"});
        EXPECT_EQ(host.handBacks(), c.reply ? 1 : 0);
    }
}

TEST(textGet, NoHostGivesEmptyTextAndNoDiagnostic) {
    test_panel_ptr panel = make_test_panel(nullptr);
    mivo_string result("earlier text");
    debug_capture debug;
    panel->textGet("value", "1", "alm_1", result);
    EXPECT_EQ(result, "");
    EXPECT_TRUE(debug.texts().empty());
}

// `debugOut` takes nine values, so unused places are filled with an empty text. The reversed
// format shows that values go by placeholder number, not by position, and "plain" shows that
// values without a placeholder are dropped.
TEST(debugOut, FillsThePlaceholdersInTurnAndWritesTheTextWhole) {
    test_panel_ptr panel = make_test_panel(nullptr);
    const mivo_string none;
    debug_capture debug;
    panel->debugOut("%1-%2", "a", "b", none, none, none, none, none, none, none);
    panel->debugOut("%9%8%7%6%5%4%3%2%1", "1", "2", "3", "4", "5", "6", "7", "8", "9");
    panel->debugOut("plain", "a", "b", "c", none, none, none, none, none, none);
    const std::string longer(3000, 'x');
    panel->debugOut(longer.c_str(), none, none, none, none, none, none, none, none, none);
    EXPECT_EQ(debug.texts(), (std::vector<std::string>{"a-b", "987654321", "plain", longer}));
}

// One pass over the format: the lowest placeholder present takes the first
// value, every occurrence of it the same value, and what a value brings in is
// never searched again.
TEST(debugOut, FillsTheFormatInOnePass) {
    test_panel_ptr panel = make_test_panel(nullptr);
    const mivo_string none;
    // The first entry of a row is the format and the rest are its values. "%2 %3" takes "a" and
    // "b" because the lowest number present gets the first value. A placeholder is one digit from
    // 1 to 9: "%12" is "%1" followed by a 2, and "%0" stays as it is. In "%%1" the first percent
    // sign is plain text, and the "%2" that results is not filled again.
    const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
        {{"%1-%2", "%2", "x"}, "%2-x"}, {{"%1", "%1"}, "%1"},
        {{"%2 %3", "a", "b"}, "a b"},   {{"%1 %1 %2", "x", "y"}, "x x y"},
        {{"%%1", "2"}, "%2"},           {{"50% %0 %a %", "x"}, "50% %0 %a %"},
        {{"%1%", "a"}, "a%"},           {{"%12", "x"}, "x2"},
        {{"%1%2%3%4%5%6%7%8%9"}, ""},
    };
    for (const auto& c : cases) {
        std::vector<mivo_string> v;
        // Pads the row to nine values with empty texts; `v[0]` holds the entry after the format.
        for (std::size_t i = 1; i < 10; ++i) v.emplace_back(i < c.first.size() ? c.first[i] : "");
        debug_capture debug;
        panel->debugOut(c.first[0], v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
        EXPECT_EQ(debug.texts(), std::vector<std::string>{c.second}) << c.first[0];
    }
}

}  // namespace
