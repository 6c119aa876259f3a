// The command text parser: every example text against the record it must
// yield, the 32-slot limit, and what happens when the copy cannot be made.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "command_parts.h"
#include "mivo_allocator.h"
#include "test_allocators.h"

namespace {

// "p.1.2...N=v" and "x....y" style texts.
std::string numberedDots(const char* head, int dots, const char* tail) {
    std::string text = head;
    for (int i = 1; i <= dots; ++i) text += "." + std::to_string(i);
    return text + tail;
}

// Both ends are included, so numbered(1, 31) gives 31 texts.
std::vector<std::string> numbered(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
    return out;
}

// One row of the table. An absent field and an empty one are different results: "a" expects value
// nullopt, while "a=" expects value "", an empty piece inside the copy.
struct ParseCase {
    const char* label;
    std::optional<std::string> text;  // nullopt: a null text
    std::optional<std::string> name;  // nullopt: the shared empty text
    std::vector<std::string> subs;
    std::optional<std::string> value;  // nullopt: the shared empty text (no '=' split)
};

std::vector<ParseCase> parseCases() {
    // With 32 dots the last slot takes the rest of the text uncut. Its '=' therefore stays in the
    // piece as "32=v", and the record has no value.
    std::vector<std::string> thirtyTwo = numbered(1, 31);
    thirtyTwo.push_back("32=v");
    std::vector<std::string> thirtyThree = numbered(1, 31);
    thirtyThree.push_back("32.33=v");
    // In "x", 33 dots and "y", the first dot ends the name and the next 31 each end an empty sub.
    // The last slot keeps the remaining ".y".
    std::vector<std::string> emptyThenY(31, "");
    emptyThenY.push_back(".y");
    return {
        {"null", std::nullopt, std::nullopt, {}, std::nullopt},
        {"empty", std::string(""), std::nullopt, {}, std::nullopt},
        {"return=all", std::string("return=all"), std::string("return"), {}, std::string("all")},
        {"no separator", std::string("_events"), std::string("_events"), {}, std::nullopt},
        {"index=3", std::string("index=3"), std::string("index"), {}, std::string("3")},
        {"subs and dotted value", std::string("a.b.c=x.y"), std::string("a"), {"b", "c"}, std::string("x.y")},
        {"one sub", std::string("a.b=c"), std::string("a"), {"b"}, std::string("c")},
        {"leading dot", std::string(".x"), std::string(""), {"x"}, std::nullopt},
        {"leading equals", std::string("=5"), std::string(""), {}, std::string("5")},
        {"two dots in a row", std::string("a..b"), std::string("a"), {"", "b"}, std::nullopt},
        {"single dot", std::string("."), std::string(""), {""}, std::nullopt},
        {"trailing equals", std::string("a="), std::string("a"), {}, std::string("")},
        {"second equals", std::string("a=b=c"), std::string("a"), {}, std::string("b=c")},
        {"spaces kept", std::string(" a = b "), std::string(" a "), {}, std::string(" b ")},
        {"31 dots then value", numberedDots("p", 31, "=v"), std::string("p"), numbered(1, 31), std::string("v")},
        {"32 dots then value", numberedDots("p", 32, "=v"), std::string("p"), thirtyTwo, std::nullopt},
        {"33 dots then value", numberedDots("p", 33, "=v"), std::string("p"), thirtyThree, std::nullopt},
        {"33 bare dots", "x" + std::string(33, '.') + "y", std::string("x"), emptyThenY, std::nullopt},
    };
}

// The upper bound is included because an empty last piece points at the closing NUL: for "a=",
// length 2, the value sits at buffer + 2.
bool pointsInto(const char* piece, const command_parts& parts, std::size_t length) {
    return parts.buffer != nullptr && piece >= parts.buffer && piece <= parts.buffer + length;
}

// A field with no piece is the shared empty text itself; a piece is a text
// inside the record's own copy, even when it is empty.
void expectField(const char* field, const std::optional<std::string>& expected, const command_parts& parts,
                 std::size_t length, const char* what) {
    // Compares addresses, not characters, since an empty piece reads the same as the shared empty
    // text.
    if (!expected) {
        EXPECT_EQ(field, mivo_empty_text) << what;
        return;
    }
    EXPECT_NE(field, mivo_empty_text) << what;
    EXPECT_TRUE(pointsInto(field, parts, length)) << what;
    EXPECT_EQ(std::string(field), *expected) << what;
}

// Each row is parsed in an inner scope, so that the record is destroyed before the live blocks and
// the caller's text are checked.
TEST(CommandParts, ExampleTable) {
    for (const ParseCase& c : parseCases()) {
        SCOPED_TRACE(c.label);
        // The caller's text lives in its own array, so an in-place cut of it would show.
        std::vector<char> callerText;
        // The + 1 takes the closing NUL along, which the parser needs to find the end; the last
        // check of the loop leaves it out again.
        if (c.text) callerText.assign(c.text->c_str(), c.text->c_str() + c.text->size() + 1);
        const char* text = c.text ? callerText.data() : nullptr;
        const std::size_t length = c.text ? c.text->size() : 0;
        const long allocationsBefore = mivo_allocator_count();
        const long liveBefore = mivo_allocator_live_blocks();
        {
            command_parts parts(text);
            // Null and "" both have length 0 and must cost no allocation; any other text costs
            // exactly one.
            const bool copied = length != 0;
            EXPECT_EQ(mivo_allocator_count() - allocationsBefore, copied ? 1 : 0);
            EXPECT_EQ(parts.buffer != nullptr, copied);
            if (copied) {
                EXPECT_NE(parts.buffer, text);
                // The name starts the copy even when it is empty, as in ".x".
                EXPECT_EQ(parts.name, parts.buffer);
            }

            expectField(parts.name, c.name, parts, length, "name");
            expectField(parts.value, c.value, parts, length, "value");
            EXPECT_EQ(parts.hasValue, c.value.has_value());

            // Stops the test on a wrong count, because the loop below uses parts.count to index
            // c.subs and a larger one would read past its end.
            ASSERT_EQ(parts.count, static_cast<std::int32_t>(c.subs.size()));
            // Runs over all slots, not just the filled ones: those from count on must hold the
            // shared empty text.
            for (int i = 0; i < command_parts::maxSubs; ++i) {
                const std::optional<std::string> expected =
                    i < parts.count ? std::optional<std::string>(c.subs[i]) : std::nullopt;
                expectField(parts.subs[i], expected, parts, length, ("subs[" + std::to_string(i) + "]").c_str());
            }
        }
        EXPECT_EQ(mivo_allocator_live_blocks(), liveBefore);
        if (c.text) {
            // Built from a length, not up to the first NUL, so a NUL written over a '.' or '='
            // would make the texts differ.
            EXPECT_EQ(std::string(callerText.data(), callerText.size() - 1), *c.text);
        }
    }
}

// Checks every slot as well as the count, so no pointer into an earlier, released copy can remain
// unnoticed.
void expectNullTextRecord(const command_parts& parts) {
    EXPECT_EQ(parts.buffer, nullptr);
    EXPECT_EQ(parts.name, mivo_empty_text);
    EXPECT_EQ(parts.value, mivo_empty_text);
    EXPECT_EQ(parts.count, 0);
    EXPECT_FALSE(parts.hasValue);
    for (const char* sub : parts.subs) EXPECT_EQ(sub, mivo_empty_text);
}

// Turns failing off after each test, so a failure that was set but not used up cannot hit an
// allocation of a later test.
class CommandPartsAllocation : public ::testing::Test {
protected:
    void TearDown() override { mivo_allocator_fail_at(0); }
};

TEST_F(CommandPartsAllocation, FailedCopyGivesTheRecordOfANullText) {
    const long liveBefore = mivo_allocator_live_blocks();
    {
        mivo_allocator_fail_at(1);
        command_parts parts("a.b.c=x");
        expectNullTextRecord(parts);
        EXPECT_EQ(mivo_allocator_live_blocks(), liveBefore);
    }
    EXPECT_EQ(mivo_allocator_live_blocks(), liveBefore);
}

// One record goes through several parses in turn, and each step starts from the state the step
// before left behind.
TEST_F(CommandPartsAllocation, SecondParseReplacesTheEarlierCopy) {
    const long liveBefore = mivo_allocator_live_blocks();
    {
        command_parts parts("a.b=c");
        parts.parse("x=y");
        // Two parses, yet one live block more than at the start: the copy of "a.b=c" is gone. Its
        // sub "b" must be gone too, hence the check of subs[0] below.
        EXPECT_EQ(mivo_allocator_live_blocks(), liveBefore + 1);
        EXPECT_STREQ(parts.name, "x");
        EXPECT_STREQ(parts.value, "y");
        EXPECT_EQ(parts.count, 0);
        EXPECT_EQ(parts.subs[0], mivo_empty_text);

        // A text inside the record's own copy is read before that copy goes.
        parts.parse(parts.value);
        EXPECT_STREQ(parts.name, "y");
        EXPECT_FALSE(parts.hasValue);
        EXPECT_EQ(mivo_allocator_live_blocks(), liveBefore + 1);

        mivo_allocator_fail_at(1);
        // A failed parse does not keep the earlier record: the copy holding "y" is released and
        // the fields are reset.
        EXPECT_FALSE(parts.parse("p.q=r"));
        expectNullTextRecord(parts);
        EXPECT_EQ(mivo_allocator_live_blocks(), liveBefore);

        // A null text leaves the same record as a failed copy but counts as success, so only the
        // result tells the two apart.
        EXPECT_TRUE(parts.parse(nullptr));
        expectNullTextRecord(parts);
        // Starts as false, so the true expected below must come from the constructor, although ""
        // needs no copy.
        bool copied = false;
        command_parts other("", copied);
        EXPECT_TRUE(copied);
        // Here `copied` is still true from the line above, so the constructor has to write false
        // itself.
        mivo_allocator_fail_at(1);
        command_parts failed("a=b", copied);
        EXPECT_FALSE(copied);
        expectNullTextRecord(failed);
    }
    EXPECT_EQ(mivo_allocator_live_blocks(), liveBefore);
}

}  // namespace
