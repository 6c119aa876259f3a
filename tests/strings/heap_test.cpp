// The library's heap use, seen through its test hooks: what allocates, and
// what happens when an allocation fails.
#include "mivo_string.h"
#include "test_allocators.h"
#include "text_contents.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// Exactly inlineCapacity bytes, the longest text that needs no block; firstLong is one byte longer
// and is the shortest that does. Both are std::strings, so the library's counters don't see them.
const std::string inlineMost(mivo_string::inlineCapacity, 'm');
const std::string firstLong(mivo_string::inlineCapacity + 1, 'n');

// Allocations made while `work` runs.
long allocationsOf(const std::function<void()>& work) {
    // Takes the difference of two readings, so blocks made earlier don't matter. std::string
    // temporaries inside `work` stay out of the count: the first test builds some there and still
    // expects 0.
    const long before = mivo_strings_allocation_count();
    work();
    return mivo_strings_allocation_count() - before;
}

TEST(HeapUse, TextsUpTo47BytesNeverAllocate) {
    const long live = mivo_strings_live_blocks();
    const long made = allocationsOf([] {
        mivo_string text(inlineMost.c_str());
        mivo_string copy(text);
        mivo_string moved(std::move(copy));
        copy = text;
        copy = "k=v";
        // 3 bytes of "k=v" plus 44 make 47, so the append fills the object to its last byte.
        copy += std::string(44, 'x').c_str();
        // 1 + 1 + 45 bytes, again 47; the intermediate sums must stay inside their objects too.
        mivo_string joined = mivo_string("a") + "b" + mivo_string(std::string(45, 'c').c_str());
        // INT_MIN, written as a subtraction because 2147483648 doesn't fit an int and so can't
        // simply be negated.
        mivo_string number(-2147483647 - 1, 0, 0, 10);
        mivo_string padded(1, '0', mivo_string::inlineCapacity, 10);
        mivo_string formatted = mivo_string("RC %1 %2 %3").arg(12, 0, 0, 10).arg(mivo_string("3")).arg(64, 0, 0, 10);
        mivo_string name;
        mivo_string value;
        // 6 + 41 = 47 bytes in the temporary, cut into "index" and 41 v's, so neither output needs
        // a block.
        mivo_string(("index=" + std::string(41, 'v')).c_str()).split('=', name, value);
        EXPECT_EQ(text.toInt() + (text == 1) + (text == "m"), 0);
    });
    EXPECT_EQ(made, 0);
    // A block made and freed within the lambda would pass this check, which is why the count above
    // is tested as well.
    EXPECT_EQ(mivo_strings_live_blocks(), live);
}

TEST(HeapUse, LongTextTakesOneBlockAndMovesForFree) {
    const long live = mivo_strings_live_blocks();
    {
        mivo_string text;
        EXPECT_EQ(allocationsOf([&] { text = firstLong.c_str(); }), 1);
        EXPECT_EQ(mivo_strings_live_blocks(), live + 1);
        // A copy gets a block of its own instead of sharing; it's released when the lambda ends,
        // so the live count is back to one.
        EXPECT_EQ(allocationsOf([&] { mivo_string copy(text); }), 1);
        // Moving out and back hands the same block over twice, so nothing is allocated.
        EXPECT_EQ(allocationsOf([&] {
                      mivo_string moved(std::move(text));
                      text = std::move(moved);
                  }),
                  0);
        EXPECT_EQ(allocationsOf([&] { text = inlineMost.c_str(); }), 0);  // the block goes back
        EXPECT_EQ(mivo_strings_live_blocks(), live);
    }
    EXPECT_EQ(mivo_strings_live_blocks(), live);
}

TEST(HeapUse, ListOfShortPiecesTakesOneBlock) {
    const mivo_string text("a,bb,,ccc,dddd");
    // All five pieces, the empty one included, fit inside their objects, so the one block holds
    // the elements. Growing that storage piece by piece would count more.
    EXPECT_EQ(allocationsOf([&] { mivo_stringlist list(text, ','); }), 1);
}

TEST(HeapUse, FailHookFailsTheNthAllocationOnce) {
    const char* big = firstLong.c_str();
    // The hook counts from this call: `first` gets its block, `second` is the 2nd allocation and
    // throws, and `third` succeeds because the hook fires once.
    mivo_strings_fail_allocation(2);
    mivo_string first(big);
    EXPECT_THROW(mivo_string second(big), std::bad_alloc);
    mivo_string third(big);
    EXPECT_EQ(contents(third), firstLong);

    mivo_strings_fail_allocation(1);
    // Zero disarms a pending failure, so the allocation for `fourth` goes through.
    mivo_strings_fail_allocation(0);
    EXPECT_NO_THROW(mivo_string fourth(big));
}

