// The one-way commands: exact texts, replies never handed back, nothing sent
// without a host, and quoted fields that a value cannot end early.
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording_host.h"
#include "test_panel.h"

namespace {

// Calls panel members one at a time and compares everything the recording host received with one
// exact text, so a second command fails as surely as a wrong one. Tables of command_case go
// through expectTexts, which runs each row with a host that replies and again without a host; the
// tests on quoting alone build their own host and panel for each value. One rule runs through them
// all: a ' inside a value is sent as `, so that only the command's own quotes mark where a field
// ends. The last test applies it to three queries as well.
struct command_case {
    const char* path;                          // the panel's layout directory
    std::function<void(test_panel&)> command;  // one member call
    std::string text;                          // the one text it sends
};

// A word used in an expectTexts table has to be listed here: without an answer the host has no
// reply to give, and the check on hand-backs would pass without testing anything.
const char* const oneWayWords[] = {"PS", "TP", "RC", "RR", "RP", "RU", "ET", "AS"};

// Sends each case's command to a host that replies to every word, and to a
// panel without host; the first must see exactly the one text.
void expectTexts(const std::vector<command_case>& cases) {
    for (const command_case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new host and panel for each case, so the list can hold only this command's text. This
        // also requires that making the test panel sends nothing.
        recording_host host;
        for (const char* word : oneWayWords) host.answer(word, std::string("ok"));
        test_panel_ptr panel = make_test_panel(&host, c.path);
        c.command(*panel);
        EXPECT_EQ(host.commands(), std::vector<std::string>{c.text});
        // The host did reply, so 0 here shows that the command really leaves the reply alone.
        EXPECT_EQ(host.handBacks(), 0);
        // Destroyed after the comparison, so that anything sent on destruction cannot enter it,
        // and while the host still exists.
        panel.reset();
        test_panel_ptr silent = make_test_panel(nullptr, c.path);
        c.command(*silent);  // sends nothing, touches nothing
    }
}

TEST(commands, TextsAreExact) {
    // A folder is joined with a slash whatever it ends in, so "layouts/" gives two. An empty last
    // argument of panelLoad drops its field, whereas routeSet always sends one that starts with a
    // comma: "" gives ',' and "x" gives ',x'. The flag is 0 or 1 in RC, but 'ADD' or nothing in
    // RR. A time of 0 is left out, so timerSet(5, 0) sends the same "ET 5" as timerClear(5), while
    // -1 is sent. textSet with four arguments joins the first two with "=".
    const std::vector<command_case> cases = {
        {"layouts", [](test_panel& p) { p.panelLoad("1", "Tavrin.mivo_ui", ""); }, "PS '1' 'layouts/Tavrin.mivo_ui'"},
        {"", [](test_panel& p) { p.panelLoad("1", "Tavrin.mivo_ui", ""); }, "PS '1' 'Tavrin.mivo_ui'"},
        {"layouts", [](test_panel& p) { p.panelLoad("1", "Tavrin.mivo_ui", "abc"); },
         "PS '1' 'layouts/Tavrin.mivo_ui' 'abc'"},
        {"layouts/", [](test_panel& p) { p.panelLoad("1", "Tavrin.mivo_ui", ""); }, "PS '1' 'layouts//Tavrin.mivo_ui'"},
        {"", [](test_panel& p) { p.textSet("select", "-1", "1", "Sources"); }, "TP 'select=-1' '1' 'Sources'"},
        {"", [](test_panel& p) { p.textSet("select=-1", "1", "Sources"); }, "TP 'select=-1' '1' 'Sources'"},
        {"", [](test_panel& p) { p.textSet("text", "abc", "1", "Mon_TALLY"); }, "TP 'text=abc' '1' 'Mon_TALLY'"},
        {"", [](test_panel& p) { p.textSet("", "", "", ""); }, "TP '=' '' ''"},
        {"", [](test_panel& p) { p.textSet("", "", ""); }, "TP '' '' ''"},
        {"", [](test_panel& p) { p.routeSet(12, 3, 64, "", false); }, "RC 12 3 64 ',' 0"},
        {"", [](test_panel& p) { p.routeSet(12, 3, 64, "x", true); }, "RC 12 3 64 ',x' 1"},
        {"", [](test_panel& p) { p.routeSet(INT_MIN, 0, INT_MAX, "a b", false); },
         "RC -2147483648 0 2147483647 ',a b' 0"},
        {"", [](test_panel& p) { p.routeWatch(12, 64, 64, false); }, "RR 12 64 64"},
        {"", [](test_panel& p) { p.routeWatch(12, 64, 64, true); }, "RR 12 64 64 'ADD'"},
        {"", [](test_panel& p) { p.routeWatch(INT_MIN, INT_MIN, INT_MIN, true); },
         "RR -2147483648 -2147483648 -2147483648 'ADD'"},
        {"", [](test_panel& p) { p.routeQuery(12, 64, 64); }, "RP 12 64 64"},
        {"", [](test_panel& p) { p.routeQuery(INT_MIN, INT_MIN, INT_MIN); }, "RP -2147483648 -2147483648 -2147483648"},
        {"", [](test_panel& p) { p.routeQuery(0, INT_MAX, -7); }, "RP 0 2147483647 -7"},
        {"", [](test_panel& p) { p.routeUnwatch(12); }, "RU 12"},
        {"", [](test_panel& p) { p.timerSet(1, 200); }, "ET 1 200"},
        {"", [](test_panel& p) { p.timerSet(5, 0); }, "ET 5"},
        {"", [](test_panel& p) { p.timerClear(5); }, "ET 5"},
        {"", [](test_panel& p) { p.timerSet(5, -1); }, "ET 5 -1"},
        {"", [](test_panel& p) { p.timerSet(INT_MIN, INT_MAX); }, "ET -2147483648 2147483647"},
    };
    expectTexts(cases);
    // INT_MIN takes 11 characters, the most an int can need, so this is the longest RR text: 3 for
    // "RR ", 33 for the numbers, 2 for the spaces between them and 6 for " 'ADD'" make 44.
    EXPECT_EQ(std::string("RR -2147483648 -2147483648 -2147483648 'ADD'").size(), 44u);
}

TEST(commands, PanelLoadReportsWhetherAReplyCame) {
    recording_host host;
    test_panel_ptr panel = make_test_panel(&host, "");
    // No answer is set for PS yet, so no reply comes and the result is false. After the next line
    // an empty reply comes, and that already counts as true: only its presence matters, not its
    // text.
    EXPECT_FALSE(panel->panelLoad("1", "a", ""));
    host.answer("PS", std::string(""));
    EXPECT_TRUE(panel->panelLoad("1", "a", ""));
    EXPECT_EQ(host.handBacks(), 0);
    test_panel_ptr silent = make_test_panel(nullptr, "");
    // Without a host the load reports true, so a false result means that a host was asked and gave
    // no reply.
    EXPECT_TRUE(silent->panelLoad("1", "a", ""));
}

TEST(commands, QuotedFieldReplacesQuotesAlone) {
    // Only the single quote changes, one character for one, so the length stays the same: 100
    // quotes give 100 backticks. Double quotes, backslashes, percent signs and backticks pass
    // through. The change cannot be undone, since ' and ` both arrive as `.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"abc", "abc"},
        {"'", "`"},
        {"''", "``"},
        {"it's", "it`s"},
        {"'a'b'", "`a`b`"},
        {"x' '1' 'Sources", "x` `1` `Sources"},
        {"`\"\\%1 ", "`\"\\%1 "},
        {std::string(100, '\''), std::string(100, '`')},
    };
    for (const auto& c : cases) {
        recording_host host;
        test_panel_ptr panel = make_test_panel(&host, "");
        // The three-argument form sends its first argument as the whole field, with no "=" added,
        // so the expected text holds nothing but the mapped value.
        panel->textSet(c.first.c_str(), "1", "c");
        EXPECT_EQ(host.commands(), std::vector<std::string>{"TP '" + c.second + "' '1' 'c'"}) << c.first;
    }
}

