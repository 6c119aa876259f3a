// The block of steps a scenario repeats at its end, which play --leaks
// measures across: its length, its repeats, and the lines the heap is read at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "play/leak_meter.h"

namespace mivo_host_emu {
namespace {

// `lines` repeated `times` after `head`, written as a scenario; returns its path.
std::string scenario_of(const std::string& name, const std::string& head, const std::string& lines, int times,
                        const std::string& tail = std::string()) {
    const std::string path = (std::filesystem::temp_directory_path() / ("leak_meter_" + name + ".scenario")).string();
    std::ofstream out(path, std::ios::binary);
    out << head;
    for (int i = 0; i < times; ++i) out << lines;
    out << tail;
    return path;
}

TEST(RepeatedTail, TheShortestBlockOverTheLongestStretch) {
    const struct {
        const char* name;
        std::string head, lines;
        int times;
        std::string tail;
        std::size_t block, repeats;
        int first_line, measured_from_line, halfway_line;
        const char* what;
    } cases[] = {
        // 25 repeats of one step: a warm-up of 6, then halves of 9 and 10.
        {"one", "start\n", "request status\n", 25, "", 1, 25, 2, 8, 17, "`request status`"},
        // Three steps a block; a comment and a blank line are no steps.
        {"three", "# a comment\nstart\n\n", "press 1 Go go\nwait 20\nrequest status\n", 20, "", 3, 20, 4, 19, 40,
         "the 3 steps from line 4"},
        // A block ending the file in its middle starts one step later.
        {"shifted", "start\nvalue 1\n", "value 2\nvalue 3\n", 30, "value 2\n", 2, 30, 4, 18, 40,
         "the 2 steps from line 4"},
        // A block of one step repeated is also one of two: the shorter is taken.
        {"shortest", "start\n", "tick 1\ntick 1\n", 20, "", 1, 40, 2, 12, 27, "`tick 1`"},
    };
    for (const auto& c : cases) {
        repeated_tail tail;
        input_error error;
        ASSERT_TRUE(find_repeated_tail(scenario_of(c.name, c.head, c.lines, c.times, c.tail), tail, error)) << c.name;
        EXPECT_EQ(tail.block, c.block) << c.name;
        EXPECT_EQ(tail.repeats, c.repeats) << c.name;
        EXPECT_EQ(tail.first_line, c.first_line) << c.name;
        EXPECT_EQ(tail.measured_from_line, c.measured_from_line) << c.name;
        EXPECT_EQ(tail.halfway_line, c.halfway_line) << c.name;
        EXPECT_EQ(tail.what(), c.what) << c.name;
    }
}

TEST(RepeatedTail, TooFewRepeatsOrNoneAtTheEnd) {
    repeated_tail tail;
    input_error error;
    ASSERT_TRUE(find_repeated_tail(scenario_of("few", "start\n", "request status\n", 19), tail, error));
    EXPECT_EQ(tail.block, 0u);
    // Repeats before other steps at the end are no tail.
    ASSERT_TRUE(
        find_repeated_tail(scenario_of("early", "start\n", "request status\n", 40, "unload\nstart\n"), tail, error));
    EXPECT_EQ(tail.block, 0u);
    EXPECT_FALSE(find_repeated_tail("/no/such/dir/x.scenario", tail, error));
    EXPECT_FALSE(error.message.empty());
}

TEST(BytesText, WholeAndTenths) {
    EXPECT_EQ(bytes_text(48), "48 bytes");
    EXPECT_EQ(bytes_text(32.26), "32.3 bytes");
    EXPECT_EQ(bytes_text(1), "1 byte");
}

}  // namespace
}  // namespace mivo_host_emu
