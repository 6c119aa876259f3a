// The explorer's pieces: the shape of a sent text, what counts as a new
// behaviour, tapes (their text, the choices read from them, mutations), and
// the corpus folder (kept runs written whole and read back, the user's
// scenarios read as leads).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "check/cases/behaviour.h"
#include "check/child/case_result.h"
#include "check/drivers/choices.h"
#include "check/explore/corpus_folder.h"
#include "formats/text_file.h"

namespace mivo_host_emu {
namespace {

// Each field becomes one letter: n for a number, also a negative one such as -500, q for a quoted
// text whatever is inside it, w for a bare word such as ADD. A text that does not split, because
// of a doubled space, an open quote or no word at all, gets the one shape "?".
TEST(TextShape, WordAndFieldKinds) {
    const struct {
        const char* text;
        const char* shape;
    } cases[] = {
        {"RC 7 6 13 ',' 0", "RC n n n q n"},
        {"TP 'text=Cam 6' '1' 'Tally'", "TP q q q"},
        {"ET 1 -500", "ET n n"},
        {"RR 7 10 21 ADD", "RR n n n w"},
        {"AS", "AS"},
        {"RC  7", "?"},
        {"TP 'open", "?"},
        {"", "?"},
    };
    for (const auto& c : cases) EXPECT_EQ(text_shape(c.text), c.shape) << c.text;
}

// Time 0, panel 1, code 0, so only the text can make one sent event differ from another.
trace_event sent(const char* text) { return trace_event{0, 1, send_event{0, text}}; }
trace_event state(const char* value) { return trace_event{0, 1, state_event{"1", "Tally", "text", value}}; }

TEST(Behaviour, NewOnlyWhatNoEventShowedBefore) {
    behaviour_signature signature;
    signature.take(sent("RC 7 6 13 ',' 0"));
    signature.take(sent("RC 7 1 10 ',' 0"));  // the same shape
    signature.take(state("Cam 6"));
    signature.take(state("Cam 6"));
    // One for the shape "RC n n n q n", which both commands share, and one for the state "Cam 6",
    // which came twice.
    EXPECT_EQ(signature.behaviours().size(), 2u);
    signature.take(state("Cam 7"));  // a new control state
    signature.take(trace_event{0, 1, breach_event{"", "unknown command word ZZ in \"ZZ 1\""}});
    // Only the part quoted in the message differs, so this adds nothing to the breach before it.
    signature.take(trace_event{0, 1, breach_event{"", "unknown command word ZZ in \"ZZ 2\""}});  // the same kind
    signature.take(trace_event{0, 1, answer_event{nullptr}});
    signature.take(trace_event{0, 1, answer_event{"armed"}});
    // The two from before, then "Cam 7", the breach, the null answer and the text answer: a null
    // answer counts apart from one with text.
    EXPECT_EQ(signature.behaviours().size(), 6u);
}

TEST(Behaviour, BranchesCountedInPowersOfTwo) {
    // Each entry is the hit count of one branch. The six entries that are not 0 are the six
    // branches expected below.
    unsigned char table[8] = {0, 1, 2, 4, 5, 8, 0, 255};
    behaviour_signature signature;
    // Set before the counters are added, since every behaviour found from here on is expected to
    // carry event 3.
    signature.at_event(3);
    signature.add_counters(table, sizeof table);
    EXPECT_EQ(signature.branches(), 6u);
    const std::size_t first = signature.behaviours().size();
    unsigned char same_classes[8] = {0, 1, 2, 7, 6, 15, 0, 128};  // 4-7, 8-15 and 128-255 stay in their class
    signature.add_counters(same_classes, sizeof same_classes);
    EXPECT_EQ(signature.behaviours().size(), first);
    // Entry 2 goes from a count of 2 to 3, which is a class of its own, and entry 6 is hit for the
    // first time. Entries back at 0 take nothing away.
    unsigned char other[8] = {0, 0, 3, 0, 0, 0, 1, 0};  // a new count class and a new branch
    signature.add_counters(other, sizeof other);
    EXPECT_EQ(signature.behaviours().size(), first + 2);
    // Only entry 6 is a new branch; entry 2 was already counted, so its new class adds a behaviour
    // but no branch.
    EXPECT_EQ(signature.branches(), 7u);
    std::vector<std::uint64_t> behaviours;
    std::vector<std::size_t> events;
    // The text holds two lists side by side, so both must come back with the same length and
    // order.
    read_behaviours(behaviours_text(signature.behaviours(), signature.events()), behaviours, events);
    EXPECT_EQ(behaviours, signature.behaviours());
    EXPECT_EQ(events, std::vector<std::size_t>(behaviours.size(), 3));
}

TEST(Tape, TextRoundTripAndBadText) {
    tape_mutator mutator(3);
    const choice_tape tape = mutator.fresh_tape(5);
    choice_tape back;
    ASSERT_TRUE(read_tape_text(tape_text(tape), back));
    EXPECT_EQ(back, tape);
    // A row is exactly eight hexadecimal words of 32 bits: these have too few, too many, a
    // character that is no digit, and 100000000, which is one more than 32 bits hold.
    for (const char* bad : {"1 2 3\n", "1 2 3 4 5 6 7 8 9\n", "1 2 3 4 5 6 7 x\n", "100000000 0 0 0 0 0 0 0\n"})
        EXPECT_FALSE(read_tape_text(bad, back)) << bad;
}

// The choices of each event, `draws` an event, until the tape ends.
std::vector<std::vector<int>> drawn(const choice_tape& tape, int draws) {
    tape_choices choices(tape);
    std::vector<std::vector<int>> events;
    // Every begin_event moves on to the next row, so the result has one list of choices for each
    // row of the tape.
    while (!choices.exhausted()) {
        choices.begin_event();
        events.emplace_back();
        for (int i = 0; i < draws; ++i) events.back().push_back(choices.below(1000));
    }
    return events;
}

TEST(Tape, AnEventKeepsItsChoicesWhereverItMoves) {
    tape_mutator mutator(5);
    choice_tape tape = mutator.fresh_tape(3);
    // A row holds eight words, so the last four of twelve draws must be derived from that same
    // row. If they ran on into the next row, the insertion below would change them.
    const auto before = drawn(tape, 12);  // past a row's end too
    ASSERT_EQ(before.size(), 3u);
    tape.insert(tape.begin(), mutator.fresh_row());
    const auto after = drawn(tape, 12);
    ASSERT_EQ(after.size(), 4u);
    // The new row comes first and is skipped; the three old ones must draw as they did one place
    // earlier.
    EXPECT_EQ(std::vector<std::vector<int>>(after.begin() + 1, after.end()), before);
}

TEST(Tape, MutationsStayWithinBoundsAndRepeatForASeed) {
    tape_mutator one(9), two(9);
    choice_tape a = one.fresh_tape(4), b = two.fresh_tape(4);
    for (int round = 0; round < 500; ++round) {
        // Each mutator works on its own last tape, so the two stay equal only if a mutation
        // depends on nothing but the seed and the tapes given. A single difference would carry on
        // through the later rounds.
        a = one.mutate(a, a, 16);
        b = two.mutate(b, b, 16);
        ASSERT_FALSE(a.empty());
        ASSERT_LE(a.size(), 16u);
    }
    EXPECT_EQ(a, b);
}

// A folder of its own under the test's temporary folder, emptied first.
std::string fresh_folder(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("mivo_corpus_test_" + name);
    // The name is the same in each run of the test, and files left by an earlier run would show up
    // as entries.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.generic_string();
}

TEST(CorpusFolder, AKeptRunReadsBackAsItWasAndOthersSeeIt) {
    const std::string dir = fresh_folder("kept");
    const explore_input run{{"pick 1 Sources 6", "press 1 Take 'take it'"},
                            {event_row{1, 2, 3, 4, 5, 6, 7, 0xffffffffu}}};
    // Two objects on one folder stand for two explorers sharing it; the second only looks for what
    // the first has kept.
    corpus_folder mine(dir), theirs(dir);
    std::string error;
    ASSERT_TRUE(mine.open(error)) << error;
    EXPECT_TRUE(theirs.news().empty());
    // Kept as a failure with the steps that were performed, which differ from the run's own lead.
    // The entry read back below must hold these steps and no tape.
    const std::string failure = mine.keep(corpus_file_text(run, {"pick 1 Sources 6", "wait 20"}, "m.so"), true, error);
    const std::string kept = mine.keep(corpus_file_text(run, {}, "m.so"), false, error);
    ASSERT_FALSE(failure.empty()) << error;
    ASSERT_FALSE(kept.empty()) << error;
    EXPECT_NE(failure, kept);
    std::filesystem::create_directories(dir + "/sub.scenario");  // a folder by the name of one: passed over
    std::ofstream(dir + "/.half.scenario") << "start\n";         // hidden (being written): passed over
    EXPECT_TRUE(mine.news().empty());                            // its own files
    const std::vector<corpus_entry> found = theirs.news();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found[0].failure);  // the failure first, read by the steps that failed, not by its choices
    EXPECT_EQ(found[0].path, failure);
    EXPECT_EQ(found[0].input.lead, (std::vector<std::string>{"pick 1 Sources 6", "wait 20"}));
    EXPECT_TRUE(found[0].input.tape.empty());
    EXPECT_EQ(found[1].input.lead, run.lead);
    EXPECT_EQ(found[1].input.tape, run.tape);
    EXPECT_TRUE(theirs.news().empty());  // each once
    // What play reads: the steps performed after `start`.
    std::ifstream in(failure);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The performed steps follow `start` directly and a comment line follows them, so a scenario
    // reader sees nothing else as a step.
    EXPECT_NE(text.find("\nstart\npick 1 Sources 6\nwait 20\n#"), std::string::npos) << text;
}

TEST(CorpusFolder, AUsersScenarioIsALeadOfTheFirstPanelsEvents) {
    const std::string dir = fresh_folder("scenarios");
    // The `sent` line is an expectation and not an event, so it is left out of the lead. The lead
    // ends at `unload`, so the press after it is left out too.
    std::ofstream(dir + "/b.scenario") << "start\npick 1 Sources 6\nsent RC 7 6 13 '' 0\nwait 20\nrequest\n"
                                          "unload\npress 1 Take take\n";
    std::ofstream(dir + "/a.scenario") << "start\n";
    std::ofstream(dir + "/notes.txt") << "not a scenario\n";
    std::vector<corpus_entry> entries;
    std::string error;
    ASSERT_TRUE(read_scenario_folder(dir, entries, error)) << error;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].input.lead.empty());  // a.scenario, in the order of the names
    EXPECT_EQ(entries[1].input.lead, (std::vector<std::string>{"pick 1 Sources 6", "wait 20", "request"}));
    EXPECT_TRUE(entries[1].input.tape.empty());
    std::ofstream(dir + "/c.scenario") << "start\npick 1 Sources\n";
    EXPECT_FALSE(read_scenario_folder(dir, entries, error));
    EXPECT_NE(error.find("c.scenario:2: "), std::string::npos) << error;
    EXPECT_FALSE(read_scenario_folder(dir + "/none", entries, error));
    EXPECT_NE(error.find("no such folder"), std::string::npos) << error;
}

}  // namespace
}  // namespace mivo_host_emu
