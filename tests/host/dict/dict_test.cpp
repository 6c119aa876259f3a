// The dictionary's words from a file and from the module's traced compares:
// the file's forms and errors, its lines written back, the rule that makes
// an operand a word, the ring read, and the stop panel (stop_panel.cpp)
// whose name only these find.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "check/drivers/command_dictionary.h"
#include "process/loader.h"
#include "world/session.h"

namespace {

using namespace mivo_host_emu;

using words = std::vector<std::string>;

TEST(DictionaryFileTest, ReadsEachFormOfLine) {
    const struct {
        const char* text;
        words expected;
    } cases[] = {
        {"stop", {"stop"}},
        {"  stop   # the stop request", {"stop"}},
        {"stop\r\ntake=3\r\n", {"stop", "take=3"}},
        {"# a comment\n\n   \n", {}},
        {"\"take 3\"", {"take 3"}},
        {"request=\"stop\"  # named", {"stop"}},
        {"kw@1=\"a\\\"b\"", {"a\"b"}},
        {"\"back\\\\slash\"", {"back\\slash"}},
        {"\"\\x41\\x62c\"", {"Abc"}},
        {"\"\\xc3\\xa9t\\xC3\\xA9\"", {"\xc3\xa9t\xc3\xa9"}},
        {"\"#not a comment\"", {"#not a comment"}},
        {"stop\nstop\n\"stop\"\ngo", {"stop", "go"}},
    };
    for (const auto& each : cases) {
        words got;
        std::string error;
        EXPECT_TRUE(read_dictionary_text(each.text, "w.dict", got, error)) << each.text << ": " << error;
        EXPECT_EQ(got, each.expected) << each.text;
    }
}

TEST(DictionaryFileTest, ABadLineIsAnErrorAtItsLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"\"stop", "w.dict:1: the quote is not closed"},
        {"ok\n\n\"st\\qop\"", "w.dict:3: bad escape \\q (a quoted word takes \\\\, \\\" and \\xNN)"},
        {"\"\\x4\"", "w.dict:1: bad escape \\x"},
        {"\"stop\" take", "w.dict:1: text after the closing quote (one word a line)"},
        {"\"\"", "w.dict:1: an empty word"},
        {"name=\"\"", "w.dict:1: an empty word"},
        {"\"a\\x00b\"", "w.dict:1: a word holds no NUL byte (\\x00)"},
        {"\"a\\x0ab\"", "w.dict:1: a word holds no line break"},
        {"two words", "w.dict:1: one word a line (a word with spaces is written quoted: \"...\")"},
        {"st\"op", "w.dict:1: a word with a quote or a backslash is written quoted: \"...\""},
    };
    for (const auto& each : cases) {
        words got;
        std::string error;
        EXPECT_FALSE(read_dictionary_text(each.text, "w.dict", got, error)) << each.text;
        EXPECT_EQ(error.substr(0, std::strlen(each.error)), each.error) << each.text;
    }
    words got;
    std::string error;
    EXPECT_FALSE(read_dictionary_file(MIVO_TEST_BIN_DIR "/no such.dict", got, error));
    EXPECT_EQ(error, MIVO_TEST_BIN_DIR "/no such.dict: cannot open the file");
}

TEST(DictionaryFileTest, AWordsLineReadsBackAsTheWord) {
    for (const std::string word : {"stop", "a\"b\\c", "\xc3\xa9t\xc3\xa9", "tab\there", "x y", "#x"}) {
        words got;
        std::string error;
        EXPECT_TRUE(read_dictionary_text(dictionary_line(word), "w", got, error)) << error;
        EXPECT_EQ(got, words{word}) << dictionary_line(word);
    }
    EXPECT_EQ(dictionary_line("\x01z\"\\"), "\"\\x01z\\\"\\\\\"");
}

mivo_explore_operand operand(unsigned char kind, const std::string& bytes) {
    mivo_explore_operand made{};
    made.kind = kind;
    made.size = static_cast<unsigned char>(bytes.size());
    std::memcpy(made.bytes, bytes.data(), bytes.size());
    return made;
}

