// Tavrin linked into the test itself, so that the module's allocator can be
// made to fail: the export's allocation, and every later allocation of a
// start-up, give the defined outcomes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mivo_allocator.h"
#include "mivo_client_callback.h"
#include "test_allocators.h"
#include "recording_host.h"

namespace {

TEST(TavrinExport, NoMemoryForThePanelGivesNullAndSendsNothing) {
    recording_host host;
    host.answer("SD", std::string("12 0"));
    const long live = mivo_allocator_live_blocks();
    mivo_allocator_fail_at(1);
    EXPECT_EQ(load_mivo_client_script(&host, "layouts"), nullptr);
    mivo_allocator_fail_at(0);
    EXPECT_TRUE(host.commands().empty());
    EXPECT_EQ(mivo_allocator_live_blocks(), live);
}

// The second block of a start-up is the copy of the lookup's reply: without
// it the start-up fails like any other, and is not taken for device 0.
TEST(TavrinExport, ALookupWhoseReplyCannotBeCopiedFailsTheStartUp) {
    recording_host host;
    host.answer("SD", std::string("12 0"));
    const long live = mivo_allocator_live_blocks();
    mivo_allocator_fail_at(2);
    EXPECT_EQ(load_mivo_client_script(&host, "layouts"), nullptr);
    mivo_allocator_fail_at(0);
    EXPECT_EQ(host.commands(), (std::vector<std::string>{"SD 'Ostrel HD-SDI Router'", "AS"}));
    EXPECT_EQ(host.repliesOut(), 0);
    EXPECT_EQ(mivo_allocator_live_blocks(), live);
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

}  // namespace
