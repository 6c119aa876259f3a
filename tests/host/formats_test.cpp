// The emulator's readers: command texts from a panel, layout files, router
// files and scenarios, each with the errors it reports for bad input.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "formats/command_reader.h"
#include "formats/layout.h"
#include "formats/router_file.h"
#include "formats/scenario_file.h"
#include "formats/text_file.h"
#include "formats/text_safety.h"
#include "world/world.h"
#include "world/trace.h"

using namespace mivo_host_emu;

namespace {

// Checks a command text the way the host does; returns "" or the problem.
std::string check_text(const std::string& text) {
    read_command command;
    std::string problem;
    // The form can only be checked on a command that was split, so a text with both kinds of
    // mistake reports the one found in splitting.
    if (!split_command_text(text, command, problem)) return problem;
    if (!check_command_form(command, problem)) return problem;
    return "";
}

TEST(CommandText, AcceptsWellFormedTextsOfEveryForm) {
    // The samples include optional fields given and left out, empty quoted texts, and -2147483648,
    // the lowest number a 32-bit field can hold.
    for (const char* text : {"SD 'Ostrel HD-SDI Router'", "PS '1' 'layouts/Tavrin.mivo_ui'", "PS '1' 'a' 'abc'",
                             "RC 12 3 64 ',' 0", "RC 12 3 64 ',x' 1", "RR 12 64 64", "RR 12 64 64 'ADD'",
                             "RR -2147483648 -2147483648 -2147483648 'ADD'", "RP 12 64 64", "RU 12", "ET 1 200", "ET 5",
                             "ET 5 -1", "AS", "TP '=' '' ''", "XI '1' 'alm_'", "TG '1' 'alm_1' 'value'"}) {
        EXPECT_EQ(check_text(text), "") << text;
    }
}

TEST(CommandText, KeepsAQuoteThatIsNotFollowedByASpaceInsideItsField) {
    read_command command;
    std::string problem;
    // A quote closes its field only before a space or at the end of the text. The one in "it's"
    // stands before an s, so it stays part of the field.
    ASSERT_TRUE(split_command_text("TP 'text=it's' '1' 'Mon_TALLY'", command, problem)) << problem;
    ASSERT_EQ(command.fields.size(), 3u);
    EXPECT_EQ(command.fields[0].text, "text=it's");
    EXPECT_EQ(command.fields[2].text, "Mon_TALLY");
}

// The memo of read texts gives what reading the text gives, the first time
// and every time after, also when texts that are refused take its slots.
TEST(CommandText, TheMemoOfReadTextsGivesWhatReadingGives) {
    // The list mixes good texts, texts that do not split and texts of a wrong form. "ET 1 200" and
    // "ET 1 200 " differ only in the last space, so a memo that matched by less than the whole
    // text would give one the other's result.
    std::vector<std::string> texts = {"RC 12 3 64 ',' 0",
                                      "ET 1 200",
                                      "ET 1",
                                      "TP 'text=SRC 3' '1' 'Mon_TALLY'",
                                      "AS",
                                      "ET 1 200 ",
                                      "RC 12 x 64 ',' 0",
                                      "XX 1",
                                      "",
                                      "TP 'a' 'b'"};
    for (int i = 0; i < 600; ++i)
        texts.push_back("TP 'text=" + std::to_string(i) + "' '1' 'x'");  // more than its slots
    command_memo memo;
    // The first round meets every text for the first time; the later ones meet whatever the slots
    // still hold, so both a remembered and a replaced text are read again.
    for (int round = 0; round < 3; ++round) {
        for (const std::string& text : texts) {
            read_command direct;
            std::string direct_error;
            command_reading expected = command_reading::ok;
            // The expected result comes from the two plain steps in the order check_text uses: a
            // failed split is malformed, and a text that splits but fails the form check is
            // bad_form.
            if (!split_command_text(text, direct, direct_error)) expected = command_reading::malformed;
            else if (!check_command_form(direct, direct_error)) expected = command_reading::bad_form;
            const read_command* read = nullptr;
            std::string error;
            ASSERT_EQ(memo.read(text, read, error), expected) << text;
            if (expected != command_reading::ok) {
                // A refused text must give the same message every time, also when it was refused
                // in an earlier round.
                EXPECT_EQ(error, direct_error) << text;
                continue;
            }
            EXPECT_EQ(read->word, direct.word);
            EXPECT_EQ(read->form, direct.form);
            // Stops the test on a difference, since the loop below indexes both lists by the size
            // of one.
            ASSERT_EQ(read->fields.size(), direct.fields.size()) << text;
            for (std::size_t f = 0; f < direct.fields.size(); ++f) {
                EXPECT_EQ(read->fields[f].text, direct.fields[f].text) << text;
                EXPECT_EQ(read->fields[f].quoted, direct.fields[f].quoted) << text;
                EXPECT_EQ(read->fields[f].number, direct.fields[f].number) << text;
            }
        }
    }
}

TEST(CommandText, ReportsWhatIsWrongWithABadText) {
    // Numbers have one spelling only: no leading zero, no -0, no quotes, and nothing above
    // 2147483647. In "TP 'abc '1' 'x'" the quote after "abc " stands before a 1 and so does not
    // close the field. The first field runs on to the quote after the 1 and reads "abc '1", 'x' is
    // the second, and the error is therefore a count of 2 fields, not a bad quote.
    const struct {
        const char* text;
        const char* problem;
    } cases[] = {
        {"", "the text must begin with a word of two upper-case letters"},
        {"as", "the text must begin with a word of two upper-case letters"},
        {"ASX", "the text must begin with a word of two upper-case letters"},
        {"AS ", "space at the end"},
        {"ET 1 200 ", "space at the end"},
        {"ET 1  200", "two spaces before field 2"},
        {"TP 'a' '1' 'x'\n", "line end at the end"},
        {"TP 'abc", "unclosed quote in field 1"},
        {"ET 1'", "stray quote in field 1"},
        {"ZZ 1", "unknown command word ZZ"},
        {"TP 'abc '1' 'x'", "TP takes 3 fields, got 2"},
        {"PS '1'", "PS takes 2 to 3 fields, got 1"},
        {"AS 1", "AS takes 0 fields, got 1"},
        {"ET x", "ET: field 1 must be a decimal number, got x"},
        {"ET 01", "ET: field 1 must be a decimal number, got 01"},
        {"ET -0", "ET: field 1 must be a decimal number, got -0"},
        {"ET 2147483648", "ET: field 1 must be a decimal number, got 2147483648"},
        {"ET '1'", "ET: field 1 must be a decimal number, got '1'"},
        {"TP text '1' 'x'", "TP: field 1 must be a quoted text"},
        {"RC 12 3 64 ',' 2", "RC: field 5 must be the flag 0 or 1"},
        {"RR 12 64 64 'add'", "RR: field 4 must be the option 'ADD'"},
    };
    for (const auto& c : cases) EXPECT_EQ(check_text(c.text), c.problem) << c.text;
}

// Writes `content` to a file of its own in the working directory.
std::string fixture(const std::string& name, const std::string& content) {
    // Binary mode keeps the line ends as given, which the CRLF cases depend on. The stream is a
    // temporary, so the file is closed, and its content written out, before the name is returned
    // to a reader. A file of the same name is replaced.
    std::ofstream(name, std::ios::binary) << content;
    return name;
}

// An input file's content and the one error it must be refused with.
struct refused_file {
    // The message is the whole error, beginning with the file name as it was passed to the reader,
    // so it has to agree with the name given to expect_refused.
    const char* content;
    const char* message;
};

// Writes each case to the file `name`, reads it with `read(path, error)` and
// expects it refused with the case's message. Failures show the case's content.
template <typename Read>
void expect_refused(const char* name, Read read, std::initializer_list<refused_file> cases) {
    for (const refused_file& c : cases) {
        // Adds the content to a failure of the message check below as well, which prints only the
        // two messages.
        SCOPED_TRACE(c.content);
        // A new one for each case, so a message left from the case before cannot pass for this
        // one's.
        input_error error;
        EXPECT_FALSE(read(fixture(name, c.content), error)) << c.content;
        EXPECT_EQ(error.message, c.message);
    }
}

TEST(LayoutFile, ReadsTheShippedTavrinLayout) {
    std::vector<panel_layout> panels;
    input_error error;
    ASSERT_TRUE(read_layout_file(MIVO_TEST_BIN_DIR "/Tavrin.mivo_ui", panels, error)) << error.message;
    // Stops here if the count is wrong, because the lines below index the first panel.
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].id, "1");
    const control* sources = panels[0].find("Sources");
    ASSERT_NE(sources, nullptr);
    EXPECT_EQ(sources->kind, control_kind::selector);
    EXPECT_EQ(sources->command, "index");
    EXPECT_EQ(sources->items, 16);
    // Items count from 1 in the file and captions from 0 here, so item 16 is at index 15.
    EXPECT_EQ(sources->captions[15], "SRC 16");
    // A selector starts with nothing selected, which is the value -1 and not an empty text.
    EXPECT_EQ(*sources->value("select"), "-1");
    const control* tally = panels[0].find("Mon_TALLY");
    ASSERT_NE(tally, nullptr);
    EXPECT_EQ(*tally->value("text"), "");
}

