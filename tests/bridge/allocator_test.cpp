// The module's allocator and its test hooks, which every other allocation
// test relies on.
#include <gtest/gtest.h>

#include "mivo_allocator.h"
#include "test_allocators.h"

namespace {

// Both counters are compared with readings taken at the start, so blocks counted earlier don't
// matter.
TEST(Allocator, FailsTheNthAllocationOnceAndCountsOnlyWhatWasGiven) {
    const long countBefore = mivo_allocator_count();
    const long liveBefore = mivo_allocator_live_blocks();

    // Calls 1 and 2 succeed, call 3 gets null, and call 4 succeeds because the failure is used up.
    mivo_allocator_fail_at(3);
    void* first = mivo_allocate(8);
    void* second = mivo_allocate(0);  // a size of 0 still gives a block
    void* failed = mivo_allocate(8);
    void* after = mivo_allocate(8);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(failed, nullptr);
    EXPECT_NE(after, nullptr);
    // Four calls less the refused one give 3.
    EXPECT_EQ(mivo_allocator_count() - countBefore, 3);
    EXPECT_EQ(mivo_allocator_live_blocks() - liveBefore, 3);

    mivo_release(first);
    mivo_release(second);
    mivo_release(nullptr);
    // 3 live less 2 released leaves 1; releasing null must not lower the count.
    EXPECT_EQ(mivo_allocator_live_blocks() - liveBefore, 1);
    mivo_release(after);
    EXPECT_EQ(mivo_allocator_live_blocks(), liveBefore);
}

TEST(Allocator, FailingCanBeTurnedOff) {
    mivo_allocator_fail_at(1);
    // Cancels the failure set just above, which would otherwise hit the next call.
    mivo_allocator_fail_at(0);
    void* block = mivo_allocate(4);
    EXPECT_NE(block, nullptr);
    mivo_release(block);
}

}  // namespace