TEST(commands, NoValueEndsItsFieldEarly) {
    // The quotes are placed in different arguments, including the layout folder, which is mapped
    // together with the file name: "it's" and "f'" give 'it`s/f`'. Unmapped, the value "x' 1" in
    // routeSet would end its field and supply a last number of its own.
    const std::vector<command_case> cases = {
        {"", [](test_panel& p) { p.textSet("text", "it's", "1", "Mon_TALLY"); }, "TP 'text=it`s' '1' 'Mon_TALLY'"},
        {"", [](test_panel& p) { p.textSet("text", "x' '1' 'Sources", "1", "Mon_TALLY"); },
         "TP 'text=x` `1` `Sources' '1' 'Mon_TALLY'"},
        {"", [](test_panel& p) { p.textSet("c'", "v", "p'", "c'"); }, "TP 'c`=v' 'p`' 'c`'"},
        {"", [](test_panel& p) { p.textSet("a'=b", "p'", "c'"); }, "TP 'a`=b' 'p`' 'c`'"},
        {"it's", [](test_panel& p) { p.panelLoad("1'", "f'", "e'"); }, "PS '1`' 'it`s/f`' 'e`'"},
        {"", [](test_panel& p) { p.routeSet(12, 3, 64, "x' 1", false); }, "RC 12 3 64 ',x` 1' 0"},
    };
    expectTexts(cases);
}

