// Text safety: every way the host writes a text it did not write itself, each
// against the bytes that break a message, a JSON document or an XML document:
// control characters, quotes, the backslash, bytes that are not UTF-8, and the
// characters XML cannot hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/json.h"
#include "formats/text_safety.h"

namespace mivo_host_emu {
namespace {

TEST(EchoedInput, ShowsOtherBytesAsHexAndCutsAtEightyCharacters) {
    const std::string eighty(80, 'x');
    const struct {
        std::string input;
        std::string shown;
    } cases[] = {
        {"plain words", "plain words"},
        {std::string("a\0b\x01\x7f\xff\n", 7), "a\\x00b\\x01\\x7F\\xFF\\x0A"},
        {eighty, eighty},                          // exactly the limit: whole
        {eighty + "y", eighty + "...(81 bytes)"},  // one over: cut, with the whole length
        {std::string(78, 'x') + "\x01", std::string(78, 'x') + "...(79 bytes)"},  // an escape is not split
        {std::string(200000, 'z'), std::string(80, 'z') + "...(200000 bytes)"},
    };
    for (const auto& c : cases) EXPECT_EQ(echoed(c.input), c.shown) << c.input;
}

// What the readable trace and the messages show whole: escapes by name where
// there is one, \u00XX for the rest; UTF-8 kept.
TEST(QuotedText, EscapesWhatWouldBreakAJsonLine) {
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"a\"b\\c\n\t\r\x01", "a\\\"b\\\\c\\n\\t\\r\\u0001"},
        {"del \x7f", "del \\u007f"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},  // UTF-8 passes through
        {"\xff\xc3", "\\u00ff\\u00c3"},              // other bytes do not
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_escaped(c.text), c.escaped) << c.text;
        EXPECT_EQ(quoted(c.text), "\"" + c.escaped + "\"") << c.text;
    }
    EXPECT_EQ(quoted(static_cast<const char*>(nullptr)), "null");
}

std::string library_text(const std::string& text) {
    return json(json_text(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string written(const std::string& text) {
    json_buffer out;
    out.put_string(text);
    return out.take();
}

TEST(JsonText, EveryByteAndSequenceIsWrittenAsTheLibraryWritesIt) {
    std::vector<std::string> texts = {"",
                                      "plain words",
                                      "quote \" backslash \\ slash /",
                                      "\b\f\n\r\t\x01\x1f\x7f",
                                      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9b",
                                      "\xff\xfe lone bytes \x80",
                                      "\xed\xa0\x80 a surrogate, \xf4\x90\x80\x80 past the last, \xc0\xaf overlong",
                                      "cut short \xe2\x82"};
    for (int byte = 0; byte < 256; ++byte) texts.push_back("<" + std::string(1, static_cast<char>(byte)) + ">");
    for (const std::string& text : texts) {
        EXPECT_EQ(written(text), library_text(text)) << text;
        EXPECT_TRUE(is_utf8(json_text(text))) << text;
    }
}

TEST(JsonText, NumbersAndPiecesGoInOrderPastTheFirstBuffer) {
    json_buffer out;
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        out.put_number(i % 2 ? -9223372036854775807LL - 1 : i);
        out.put(',');
        expected += (i % 2 ? "-9223372036854775808" : std::to_string(i)) + ",";
    }
    EXPECT_EQ(out.take(), expected);
}

// Any bytes a module writes leave XML that a parser reads: markup as
// references, bytes that are no UTF-8 as the character of their number,
// what XML cannot hold as \xNN text; attributes keep their line ends.
TEST(XmlText, EscapesWhatXmlCannotHold) {
    struct row {
        const char* what;
        std::string text;
        bool attribute;
        std::string xml;
    };
    const row rows[] = {
        {"markup", "<a & 'b'>\"]]>", false, "&lt;a &amp; &apos;b&apos;&gt;&quot;]]&gt;"},
        {"control characters", std::string("a\x01\x1b[2J\x7f", 7), false, "a\\x01\\x1B[2J\\x7F"},
        {"line ends in text", "a\tb\nc\r", false, "a\tb\nc\r"},
        {"line ends in an attribute", "a\tb\nc\r", true, "a&#9;b&#10;c&#13;"},
        {"bytes that are no UTF-8", "\xff\xfe\xc3", false, "\xc3\xbf\xc3\xbe\xc3\x83"},
        {"UTF-8 kept", "\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\x9b", false, "\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\x9b"},
        {"the two non-characters", "\xef\xbf\xbe\xef\xbf\xbf\xef\xbf\xbd", false, "\\uFFFE\\uFFFF\xef\xbf\xbd"},
    };
    for (const row& each : rows) EXPECT_EQ(xml_text(each.text, each.attribute), each.xml) << each.what;
}

// The crash path's escapes into a fixed buffer: the same markup rules, and a
// text too long for the buffer cut whole escapes short, always terminated.
TEST(CrashPathText, EscapesIntoTheBufferAndCutsToFit) {
    char roomy[64];
    EXPECT_STREQ(json_escaped_into(roomy, "say \"hi\\\"\n"), "say \\\"hi\\\\\\\"");
    EXPECT_STREQ(xml_escaped_into(roomy, "a<b & \"c\"\x01\x7f>"), "a&lt;b &amp; &quot;c&quot;&gt;");
    char small[32];
    xml_escaped_into(small, std::string(100, '&').c_str());
    EXPECT_EQ(std::strlen(small) % 5, 0U);  // only whole "&amp;"
    EXPECT_LT(std::strlen(small), sizeof small);
    json_escaped_into(small, std::string(100, '"').c_str());
    EXPECT_EQ(std::strlen(small) % 2, 0U);  // only whole \"
    EXPECT_LT(std::strlen(small), sizeof small);
}

}  // namespace
}  // namespace mivo_host_emu