TEST(TracedWordsTest, AnOperandIsAWordWhenItIsPrintableTextWithALetter) {
    const unsigned char integer = mivo_explore_operand::integer, text = mivo_explore_operand::text;
    const struct {
        unsigned char kind;
        std::string bytes;
        const char* word;
    } cases[] = {
        {integer, "stop", "stop"},  // 0x706f7473, its little end first
        {integer, "settings", "settings"},
        {integer, "go", "go"},
        {text, "Studio Router B", "Studio Router B"},
        {text, "index=", "index="},
        {integer, "    ", ""},  // no letter
        {integer, "1234", ""},  // no letter
        {text, "it's", ""},     // a quote
        {text, "x", ""},        // too short
        {text,
         "ab\x01"
         "c",
         ""},  // not printable
        {text, "\xc3\xa9t\xc3\xa9", ""},
    };
    for (const auto& each : cases) EXPECT_EQ(operand_word(operand(each.kind, each.bytes)), each.word) << each.bytes;
}

TEST(TracedWordsTest, TheReaderTakesTheNewOperandsButTheHostsOwnText) {
    static mivo_explore_compare_ring ring{};
    const auto write = [](unsigned char kind, const std::string& bytes) {
        ring.ring[ring.written++ % mivo_explore_compare_ring::ring_size] = operand(kind, bytes);
    };
    write(mivo_explore_operand::text, "before");  // written before the reader was made: not read
    compare_reader reader(&ring);
    write(mivo_explore_operand::text, "take");  // the host's own text, compared with the module's
    write(mivo_explore_operand::text, "stop");
    write(mivo_explore_operand::integer, "take");  // a constant is the module's, whatever the host gave
    write(mivo_explore_operand::integer, "stop");
    reader.read({"take=3"});
    EXPECT_EQ(reader.words(), (words{"stop", "take"}));
    reader.read({});  // nothing new
    EXPECT_EQ(reader.words(), (words{"stop", "take"}));
    // More than the ring holds: the oldest are lost.
    write(mivo_explore_operand::text, "lost");
    for (unsigned i = 0; i < mivo_explore_compare_ring::ring_size; ++i) write(mivo_explore_operand::text, "kept");
    reader.read({});
    EXPECT_EQ(reader.words(), (words{"stop", "take", "kept"}));
}

const char* const plain_path = MIVO_TEST_BIN_DIR "/dict_stop_plain" MIVO_TEST_MODULE_SUFFIX;
const char* const explore_path = MIVO_TEST_BIN_DIR "/dict_stop_explore" MIVO_TEST_MODULE_SUFFIX;

// The fault is real: the shipped build's literals lack the name, and it traces nothing.
TEST(TracedWordsTest, ThePlainStopPanelHidesItsName) {
    const words literals = module_words(plain_path);
    EXPECT_FALSE(literals.empty());
    EXPECT_EQ(std::find(literals.begin(), literals.end(), "stop"), literals.end());
    loaded_module module;
    std::string error;
    ASSERT_TRUE(load_module(plain_path, module, error)) << error;
    EXPECT_EQ(module.compares, nullptr);
}

// Built for exploration, the module's compare of a request's name with "stop"
// reaches the ring: a request of another four letters shows the word.
TEST(TracedWordsTest, TheExploreStopPanelTracesItsName) {
    loaded_module module;
    std::string error;
    ASSERT_TRUE(load_module(explore_path, module, error)) << error;
#if defined(_WIN32)
    EXPECT_EQ(module.compares, nullptr) << "on Windows EXPLORE changes nothing";
#else
    ASSERT_NE(module.compares, nullptr);
    trace quiet{trace_format::none, nullptr};
    session host(module, world_setup{}, MIVO_TEST_BIN_DIR, quiet, nullptr);
    const panel_id who = host.create("");
    ASSERT_TRUE(host.alive(who));
    compare_reader reader(module.compares());
    host.request(who, "halt");
    reader.read({"halt"});
    EXPECT_EQ(reader.words(), words{"stop"});
    host.destroy_all();
#endif
}

}  // namespace