// Texts too long for the writer's own area, and values holding placeholders,
// read exactly as short plain ones do: each value lands in its field as it is.
TEST(commands, LongTextsAndPlaceholdersKeepTheirForm) {
    // 301 characters with the only quote in the middle, so the mapping must also work far from
    // both ends of a long value.
    const std::string longer = std::string(150, 'a') + "'" + std::string(150, 'b');
    const std::string mapped = std::string(150, 'a') + "`" + std::string(150, 'b');
    // The lambdas hold longer by reference, which works because expectTexts runs them all before
    // this function returns. The values "%1" and "%5" must arrive unchanged: if the text were
    // filled in by repeated replacement, a marker inside a value could be taken for a place to
    // fill.
    const std::vector<command_case> cases = {
        {"", [&](test_panel& p) { p.textSet("text", longer.c_str(), "1", "Mon_TALLY"); },
         "TP 'text=" + mapped + "' '1' 'Mon_TALLY'"},
        {"", [&](test_panel& p) { p.textSet(longer.c_str(), "1", "Sources"); }, "TP '" + mapped + "' '1' 'Sources'"},
        {"layouts", [&](test_panel& p) { p.panelLoad("1", longer.c_str(), "e"); },
         "PS '1' 'layouts/" + mapped + "' 'e'"},
        {"", [&](test_panel& p) { p.routeSet(12, 3, 64, longer.c_str(), true); }, "RC 12 3 64 '," + mapped + "' 1"},
        {"", [](test_panel& p) { p.routeSet(12, 3, 64, "%1", false); }, "RC 12 3 64 ',%1' 0"},
        {"", [](test_panel& p) { p.routeSet(12, 3, 64, "%5", true); }, "RC 12 3 64 ',%5' 1"},
        {"", [](test_panel& p) { p.routeSet(12, 3, 64, "50%", false); }, "RC 12 3 64 ',50%' 0"},
    };
    expectTexts(cases);
}

// Values of every length from 1 to 40 with quotes at the start, in the
// middle, at the end, everywhere or nowhere, in each field of "TP": the text
// is always the plain rule (each ' becomes `), short texts and long alike.
TEST(commands, QuotingHoldsForEveryLengthAndPlace) {
    // States the rule a second time, independently of the panel's code. It takes its argument by
    // value, so the caller's string stays as it was.
    const auto plain = [](std::string value) {
        for (char& c : value) {
            if (c == '\'') c = '`';
        }
        return value;
    };
    for (std::size_t length = 1; length <= 40; ++length) {
        std::vector<std::string> values;
        std::string base(length, 'v');
        // Runs through the alphabet and starts again after z, so a lost or shifted character
        // changes the text, which a row of equal letters would show only by its length.
        for (std::size_t i = 0; i < length; ++i) base[i] = static_cast<char>('a' + i % 26);
        values.push_back(base);
        // For length 5 the quote goes to places 0, 2 and 4. For length 1 all three are place 0;
        // the repeated value does no harm.
        for (std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
            std::string quoted = base;
            quoted[at] = '\'';
            values.push_back(quoted);
        }
        values.push_back(std::string(length, '\''));
        for (const std::string& value : values) {
            // The value takes one of the four fields in turn while the others keep their plain
            // texts. Five values for each of 40 lengths in four fields make 800 commands.
            for (int field = 0; field < 4; ++field) {
                std::string parts[4] = {"text", "abc", "1", "Mon_TALLY"};
                parts[field] = value;
                recording_host host;
                test_panel_ptr panel = make_test_panel(&host, "");
                panel->textSet(parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), parts[3].c_str());
                // The first two parts share one quoted field, joined by "=", so four arguments
                // give three fields.
                const std::string expected = "TP '" + plain(parts[0]) + "=" + plain(parts[1]) + "' '" +
                                             plain(parts[2]) + "' '" + plain(parts[3]) + "'";
                // Stops at the first mismatch, since one mistake in the quoting could otherwise
                // print hundreds of failures.
                ASSERT_EQ(host.commands(), std::vector<std::string>{expected}) << "field " << field;
            }
        }
    }
}

TEST(commands, QueryFieldsAreQuotedTheSameWay) {
    recording_host host;
    test_panel_ptr panel = make_test_panel(&host, "");
    mivo_string result;
    panel->deviceLookup("it's", nullptr, nullptr);
    panel->controlIdList("1'", "a'");
    // textGet takes the value's name first, but TG sends it last: ("v'", "p'", "c'") becomes "TG
    // 'p`' 'c`' 'v`'". The different letters make a swapped field visible.
    panel->textGet("v'", "p'", "c'", result);
    EXPECT_EQ(host.commands(), (std::vector<std::string>{"SD 'it`s'", "XI '1`' 'a`'", "TG 'p`' 'c`' 'v`'"}));
}

}  // namespace
