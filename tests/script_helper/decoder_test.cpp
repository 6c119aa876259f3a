// The quoted token decoder: the examples as one table, the other quote
// character, and the decoder's own copy.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decodeMIVOString.h"
#include "mivo_allocator.h"
#include "test_allocators.h"

namespace {

struct decode_case {
    std::optional<std::string> text;  // nullopt: a null text
    char quote;
    std::vector<std::string> tokens;
};

std::string words(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += (i > 1 ? " " : "") + std::to_string(i);
    return text;
}

std::vector<std::string> numbers(int count) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) out.push_back(std::to_string(i));
    return out;
}

void expectDecoded(const decode_case& c) {
    SCOPED_TRACE(c.text ? "[" + *c.text + "]" : "null");
    const std::string before = c.text.value_or("");
    const decodeMIVOString decoded(c.text ? c.text->c_str() : nullptr, c.quote);
    ASSERT_EQ(decoded.count, static_cast<std::int32_t>(c.tokens.size()));
    for (int i = 0; i < decoded.count; ++i) EXPECT_EQ(std::string(decoded.tokens[i]), c.tokens[i]) << i;
    for (int i = decoded.count; i < decodeMIVOString::maxTokens; ++i) {
        EXPECT_EQ(decoded.tokens[i], mivo_empty_text) << i;  // the shared empty text itself
    }
    if (decoded.count == 0) {
        EXPECT_EQ(decoded.buffer, nullptr);
    } else {
        EXPECT_EQ(decoded.tokens[0], decoded.buffer);
    }
    EXPECT_EQ(decoded.quote, c.quote);
    EXPECT_EQ(c.text.value_or(""), before);  // the caller's text is only read
}

TEST(decoder, ExamplesWithTheSingleQuote) {
    const std::vector<decode_case> cases = {
        {std::nullopt, '\'', {}},
        {"", '\'', {}},
        {"12 0", '\'', {"12", "0"}},
        {"12 '0'", '\'', {"12", "0"}},
        {"'12' '0'", '\'', {"", "12", "0"}},
        {"'a b' c", '\'', {"", "a b", "c"}},
        {"''", '\'', {"", ""}},
        {"a ''", '\'', {"a", ""}},
        {"   ", '\'', {""}},
        {" a", '\'', {"", "a"}},
        {"a ", '\'', {"a"}},
        {"a  b", '\'', {"a", "b"}},
        {"x'y'z", '\'', {"x", "y", "z"}},
        {"' a'", '\'', {"", " a"}},
        {"'abc", '\'', {"", "abc"}},
        {"'it''s'", '\'', {"", "it", "s"}},
        {words(33), '\'', numbers(32)},
        {words(32), '\'', numbers(32)},
        {words(32) + " 'x y'", '\'', numbers(32)},
        {"12", '\'', {"12"}},
        {"a\tb", '\'', {"a\tb"}},
    };
    for (const decode_case& c : cases) expectDecoded(c);
}

TEST(decoder, AnotherQuoteCharacterLeavesTheApostropheAlone) {
    const std::vector<decode_case> cases = {
        {"\"a b\" it's", '"', {"", "a b", "it's"}},
        {"'12' '0'", '"', {"'12'", "'0'"}},
        {"x\"it's here\"", '"', {"x", "it's here"}},
    };
    for (const decode_case& c : cases) expectDecoded(c);
}

TEST(decoder, OwnsOneCopyAndReleasesIt) {
    const long blocks = mivo_allocator_live_blocks();
    {
        decodeMIVOString decoded("a b c", '\'');
        EXPECT_EQ(mivo_allocator_live_blocks(), blocks + 1);
        decoded.parse("d");  // a second run gives back the first copy
        EXPECT_EQ(mivo_allocator_live_blocks(), blocks + 1);
        EXPECT_EQ(decoded.count, 1);
        EXPECT_EQ(std::string(decoded.tokens[0]), "d");
        EXPECT_EQ(decoded.tokens[1], mivo_empty_text);
        decoded.parse(nullptr);
        EXPECT_EQ(mivo_allocator_live_blocks(), blocks);
    }
    const long made = mivo_allocator_count();
    { decodeMIVOString empty("", '\''); }
    EXPECT_EQ(mivo_allocator_count(), made);
}

// A second run may be given a token of the first: the new copy is taken
// before the old one goes (under AddressSanitizer a read of the old copy
// after its release fails here).
TEST(decoder, ParsesAgainFromItsOwnToken) {
    const long blocks = mivo_allocator_live_blocks();
    {
        decodeMIVOString decoded("12 'a b' c", '\'');
        EXPECT_TRUE(decoded.parse(decoded.tokens[1]));
        EXPECT_EQ(decoded.count, 2);
        EXPECT_EQ(std::string(decoded.tokens[0]), "a");
        EXPECT_EQ(std::string(decoded.tokens[1]), "b");
        EXPECT_EQ(mivo_allocator_live_blocks(), blocks + 1);
    }
    EXPECT_EQ(mivo_allocator_live_blocks(), blocks);
}

// A copy that cannot be had leaves the decoder of a null text and says so.
TEST(decoder, ReportsACopyThatCannotBeHad) {
    const long blocks = mivo_allocator_live_blocks();
    bool copied = true;
    mivo_allocator_fail_at(1);
    decodeMIVOString failed("12 0", '\'', copied);
    mivo_allocator_fail_at(0);
    EXPECT_FALSE(copied);
    EXPECT_EQ(failed.count, 0);
    EXPECT_EQ(failed.buffer, nullptr);
    EXPECT_EQ(failed.tokens[0], mivo_empty_text);
    EXPECT_EQ(mivo_allocator_live_blocks(), blocks);
    for (const char* text : {static_cast<const char*>(nullptr), "", "1"}) {
        decodeMIVOString decoded(text, '\'', copied);
        EXPECT_TRUE(copied) << (text != nullptr ? text : "null");
    }
}

}  // namespace