TEST(LayoutFile, ReportsTheLineOfEachMistake) {
    const auto read = [](const std::string& path, input_error& error) {
        // Each case reads into an empty list, so "defined twice" can only come from the content of
        // that one file.
        std::vector<panel_layout> panels;
        return read_layout_file(path, panels, error);
    };
    expect_refused(
        "bad.mivo_ui", read,
        {
            {"selector S index 3\n", "bad.mivo_ui:1: 'selector' before the first 'panel' line"},
            {"panel 1\n\n# c\nselector S index 0\n", "bad.mivo_ui:4: ITEMS must be a number from 1 to 1000, got '0'"},
            {"panel 1\nselector S index=3 3\n", "bad.mivo_ui:2: COMMAND must be a plain name, got 'index=3'"},
            {"panel 1\nlabel L\nlabel L\n", "bad.mivo_ui:3: control 'L' is defined twice on panel '1'"},
            {"panel 1\nitem 1 x\n", "bad.mivo_ui:2: 'item' must follow a 'selector' line or another 'item'"},
            {"panel 1\nselector S index 2\nitem 3 x\n", "bad.mivo_ui:3: item number must be from 1 to 2, got '3'"},
            {"panel 1\npanel 1\n", "bad.mivo_ui:2: panel '1' is defined twice"},
            {"panel 1 'open\n", "bad.mivo_ui:1: unclosed quote"},
            {"panel 1\nbutton B\n", "bad.mivo_ui:2: expected: button ID COMMAND"},
            {"# only a comment\n", "bad.mivo_ui:1: no 'panel' line"},
        });
    input_error missing;
    std::vector<panel_layout> none;
    // A file that cannot be opened is reported by its name alone, without a line number.
    EXPECT_FALSE(read_layout_file("no-such.mivo_ui", none, missing));
    EXPECT_EQ(missing.message, "no-such.mivo_ui: cannot open the file");
}

