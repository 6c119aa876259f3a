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

}  // namespace