// Objects the failing operations work on, each text long enough to need a block.
struct Objects {
    mivo_string shortText{"k=v"};
    // 101 bytes with 50 on each side of '=', so both halves of a split still need a block.
    mivo_string longText{(std::string(50, 'a') + "=" + std::string(50, 'b')).c_str()};
    mivo_string format{(std::string(30, 'f') + " %1 %2 %1").c_str()};
    // Pieces of 50, 1 and 60 bytes: a list of them needs blocks for its long pieces besides its
    // element storage, which gives several places to fail.
    mivo_string pieces{(std::string(50, 'x') + ",y," + std::string(60, 'z')).c_str()};
    // Built from `pieces`, so it must stay declared after it: members are initialized in
    // declaration order.
    mivo_stringlist list{pieces, ','};
    mivo_stringlist otherList{mivo_string("p,q"), ','};

    std::vector<std::string> snapshot() const {
        std::vector<std::string> all{contents(shortText), contents(longText), contents(format), contents(pieces)};
        // The prefixes keep the two lists apart, so an item that wandered from one to the other
        // would change the snapshot.
        for (const mivo_string& item : list) all.push_back("list:" + contents(item));
        for (const mivo_string& item : otherList) all.push_back("other:" + contents(item));
        return all;
    }
};

// Runs each operation once unharmed to count its allocations, then once per allocation with just
// that one failing. An operation needing three blocks is thus tried with the 1st, 2nd and 3rd
// failing.
TEST(FailedAllocation, EachOneThrowsAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(Objects&)> work;
    };
    const Case cases[] = {
        {"build from text", [](Objects&) { mivo_string made(std::string(80, 'q').c_str()); }},
        {"copy", [](Objects& o) { mivo_string copy(o.longText); }},
        {"integer in a wide field", [](Objects&) { mivo_string number(5, '0', 100, 10); }},
        {"assign text", [](Objects& o) { o.shortText = o.longText; }},
        {"assign char pointer", [](Objects& o) { o.shortText = static_cast<const char*>(o.longText); }},
        {"append to itself", [](Objects& o) { o.longText += o.longText; }},
        {"append char pointer", [](Objects& o) { o.shortText += static_cast<const char*>(o.longText); }},
        {"text plus char pointer", [](Objects& o) { mivo_string joined = o.longText + "tail"; }},
        {"char pointer plus text", [](Objects& o) { mivo_string joined = "head" + o.longText; }},
        {"arg with text", [](Objects& o) { mivo_string done = o.format.arg(o.longText); }},
        {"arg with integer", [](Objects& o) { mivo_string done = o.format.arg(7, '0', 80, 10); }},
        {"split into itself", [](Objects& o) { o.longText.split('=', o.longText, o.shortText); }},
        {"split into others", [](Objects& o) { o.longText.split('=', o.shortText, o.format); }},
        {"split into one object for both",
         [](Objects& o) { mivo_string(("k=" + std::string(60, 'v')).c_str()).split('=', o.pieces, o.pieces); }},
        {"list from text", [](Objects& o) { mivo_stringlist made(o.pieces, ','); }},
        {"list copy", [](Objects& o) { mivo_stringlist copy(o.list); }},
        {"list assign", [](Objects& o) { o.otherList = o.list; }},
        {"list join", [](Objects& o) { mivo_string joined = o.list.toString('\n'); }},
    };
    for (const Case& c : cases) {
        long needed = 0;
        {
            Objects objects;
            // Counted on objects of its own, because a successful run may change them.
            needed = allocationsOf([&] { c.work(objects); });
        }
        // With no allocations the loop below wouldn't run and the case would pass without testing
        // anything.
        ASSERT_GT(needed, 0) << c.name;
        for (long nth = 1; nth <= needed; ++nth) {
            Objects objects;
            const std::vector<std::string> before = objects.snapshot();
            const long live = mivo_strings_live_blocks();
            // Armed only after the objects and the snapshot exist, so their allocations don't use
            // up the count.
            mivo_strings_fail_allocation(nth);
            EXPECT_THROW(c.work(objects), std::bad_alloc) << c.name << ", allocation " << nth;
            // Disarms the hook in case the work didn't reach the nth allocation, so it can't fire
            // in a later round.
            mivo_strings_fail_allocation(0);
            EXPECT_EQ(objects.snapshot(), before) << c.name << ", allocation " << nth;
            // Blocks obtained before the failing one must have been released while the exception
            // unwound.
            EXPECT_EQ(mivo_strings_live_blocks(), live) << c.name << ", allocation " << nth;
        }
    }
}

}  // namespace