TEST(RouterFile, ReadsInstancesRoutersLabelsAndRoutes) {
    world_setup world;
    input_error error;
    // Device 3 gets 4 sources and 10 destinations. Source 2 is named "Camera 2" and routed to
    // destination 10; the other destinations keep the routes a new router starts with.
    ASSERT_TRUE(read_router_file(fixture("good.router",
                                         "instance 'Main Router' 3 7\nrouter 3 4 10\n"
                                         "label 3 2 'Camera 2'\nroute 3 2 10\n"),
                                 world, error))
        << error.message;
    ASSERT_EQ(world.instances.size(), 1u);
    EXPECT_EQ(world.instances[0].name, "Main Router");
    EXPECT_EQ(world.instances[0].offset, 7);
    ASSERT_EQ(world.routers.size(), 1u);
    const router_setup& router = world.routers[0];
    // Labels and routes are stored from index 0, while the numbers in the file, and the source a
    // route holds, count from 1. So labels[1] belongs to source 2 and routed[9] is destination 10.
    EXPECT_EQ(router.labels[1], "Camera 2");
    EXPECT_EQ(router.routed[9], 2);
    EXPECT_EQ(router.routed[4], 1);  // destination 5 of 4 sources: ((5 - 1) mod 4) + 1
    // The status text of a destination is the label of the source routed to it: destination 10
    // leads to source 2 and so to "Camera 2".
    EXPECT_EQ(status_text(router, 10), "Camera 2");
}

