// Tavrin linked into the test itself, so that the module's allocator can be
// made to fail and counted: the export's allocation, and every later
// allocation of a start-up, give the defined outcomes, and the events take
// only the blocks their lengths need.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_request.h"
#include "host_records.h"
#include "mivo_allocator.h"
#include "mivo_client_callback.h"
#include "test_allocators.h"
#include "recording_host.h"

namespace {

// The first block of a start-up is the panel itself: without it nothing is
// sent. The second is the copy of the lookup's reply: without it the
// start-up fails like any other, and is not taken for device 0.
TEST(TavrinExport, AStartUpWithoutMemoryGivesNullAndKeepsNothing) {
    const struct {
        long failing;  // the block that cannot be had
        std::vector<std::string> sent;
    } cases[] = {
        {1, {}},
        {2, {"SD 'Ostrel HD-SDI Router'", "AS"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        recording_host host;
        host.answer("SD", std::string("12 0"));
        const long live = mivo_allocator_live_blocks();
        mivo_allocator_fail_at(c.failing);
        EXPECT_EQ(load_mivo_client_script(&host, "layouts"), nullptr);
        mivo_allocator_fail_at(0);
        EXPECT_EQ(host.commands(), c.sent);
        EXPECT_EQ(host.repliesOut(), 0);
        EXPECT_EQ(mivo_allocator_live_blocks(), live);
    }
}

// A failed construction (the string library out of memory part-way) gives
// null, leaks nothing, and whatever was sent ends with the close notice.
// A panel built on the first try that succeeds shows every allocation failed.
TEST(TavrinExport, FailedConstructionGivesNullAndLeaksNothing) {
    for (long nth = 1; nth < 40; ++nth) {
        SCOPED_TRACE(nth);
        recording_host host;
        host.answer("SD", std::string("12 0"));
        const long live = mivo_allocator_live_blocks();
        const long strings = mivo_strings_live_blocks();
        mivo_strings_fail_allocation(nth);
        mivo_client_callback* panel =
            load_mivo_client_script(&host, "a folder name longer than forty-seven bytes of text");
        mivo_strings_fail_allocation(0);
        if (panel == nullptr) {
            if (!host.commands().empty()) {
                EXPECT_EQ(host.commands().back(), "AS");
            }
        } else {
            mivo_destroy(panel);
        }
        EXPECT_EQ(mivo_allocator_live_blocks(), live);
        EXPECT_EQ(mivo_strings_live_blocks(), strings);
        if (panel != nullptr) break;  // every allocation of the start-up has failed once
    }
}

// What Tavrin's events take from the allocators once it runs: a request of
// the dispatcher's room's size none (one past it its copy, given back), and
// a tally, whatever its length, no copy of its text, only the block of a
// command text too long for the writer's own area.
TEST(TavrinEvents, AllocateOnlyWhatTheirLengthsNeed) {
    recording_host host;
    host.answer("SD", std::string("12 0"));
    mivo_client_callback* panel = load_mivo_client_script(&host, "layouts");
    ASSERT_NE(panel, nullptr);
    const std::size_t room = command_request::roomSize;
    struct request_case {
        std::size_t length;
        long blocks;
    };
    for (const request_case c : {request_case{room - 1, 0}, request_case{room, 1}}) {
        SCOPED_TRACE("a request of " + std::to_string(c.length) + " characters");
        const std::string request = "return=" + std::string(c.length - 7, 'a');
        const long made = mivo_allocator_count();
        const long live = mivo_allocator_live_blocks();
        EXPECT_EQ(host_request(*panel, request.c_str()), std::nullopt);
        EXPECT_EQ(mivo_allocator_count() - made, c.blocks);
        EXPECT_EQ(mivo_allocator_live_blocks(), live);
    }
    struct tally_case {
        std::size_t length;
        long blocks;  // of the module's allocator
    };
    for (const tally_case c : {tally_case{60, 0}, tally_case{300, 1}}) {
        SCOPED_TRACE("a tally of " + std::to_string(c.length) + " characters");
        host_router_status status(12, 64, std::string(c.length, 't'));
        const long made = mivo_allocator_count();
        const long strings = mivo_strings_allocation_count();
        host.clearCommands();
        EXPECT_EQ(panel->exchange(status.record(), MIVO_ROUTER_STATUS), nullptr);
        EXPECT_EQ(host.commands().size(), 1u);
        EXPECT_EQ(mivo_allocator_count() - made, c.blocks);
        EXPECT_EQ(mivo_strings_allocation_count(), strings);
    }
    mivo_destroy(panel);
}

}  // namespace
