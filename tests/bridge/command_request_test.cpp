// The dispatcher's parsed request: the same record the parser makes of the
// text, its copy in the record's own room up to the room's size and in one
// block beyond it, and a failed block that fails the request.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "command_parts.h"
#include "command_request.h"
#include "test_allocators.h"

namespace {

constexpr std::size_t room = command_request::roomSize;

// A text of `length` characters with a name, sub-parts and a value.
std::string textOfLength(std::size_t length) {
    std::string text = "a.b.c=";
    text.resize(length, 'v');
    return text;
}

// Each field of `got` is what it is in `wanted`: unset in both, or a piece at
// the same place in each copy.
void expectSameRecord(const command_parts& got, const command_parts& wanted) {
    const auto place = [](const char* field, const command_parts& parts) -> std::optional<std::ptrdiff_t> {
        if (field == mivo_empty_text) return std::nullopt;
        return field - parts.buffer;
    };
    EXPECT_EQ(got.buffer == nullptr, wanted.buffer == nullptr);
    EXPECT_EQ(place(got.name, got), place(wanted.name, wanted));
    EXPECT_EQ(place(got.value, got), place(wanted.value, wanted));
    EXPECT_EQ(got.count, wanted.count);
    EXPECT_EQ(got.hasValue, wanted.hasValue);
    for (int i = 0; i < command_parts::maxSubs; ++i) EXPECT_EQ(place(got.subs[i], got), place(wanted.subs[i], wanted));
    if (got.buffer != nullptr && wanted.buffer != nullptr) {
        EXPECT_EQ(std::string(got.name), std::string(wanted.name));
        EXPECT_EQ(std::string(got.value), std::string(wanted.value));
    }
}

// The lengths run through each width of the copy into the room.
TEST(CommandRequest, TextsUpToTheRoomTakeNoBlockAndLongerOnesOne) {
    struct Case {
        const char* what;
        std::optional<std::string> text;
        long blocks;  // allocations the request makes
    };
    const std::vector<Case> cases = {
        {"null", std::nullopt, 0},
        {"empty", std::string(), 0},
        {"return=all", std::string("return=all"), 0},
        {"one character", std::string("x"), 0},
        {"five characters", std::string("a.b=c"), 0},
        {"fifteen characters", std::string("a.b.c.d.e.f.g=h"), 0},
        {"33 dots", "x" + std::string(33, '.') + "y", 0},
        {"the room's size", textOfLength(room - 1), 0},
        {"one past the room", textOfLength(room), 1},
        {"long", textOfLength(300), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = c.text.value_or("");
        const char* text = c.text ? c.text->c_str() : nullptr;
        const long live = mivo_allocator_live_blocks();
        {
            const long made = mivo_allocator_count();
            const command_request request(text);
            EXPECT_EQ(mivo_allocator_count() - made, c.blocks);
            EXPECT_TRUE(request.copied());
            if (!before.empty()) {
                EXPECT_NE(request.parts().buffer, text);
            }
            const command_parts wanted(text);
            expectSameRecord(request.parts(), wanted);
        }
        EXPECT_EQ(mivo_allocator_live_blocks(), live);
        EXPECT_EQ(c.text.value_or(""), before);  // the caller's text is only read
    }
}

TEST(CommandRequest, AFailedBlockFailsOnlyATextBeyondTheRoom) {
    const long live = mivo_allocator_live_blocks();
    {
        mivo_allocator_fail_at(1);
        const std::string fits = textOfLength(room - 1);
        const command_request short_request(fits.c_str());
        EXPECT_TRUE(short_request.copied());  // no block was asked for
        EXPECT_STREQ(short_request.parts().value, fits.c_str() + 6);

        const std::string past = textOfLength(room);
        const command_request failed(past.c_str());  // the failure armed above falls here
        mivo_allocator_fail_at(0);
        EXPECT_FALSE(failed.copied());
        const command_parts none(nullptr);
        expectSameRecord(failed.parts(), none);
    }
    EXPECT_EQ(mivo_allocator_live_blocks(), live);
}

}  // namespace