TEST(RouterFile, ReportsTheLineOfEachMistake) {
    const auto read = [](const std::string& path, input_error& error) {
        // A world of its own for each case: a router or instance left from an earlier case would
        // turn a missing one into a known one, or a first one into a duplicate.
        world_setup world;
        return read_router_file(path, world, error);
    };
    // The ranges for labels and routes come from the router's own line: after "router 1 2 3" a
    // source may be 1 or 2 and a destination 1 to 3. That is why the router has to be defined
    // before a line that names it.
    expect_refused("bad.router", read,
                   {
                       {"router 12 sixteen 64\n", "bad.router:1: SOURCES must be a number, got 'sixteen'"},
                       {"router 12 0 64\n", "bad.router:1: SOURCES must be from 1 to 4096, got 0"},
                       {"router 12 16 64\nrouter 12 16 64\n", "bad.router:2: a router at device 12 is defined twice"},
                       {"label 12 1 x\n", "bad.router:1: no router at device 12 (a 'router' line must come first)"},
                       {"router 1 2 3\nroute 1 1 4\n", "bad.router:2: DESTINATION must be from 1 to 3, got 4"},
                       {"router 1 2 3\nroute 1 3 3\n", "bad.router:2: SOURCE must be from 1 to 2, got 3"},
                       {"instance x 1\ninstance x 2\n", "bad.router:2: instance 'x' is defined twice"},
                       {"instance x\n", "bad.router:1: expected: instance NAME DEVICE [OFFSET]"},
                       {"switch 1\n", "bad.router:1: unknown word 'switch' (instance, router, label or route)"},
                   });
}

TEST(ScenarioFile, KeepsTheExpectedTextOfSentVerbatim) {
    scenario script;
    input_error error;
    // The two spaces before `sent` are skipped, but nothing after the word is interpreted: the
    // quotes stay, the one in "it's" does not end a text, and the # does not begin a comment.
    ASSERT_TRUE(
        read_scenario(fixture("good.scenario", "start\n  sent TP 'text=it's' '1' '#x'\nwait 5\n"), script, error))
        << error.message;
    ASSERT_EQ(script.steps.size(), 3u);
    EXPECT_EQ(script.steps[1].rest, "TP 'text=it's' '1' '#x'");
    EXPECT_EQ(script.steps[1].line, 2);
    EXPECT_EQ(script.steps[2].numbers[0], 5);
}

// The reader takes a file a block at a time: lines that cross a block's end,
// a line longer than a block, CRLF line ends and a last line without a line
// end all come out whole, each with its number.
TEST(ScenarioFile, ReadsLinesWholeAcrossTheReadersBlocks) {
    // The `sent` lines vary in length as the text grows from 0 to 96 letters and starts again, so
    // the line ends fall at many different places in a block. Every third line ends in CRLF.
    std::string content;
    std::vector<std::string> expected;  // the text of each `sent` line, in order
    for (int i = 0; content.size() < (200u << 10); ++i) {
        expected.push_back(
            "TP 'text=" + std::string(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26)) + "' '1' 'x'");
        content += "sent " + expected.back() + (i % 3 == 0 ? "\r\n" : "\n");
        // The loop ends only above 200 KiB, and the first 500 short lines stay far below that, so
        // this branch is reached and ordinary lines still follow the long one.
        if (i == 500) {
            expected.push_back(std::string(150000, 'L'));  // longer than a block
            content += "sent " + expected.back() + "\n\n  # a comment\n";
        }
    }
    expected.push_back("AS");
    content += "sent AS";  // no line end
    scenario script;
    input_error error;
    ASSERT_TRUE(read_scenario(fixture("blocks.scenario", content), script, error)) << error.message;
    ASSERT_EQ(script.steps.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(script.steps[i].rest, expected[i]) << "step " << i;
    EXPECT_EQ(script.steps[502].line, 505);  // after the long line, the blank line and the comment
    // Each step has a line of its own, and the blank line and the comment are the two lines more.
    EXPECT_EQ(script.steps.back().line, static_cast<int>(expected.size()) + 2);
}

