// The scenario writer against the scenario reader: what it writes reads
// back as the same steps and words, waits fall where time passed, and a text
// the format cannot hold becomes a comment rather than a wrong line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "formats/scenario_writer.h"
#include "formats/scenario_file.h"

namespace mivo_host_emu {
namespace {

// Reads `text` as a scenario file would be read.
scenario read_back(const std::string& text) {
    const std::string path = testing::TempDir() + "writer_test.scenario";
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before the reader opens it. Binary mode keeps line ends as the writer
    // made them on every platform.
    std::ofstream(path, std::ios::binary) << text;
    scenario script;
    input_error error;
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this function
    // returns a scenario. After a failed read the callers still get `script`, so they check the
    // number of steps themselves.
    EXPECT_TRUE(read_scenario(path, script, error)) << error.message << "\n" << text;
    std::remove(path.c_str());
    return script;
}

TEST(scenario_writer, every_word_reads_back_as_written) {
    // Covers the empty word, blanks and a tab, each kind of quote alone, and # both at the start
    // and inside a word. No word here mixes ' with ", which the format cannot hold.
    const std::string words[] = {"plain",     "SRC 3", "",   "Cam's 3", "say \"hi\"",       "#not a comment",
                                 "tab\there", "a'b",   "\"", "'",       " lead and trail ", "x#y"};
    scenario_writer writer;
    for (const std::string& word : words) writer.status(12, 64, word);
    const scenario script = read_back(writer.text());
    // Fatal, because the loop uses the step's index to look up `words`: step i must come from word
    // i.
    ASSERT_EQ(script.steps.size(), std::size(words));
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
        EXPECT_EQ(script.steps[i].word, step_word::status);
        ASSERT_EQ(script.steps[i].args.size(), 3u) << words[i];
        EXPECT_EQ(script.steps[i].args[2], words[i]);
    }
}

TEST(scenario_writer, a_session_reads_back_step_by_step_with_its_waits) {
    panel_layout panel;
    panel.id = "1";
    control tally;
    tally.id = "Mon_TALLY";
    tally.set("text", "Cam`s 3");
    panel.controls.push_back(tally);

    scenario_writer writer;
    // The line break inside the comment must give a second # line; otherwise "over two lines"
    // would be read as a step.
    writer.comment("recorded\nover two lines");
    writer.start("/some dir");
    writer.sent("SD 'Ostrel HD-SDI Router'");
    // Times are absolute, while a wait holds the difference from the latest time so far: 120 gives
    // wait 120, 100 gives none, and 320 gives 320 - 120 = 200. Had 100 moved the clock back, the
    // last wait would be 220.
    writer.at(120);
    writer.pick("1", "Sources", 3);
    writer.sent("RC 12 3 64 ',' 0");
    writer.at(100);  // earlier than the last: no wait
    writer.at(320);
    writer.sent("ET 1");
    writer.press("1", "Go", "go=1");
    writer.route(12, 9, 64);
    // Null stands for no text and reads back as the bare word; a pointer to a text adds that text
    // after it.
    writer.request(nullptr);
    writer.answer(nullptr);
    const std::string asked = "volume.up";
    writer.request(&asked);
    writer.answer(&asked);
    writer.unload();
    writer.controls({panel});
    writer.routed(12, 9, 64);
    writer.timer(1, false);

    const std::string text = writer.text();
    // Comments give no steps, so they are checked in the raw text: 11 + 17 characters for the two
    // comment lines and 6 for "start " make 34.
    EXPECT_EQ(text.substr(0, 34), "# recorded\n# over two lines\nstart ");
    const scenario script = read_back(text);
    std::vector<std::string> seen;
    // Flattens each step to one string, such as "pick|1|Sources|3", so that a single comparison
    // covers words, arguments, order and count.
    for (const scenario_step& step : script.steps) {
        std::string line = step_word_name(step.word);
        for (const std::string& arg : step.args) line += "|" + arg;
        if (!step.rest.empty()) line += "|" + step.rest;
        seen.push_back(line);
    }
    const std::vector<std::string> expected = {"start|/some dir",
                                               "sent|SD 'Ostrel HD-SDI Router'",
                                               "wait|120",
                                               "pick|1|Sources|3",
                                               "sent|RC 12 3 64 ',' 0",
                                               "wait|200",
                                               "sent|ET 1",
                                               "press|1|Go|go=1",
                                               "route|12|9|64",
                                               "request",
                                               "answer",
                                               "request|volume.up",
                                               "answer|volume.up",
                                               "unload",
                                               "control|1|Mon_TALLY|text|Cam`s 3",
                                               "routed|12|9|64",
                                               "timer|1|stopped"};
    EXPECT_EQ(seen, expected);
}

TEST(scenario_writer, a_text_the_format_cannot_hold_is_a_comment) {
    struct bad_text {
        const char* what;
        std::string text;
    };
    const bad_text cases[] = {{"both quotes", "it's \"x\""}, {"line break", "a\nb"}, {"carriage return", "a\rb"}};
    for (const bad_text& c : cases) {
        scenario_writer writer;
        writer.status(12, 64, c.text);
        writer.request(&c.text);
        writer.sent("RC 12 3 64 ',' 0\nET 1");  // a "sent" line takes any text but a line break, and not none
        writer.sent("");
        // The one writable call, placed last to show that the rejected texts before it do not
        // spoil the line that follows.
        writer.pick("1", "Sources", 2);
        EXPECT_FALSE(scenario_writer::writable_word(c.text)) << c.what;
        const scenario script = read_back(writer.text());
        // Exactly one step means that the status, the request and both sent calls left none.
        ASSERT_EQ(script.steps.size(), 1u) << c.what << "\n" << writer.text();
        EXPECT_EQ(script.steps[0].word, step_word::pick);
    }
}

}  // namespace
}  // namespace mivo_host_emu