// A line read again is the same step as the first time, with its own line
// number; a bad line among them is still refused with its own.
TEST(ScenarioFile, ALineReadAgainIsTheSameStep) {
    const std::string lines = "pick 1 Sources 3\nstatus 12 64 'on air'\nsent TP 'a' '1' 'x'\nroute 12 3 64\n";
    scenario script;
    input_error error;
    ASSERT_TRUE(read_scenario(fixture("again.scenario", lines + "\n" + lines), script, error)) << error.message;
    ASSERT_EQ(script.steps.size(), 8u);
    for (std::size_t i = 0; i < 4; ++i) {
        const scenario_step& first = script.steps[i];
        const scenario_step& again = script.steps[i + 4];
        EXPECT_EQ(again.line, first.line + 5) << i;
        EXPECT_EQ(again.word, first.word) << i;
        EXPECT_EQ(again.args, first.args) << i;
        EXPECT_EQ(again.rest, first.rest) << i;
        EXPECT_EQ(again.numbers, first.numbers) << i;
    }
    // Step 5 is the second copy of the `status` line. Its quotes are gone and the text with a
    // space is a single argument, as when it was read the first time.
    EXPECT_EQ(script.steps[5].args, (std::vector<std::string>{"12", "64", "on air"}));
    EXPECT_FALSE(read_scenario(fixture("again.scenario", lines + "wait x\n" + lines + "wait x\n"), script, error));
    EXPECT_EQ(error.message, "again.scenario:5: argument 1 must be a number, got 'x'");
}

// A line is first taken as the one that came after the line before it last
// time, or two after the line before that: a line that only begins as that
// one does, ends differently, is longer or shorter, or is bad is still read
// as itself.
TEST(ScenarioFile, ALineAfterARepeatedLineIsReadAsItself) {
    // Each content repeats a line and then changes what follows it, so that the line expected next
    // is the wrong one. For example, after "wait 2" came "sent AB", and the next time "sent ABC"
    // comes: taking the expected line by its beginning would lose the C.
    const struct {
        std::string content;
        std::vector<std::string> rests;  // of the `sent` steps, in order
        int last_line;
    } cases[] = {
        {"wait 2\nsent AB\nwait 2\nsent ABC\nwait 2\nsent AB\nwait 2\nsent A\n", {"AB", "ABC", "AB", "A"}, 8},
        {"wait 2\nsent AB\nwait 2\nsent AB\r\nwait 2\n# a comment\nsent AB\nwait 2\nsent AB",
         {"AB", "AB", "AB", "AB"},
         9},
        {"sent X\nsent Y\nsent X\nsent Y Z\nsent X\nsent Y\n", {"X", "Y", "X", "Y Z", "X", "Y"}, 6},
        // a line ending in a carriage return of its own, then the same line with a CRLF end
        {"wait 2\nsent X\r\r\nwait 2\nsent X\r\n", {"X\r", "X"}, 4},
        // two lines after the same line: B, then one that only begins as B does, then B
        {"sent A\nsent X\nsent B\nsent A\nsent Y\nsent BC\nsent A\nsent Z\nsent B\n",
         {"A", "X", "B", "A", "Y", "BC", "A", "Z", "B"},
         9},
    };
    for (const auto& each : cases) {
        scenario script;
        input_error error;
        ASSERT_TRUE(read_scenario(fixture("after.scenario", each.content), script, error)) << error.message;
        std::vector<std::string> rests;
        for (const scenario_step& step : script.steps) {
            if (step.word == step_word::sent) rests.push_back(step.rest);
        }
        // Only one carriage return belongs to a line's end: "sent X\r\r\n" keeps the other and
        // gives "X\r", while "sent X\r\n" gives "X". A line already known with one kind of end
        // must not lend its text to the other.
        EXPECT_EQ(rests, each.rests) << each.content;
        // A step taken from an earlier line must still get the number of the line it was read on,
        // with comment lines counted.
        EXPECT_EQ(script.steps.back().line, each.last_line) << each.content;
    }
    scenario script;
    input_error error;
    // "wait 5" is the line that followed "wait 2" before, and "wait 5x" begins just like it. It
    // has to be read to its end and refused under its own number, 4.
    EXPECT_FALSE(read_scenario(fixture("after.scenario", "wait 2\nwait 5\nwait 2\nwait 5x\n"), script, error));
    EXPECT_EQ(error.message, "after.scenario:4: argument 1 must be a number, got '5x'");
}

TEST(ScenarioFile, ReportsTheLineOfEachMistake) {
    const auto read = [](const std::string& path, input_error& error) {
        scenario script;
        return read_scenario(path, script, error);
    };
    // The hint about quotes appears only where the step ends in a text. `wait 5 6` ends in a
    // number, so it gets the plain form. In the hint the extra words are joined into one text, put
    // in double quotes when the text holds a single quote, as "it's on air" does.
    expect_refused("bad.scenario", read,
                   {
                       {"start\nfly 1\n", "bad.scenario:2: unknown word 'fly'"},
                       {"pick 1 Sources\n", "bad.scenario:1: expected: pick PANEL CONTROL ITEM"},
                       {"pick 1 Sources three\n", "bad.scenario:1: argument 3 must be a number, got 'three'"},
                       {"wait -1\n", "bad.scenario:1: wait takes a time of 0 or more milliseconds"},
                       {"timer 1 maybe\n", "bad.scenario:1: expected: timer ID running|stopped"},
                       {"sent\n", "bad.scenario:1: expected: sent TEXT"},
                       // Words past a step's last text: the error shows the line with them quoted.
                       {"answer take 3 done\n",
                        "bad.scenario:1: expected: answer [TEXT]; quote a text with spaces: `answer 'take 3 done'`"},
                       {"control 1 State text AFV off\n",
                        "bad.scenario:1: expected: control PANEL CONTROL COMMAND VALUE; quote a text with spaces: "
                        "`control 1 State text 'AFV off'`"},
                       {"status 12 64 it's 'on air'\n",
                        "bad.scenario:1: expected: status DEVICE INDEX TEXT; quote a text with spaces: "
                        "`status 12 64 \"it's on air\"`"},
                       {"wait 5 6\n", "bad.scenario:1: expected: wait MILLISECONDS"},
                       {"status 12 64 'open\n", "bad.scenario:1: unclosed quote"},
                   });
}

// A word of a file and a panel's text are echoed in the error cut and safe.
TEST(EchoedInput, InFileErrorsAndCommandTextProblems) {
    input_error error;
    scenario script;
    // The length 8 is given because the text holds a NUL, where a plain C string would end. With
    // the w's the word is 100008 bytes long, the number the error shows.
    const std::string word = std::string("fly\0\x1b[2J", 8) + std::string(100000, 'w');
    EXPECT_FALSE(read_scenario(fixture("long.scenario", "start\n" + word + "\n"), script, error));
    // The cut falls after 80 characters as shown, with an escape counted at its written length:
    // "fly\x00\x1B[2J" takes 14, which leaves room for 66 of the w's. In the command text below,
    // "\x01" takes 4 and leaves 76 digits.
    EXPECT_EQ(error.message,
              "long.scenario:2: unknown word 'fly\\x00\\x1B[2J" + std::string(66, 'w') + "...(100008 bytes)'");
    EXPECT_EQ(check_text("ET \x01" + std::string(1000, '9')),
              "ET: field 1 must be a decimal number, got \\x01" + std::string(76, '9') + "...(1001 bytes)");
}

// Every kind of event, as each format writes it: the formats users and tools
// read, so any change to one shows here.
TEST(TraceText, RendersEachEventReadableAndAsAJsonLine) {
    struct rendered {
        trace_body body;
        const char* readable;
        const char* json;
    };
    // The json part leaves out the time and the panel, which the loop adds. A null text is written
    // as null and an empty one as "", so the two stay apart. A code other than 0 has no text field
    // in these sends, and neither has a late send, though its readable line still shows the
    // command. A stopped timer has no interval, and a breach names its step only in the JSON.
    const rendered cases[] = {
        {create_event{true, "lay\"outs"}, "host>panel  load_mivo_client_script(host, \"lay\\\"outs\")",
         R"("kind":"create","host":"host","path":"lay\"outs")"},
        {create_event{false, ""}, "host>panel  load_mivo_client_script(null, \"\")",
         R"("kind":"create","host":"null","path":"")"},
        {created_event{false}, "host>panel  export returned null: no panel", R"("kind":"created","result":"null")"},
        {destroyed_event{}, "host>panel  the panel is gone", R"("kind":"destroyed")"},
        {status_call{12, 64, "SRC 3"}, "host>panel  1 router status device=12 index=64 text=\"SRC 3\"",
         R"("kind":"call","code":1,"device":12,"index":64,"text":"SRC 3")"},
        {button_call{"1", "Sources", "index=3"},
         "host>panel  2 button event panel=\"1\" control=\"Sources\" command=\"index=3\"",
         R"("kind":"call","code":2,"panel_id":"1","control":"Sources","command":"index=3")"},
        {request_call{nullptr}, "host>panel  3 command request null", R"("kind":"call","code":3,"text":null)"},
        {tick_call{1}, "host>panel  4 timer tick id=1", R"("kind":"call","code":4,"id":1)"},
        {release_call{"a\tb"}, "host>panel  5 release the answer \"a\\tb\"",
         R"("kind":"call","code":5,"answer":"a\tb")"},
        {record_call{"x"}, "host>panel  6 record notice \"x\"", R"("kind":"call","code":6,"text":"x")"},
        {value_call{-7}, "host>panel  7 value notice -7", R"("kind":"call","code":7,"value":-7)"},
        {raw_call{8, -1}, "host>panel  8 (no message) data=-1", R"("kind":"call","code":8,"data":-1)"},
        {answer_event{nullptr}, "panel>host  answer null", R"("kind":"answer","answer":null)"},
        {send_event{0, "RU 12"}, "panel>host  RU 12", R"("kind":"send","code":0,"text":"RU 12")"},
        {send_event{0, nullptr}, "panel>host  0 null", R"("kind":"send","code":0,"text":null)"},
        {send_event{9, nullptr}, "panel>host  code 9", R"("kind":"send","code":9)"},
        {late_send_event{0, "AS"}, "panel>host  AS", R"("kind":"send","code":0)"},
        {late_send_event{5, nullptr}, "panel>host  code 5", R"("kind":"send","code":5)"},
        {reply_event{"SD", "12 0"}, "host>panel  reply \"12 0\"", R"("kind":"reply","word":"SD","reply":"12 0")"},
        {reply_event{"SD", nullptr}, "host>panel  reply null", R"("kind":"reply","word":"SD","reply":null)"},
        {handback_event{"12 0"}, "panel>host  5 hand back \"12 0\"", R"("kind":"handback","code":5,"reply":"12 0")"},
        {note_event{"RU: device 3 was not watched"}, "world       RU: device 3 was not watched",
         R"("kind":"world","note":"RU: device 3 was not watched")"},
        {state_event{"1", "Mon_TALLY", "text", ""}, "state       1/Mon_TALLY text=\"\"",
         R"("kind":"state","panel_id":"1","control":"Mon_TALLY","command":"text","value":"")"},
        {timer_event{1, timer_change::restarted, 200}, "world       timer 1 restarted, every 200 ms",
         R"("kind":"timer","id":1,"state":"restarted","interval":200)"},
        {timer_event{1, timer_change::stopped, 0}, "world       timer 1 stopped",
         R"("kind":"timer","id":1,"state":"stopped")"},
        {breach_event{"a.scenario:3", "sent code 9"}, "BREACH      sent code 9",
         R"("kind":"breach","where":"a.scenario:3","message":"sent code 9")"},
        {unmet_event{"a.scenario:4", "expected nothing"}, "UNMET       a.scenario:4: expected nothing",
         R"("kind":"unmet","where":"a.scenario:4","message":"expected nothing")"},
        {step_event{"a.scenario:5", "pick 1 'Big Sources' 3"}, "step        a.scenario:5 pick 1 'Big Sources' 3",
         R"("kind":"step","where":"a.scenario:5","text":"pick 1 'Big Sources' 3")"},
        {met_event{"a.scenario:6"}, "met         a.scenario:6", R"("kind":"met","where":"a.scenario:6")"},
        {not_run_event{"a.scenario:7", "'pick' not run: no live panel"},
         "NOT RUN     a.scenario:7: 'pick' not run: no live panel",
         R"("kind":"not_run","where":"a.scenario:7","message":"'pick' not run: no live panel")"},
    };
    for (const rendered& each : cases) {
        // Time 1200 and panel 3 are the same for every case. The readable line pads the time to
        // six places, so 1200 has two blanks before it and the 0 further down has five.
        const trace_event event{1200, 3, each.body};
        EXPECT_EQ(readable_line(event), std::string("[  1200 ms] #3  ") + each.readable);
        EXPECT_EQ(json_line(event), std::string(R"({"t":1200,"panel":3,)") + each.json + "}");
    }
    // A line of no panel object: a blank in the readable column, no "panel" in JSON.
    const trace_event routed{0, 0, route_event{12, 64, 3, "SRC 3"}};
    EXPECT_EQ(readable_line(routed), "[     0 ms]     world       router 12: destination 64 <- source 3 \"SRC 3\"");
    EXPECT_EQ(json_line(routed), R"({"t":0,"kind":"router","device":12,"destination":64,"source":3,"label":"SRC 3"})");
    // A scenario's header and its result are lines of their own.
    const trace_event header{0, 0, scenario_event{"a.scenario"}};
    // A scenario's header has neither the time nor the panel column in the readable text; its JSON
    // line keeps the time.
    EXPECT_EQ(readable_line(header), "==== scenario a.scenario");
    EXPECT_EQ(json_line(header), R"({"t":0,"kind":"scenario","file":"a.scenario"})");
    // The numbers are 9 met, 16 in all, 1 step not run and 0 breaches. The warnings are left out
    // here and so are 0: the readable line does not mention them, while the JSON line writes every
    // count, also a 0.
    const trace_event result{900, 0, result_event{"a.scenario", "unmet", 9, 16, 1, 0}};
    EXPECT_EQ(readable_line(result), "==== a.scenario: 9 of 16 expectations met, 1 step not run, 0 contract breaches");
    EXPECT_EQ(json_line(result), R"({"t":900,"kind":"result","file":"a.scenario","status":"unmet","met":9,"total":16,)"
                                 R"("not_run":1,"breaches":0,"warnings":0})");
    const trace_event warned{900, 0, result_event{"a.scenario", "refused", 1, 1, 0, 0, 2}};
    // A count of 1 takes the singular, "1 expectation". Steps not run are dropped from the line
    // when there are none, but breaches are shown at 0 too.
    EXPECT_EQ(readable_line(warned), "==== a.scenario: 1 of 1 expectation met, 0 contract breaches, 2 warnings");
    // A refusal of the world is a record of its own, with the step it came in.
    const trace_event refused{5, 1, refusal_event{"a.scenario:4", "RC refused: router 12 has sources 1 to 16"}};
    // The readable line leaves out the step the refusal came in; only the JSON line below carries
    // it, as "where".
    EXPECT_EQ(readable_line(refused), "[     5 ms] #1  REFUSED     RC refused: router 12 has sources 1 to 16");
    EXPECT_EQ(json_line(refused), R"({"t":5,"panel":1,"kind":"refusal","where":"a.scenario:4",)"
                                  R"("message":"RC refused: router 12 has sources 1 to 16"})");
}

// Any byte of a panel's text survives a JSON line: UTF-8 as it is, every
// other byte (a stray byte, an overlong form, a surrogate, a NUL) as the
// character of that number; the line is valid JSON and reads back.
TEST(TraceText, KeepsEveryByteOfATextInAJsonLine) {
    // The length 21 is needed because of the NUL in the middle. Between the bars stand a valid
    // two-byte character, a byte that UTF-8 never uses, an overlong form, a surrogate, the NUL, a
    // code above U+10FFFF, and a first byte whose second is missing because the text ends.
    const std::string text("\xc3\xa9|\xff|\xe0\x80\x80|\xed\xa0\x80|\0|\xf4\x90\x80\x80|\xc3", 21);
    const auto as_character = [](const char* bytes) {  // each byte as the character of its number, in UTF-8
        std::string out;
        for (const char* at = bytes; *at != '\0'; ++at) {
            // Without the cast, a char that is signed would be negative from 0x80 up, and the
            // shift below would bring in sign bits.
            const auto byte = static_cast<unsigned char>(*at);
            // The two-byte form of UTF-8, right for the values 0x80 to 0xFF that are passed here:
            // 0xFF becomes C3 BF and 0xE0 becomes C3 A0. A byte below 0x80 would come out
            // overlong.
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
        return out;
    };
    // The valid character stays as its two bytes, while each byte of a bad sequence becomes a
    // character of its own. The NUL is added by hand, because as_character stops at one.
    const std::string want = "\xc3\xa9|" + as_character("\xff") + "|" + as_character("\xe0\x80\x80") + "|" +
                             as_character("\xed\xa0\x80") + "|" + std::string(1, '\0') + "|" +
                             as_character("\xf4\x90\x80\x80") + "|" + as_character("\xc3");
    const std::string line = json_line(trace_event{0, 1, record_call{text}});
    // The parser throws on a line that is not valid JSON or not valid UTF-8, so parsing it is a
    // check in itself; the comparison then shows that no byte was lost or merged.
    EXPECT_EQ(nlohmann::json::parse(line).at("text").get<std::string>(), want);
    // json_text does the conversion of the bytes alone, without the escapes of a JSON string: the
    // NUL is still a single byte in its result.
    EXPECT_EQ(json_text(text), want);
}

}  // namespace
