#include "mivo_string.h"
#include "text_contents.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string longA(60, 'a');  // longer than fits in the object
// 71 bytes with its only '=' at index 30. It serves as a long text and, in the split tests, as a
// part after the cut that holds a separator itself.
const std::string longB = std::string(30, 'b') + "=" + std::string(40, 'c');

// A null pointer builds the empty text. Only a pointer is passed, so "ab\0cd" ends at its first
// NUL and gives "ab".
TEST(TextBuild, FromCharPointerStopsAtNul) {
    struct Case {
        const char* text;
        std::string expected;
    };
    // The two lengths on either side of the switch from storage in the object to a block.
    const std::string inlineMost(mivo_string::inlineCapacity, 'm');
    const std::string firstLong(mivo_string::inlineCapacity + 1, 'n');
    const Case cases[] = {
        {nullptr, ""},
        {"", ""},
        {"abc", "abc"},
        {"ab\0cd", "ab"},
        {inlineMost.c_str(), inlineMost},
        {firstLong.c_str(), firstLong},
        {longB.c_str(), longB},
    };
    for (const Case& c : cases) {
        const mivo_string text(c.text);
        EXPECT_EQ(contents(text), c.expected);
    }
    EXPECT_EQ(contents(mivo_string()), "");
}

// Short texts are copied in moves of fixed size that overlap: every length
// up to the first long one, each byte different, from a block of exactly
// the text and its NUL (so that a read past it is caught under the
// sanitizers), through the constructor, the copy and the move.
TEST(TextBuild, EveryShortLengthWholeFromAnExactBlock) {
    for (unsigned length = 0; length <= mivo_string::inlineCapacity + 1; ++length) {
        std::string expected;
        for (unsigned i = 0; i < length; ++i) expected += static_cast<char>('A' + i % 58);
        const std::vector<char> block(expected.c_str(), expected.c_str() + length + 1);
        const mivo_string text(block.data());
        const mivo_string copy(text);
        mivo_string source(copy);
        const mivo_string moved(std::move(source));
        EXPECT_EQ(contents(text), expected) << length;
        EXPECT_EQ(contents(copy), expected) << length;
        EXPECT_EQ(contents(moved), expected) << length;
    }
}

TEST(TextBuild, SourceMayBeReleasedAtOnce) {
    std::string source = longB;
    const mivo_string text(source.c_str());
    // Same size, so the characters are overwritten where they are; a text that had kept the
    // pointer would now read z's.
    source.assign(source.size(), 'z');
    EXPECT_EQ(contents(text), longB);
}

// Skips leading whitespace, takes one optional sign and reads digits up to the first other
// character. The sign must touch the digits, so "- 3" gives 0, as does a text without a number.
TEST(TextToInt, ReadsLeadingDecimalAndSaturates) {
    struct Case {
        const char* text;
        int expected;
    };
    // The last row is 2 to the 64th, which would wrap to 0 in a 64-bit accumulator; the result
    // must saturate at INT_MAX instead.
    const Case cases[] = {
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"+", 0},
        {"- 3", 0},
        {"0", 0},
        {"-0", 0},
        {"42", 42},
        {"-7", -7},
        {"+5", 5},
        {"000123", 123},
        {"12abc", 12},
        {"1 2", 1},
        {" \t\n\v\f\r12", 12},
        {"  -34x", -34},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"-99999999999", INT_MIN},
        {"123456789012345678901234567890", INT_MAX},
        {"18446744073709551616", INT_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(mivo_string(c.text).toInt(), c.expected) << '"' << c.text << '"';
}

// Equality asks whether the text is exactly how the integer is written in decimal, not whether
// toInt() gives the same value: "01" reads as 1 but doesn't equal 1.
TEST(TextCompare, WithIntegerOnlyPlainDecimalForm) {
    struct Case {
        const char* text;
        int value;
        bool equal;
    };
    const Case cases[] = {
        {"1", 1, true},
        {"-7", -7, true},
        {"0", 0, true},
        {"2147483647", INT_MAX, true},
        {"-2147483648", INT_MIN, true},
        {"01", 1, false},
        {" 1", 1, false},
        {"+1", 1, false},
        {"1 ", 1, false},
        {"-0", 0, false},
        {"", 0, false},
        {"12", 1, false},
        {"1", 12, false},
        {"7", -7, false},
    };
    for (const Case& c : cases) EXPECT_EQ(mivo_string(c.text) == c.value, c.equal) << '"' << c.text << "\" " << c.value;
}

TEST(TextCompare, WithTextBytewise) {
    struct Case {
        const char* text;
        const char* other;
        bool equal;
    };
    // A null pointer counts as the empty text, so it equals "" but not "a". A prefix is unequal in
    // either direction.
    const Case cases[] = {
        {"abc", "abc", true},  {"", "", true},        {"", nullptr, true},
        {"a", nullptr, false}, {"abc", "ab", false},  {"ab", "abc", false},
        {"abc", "ABC", false}, {"abc", "abd", false}, {longB.c_str(), longB.c_str(), true},
    };
    for (const Case& c : cases) EXPECT_EQ(mivo_string(c.text) == c.other, c.equal) << '"' << c.text << '"';
    // Bytes above 0x7f are negative where char is signed; they must still compare by plain
    // equality.
    const mivo_string high("\xff\x80");
    EXPECT_TRUE(high == "\xff\x80");
    EXPECT_FALSE(high == "\xff\x7f");
}

// The width is a minimum: 12345 in width 3 stays whole. Fill goes before the sign, so -5 with '0'
// in width 4 gives "00-5", and a fill of 0 pads with blanks. Bases outside 2 to 36 fall back to
// 10.
TEST(IntegerForms, ConstructorAndArgWriteTheSameText) {
    struct Case {
        int value;
        char fill;
        unsigned width;
        int base;
        std::string expected;
    };
    // INT_MIN in base 2 is the longest unpadded form, 33 characters with its sign, and its
    // magnitude doesn't fit an int.
    const Case cases[] = {
        {0, 0, 0, 10, "0"},
        {-7, 0, 0, 10, "-7"},
        {123, 0, 0, 10, "123"},
        {INT_MAX, 0, 0, 10, "2147483647"},
        {INT_MIN, 0, 0, 10, "-2147483648"},
        {255, 0, 0, 16, "ff"},
        {-255, 0, 0, 16, "-ff"},
        {5, 0, 0, 2, "101"},
        {35, 0, 0, 36, "z"},
        {INT_MIN, 0, 0, 2, "-1" + std::string(31, '0')},
        {12, 0, 0, 0, "12"},
        {12, 0, 0, 1, "12"},
        {12, 0, 0, 37, "12"},
        {12, 0, 0, -16, "12"},
        {42, '0', 5, 10, "00042"},
        {42, 0, 5, 10, "   42"},
        {-5, '0', 4, 10, "00-5"},
        {12345, '*', 3, 10, "12345"},
        {7, 'x', 1, 10, "7"},
        {7, 'x', 2, 10, "x7"},
        {9, '.', 60, 10, std::string(59, '.') + "9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(contents(mivo_string(c.value, c.fill, c.width, c.base)), c.expected) << c.value << " base " << c.base;
        // The brackets show that arg() puts the padded number in place without touching the text
        // around it.
        EXPECT_EQ(contents(mivo_string("[%1]").arg(c.value, c.fill, c.width, c.base)), "[" + c.expected + "]");
    }
}

// Each call replaces every occurrence of the lowest placeholder from %1 to %9. "%9%1%5" takes a
// for %1, b for %5 and c for %9; the fourth value finds nothing and changes nothing, leaving
// "cab". A placeholder is one digit, so "%12" with x gives "x2", and %0 isn't one.
TEST(Arg, ReplacesLowestPlaceholderEverywhere) {
    struct Case {
        const char* format;
        std::vector<std::string> values;
        std::string expected;
    };
    const Case cases[] = {
        {"%2-%1", {"a"}, "%2-a"},
        {"%2-%1", {"a", "b"}, "b-a"},
        {"%1 %1", {"x"}, "x x"},
        {"%1", {"%2", "y"}, "y"},
        {"none", {"x"}, "none"},
        {"%1 %2 %3 %4 %5", {"a", "b", "c", "d", "e", "f", "g", "h", "i"}, "a b c d e"},
        {"%9%1%5", {"a", "b", "c", "d"}, "cab"},
        {"%2 %3", {"%1", "z"}, "z %3"},
        {"%1", {"%1"}, "%1"},
        {"%%1", {"x"}, "%x"},
        {"%12", {"x"}, "x2"},
        {"%0%1%", {"x"}, "%0x%"},
        {"100%", {"x"}, "100%"},
        {"", {"x"}, ""},
        {"%1", {""}, ""},
        {"<%1|%1>", {longA}, "<" + longA + "|" + longA + ">"},
        {longB.c_str(), {"x"}, longB},
        {"%1,%1,%1,%1,%1,%1,%1,%1,%1,%1", {"x"}, "x,x,x,x,x,x,x,x,x,x"},
        {"%2%2%2%2%2%2%2%2%2%2%1%2", {"a", "b"}, "bbbbbbbbbbab"},
    };
    for (const Case& c : cases) {
        mivo_string text(c.format);
        // Each result is the next format, so inserted text is searched again by the next call: "%2
        // %3" with "%1" becomes "%1 %3", and z then lands in that new %1.
        for (const std::string& value : c.values) text = text.arg(mivo_string(value.c_str()));
        EXPECT_EQ(contents(text), c.expected) << '"' << c.format << '"';
    }
    EXPECT_EQ(contents(mivo_string("%1 of %2").arg(3, 0, 0, 10).arg(-4, 0, 0, 10)), "3 of -4");
}

TEST(Arg, LeavesFormatAloneAndTakesItselfAsValue) {
    const mivo_string shortFormat("%1!");
    // The %1 that comes in with the value isn't replaced within the same call; otherwise the
    // expansion would never end.
    EXPECT_EQ(contents(shortFormat.arg(shortFormat)), "%1!!");
    EXPECT_EQ(contents(shortFormat), "%1!");
    const mivo_string longFormat((longA + "%1").c_str());
    EXPECT_EQ(contents(longFormat.arg(longFormat)), longA + longA + "%1");
    EXPECT_EQ(contents(longFormat), longA + "%1");
}

// Returns the index of the first separator. Without one it returns -1, the whole text goes to the
// first output and the second becomes empty.
TEST(Split, CutsAtFirstSeparator) {
    struct Case {
        std::string text;
        std::string before;
        std::string after;
        int position;
    };
    const Case cases[] = {
        {"a=b=c", "a", "b=c", 1},
        {"abc", "abc", "", -1},
        {"=x", "", "x", 0},
        {"x=", "x", "", 1},
        {"", "", "", -1},
        {"=", "", "", 0},
        {longA + "=" + longB, longA, longB, 60},
        {longA, longA, "", -1},
    };
    for (const Case& c : cases) {
        // The outputs start with a short and then a long old text, so leftovers would show whether
        // the old text sat in the object or in a block.
        for (const std::string& old : {std::string("old"), longA}) {
            const mivo_string text(c.text.c_str());
            mivo_string before(old.c_str());
            mivo_string after(old.c_str());
            EXPECT_EQ(text.split('=', before, after), c.position) << c.text;
            EXPECT_EQ(contents(before), c.before) << c.text;
            EXPECT_EQ(contents(after), c.after) << c.text;
            EXPECT_EQ(contents(text), c.text);
        }
    }
}

TEST(Split, OutputMayBeTheTextItself) {
    // Short and long pieces, so that a piece written first may move the text
    // out of its block while the other piece is still to be read from it.
    struct Case {
        std::string head;
        std::string tail;
    };
    // Covers the four mixes of short and long pieces. "key=key=tail" also has the head again in
    // its tail, so a wrong cut can't be mistaken for the right one only by its length.
    const Case cases[] = {{"key", "key=tail"}, {longA, longA + "=tail"}, {"k", longA + "=x"}, {longA, "v"}};
    for (const Case& c : cases) {
        const std::string whole = c.head + "=" + c.tail;
        mivo_string other((longA + longA).c_str());  // room for either piece

        mivo_string text(whole.c_str());
        // The returned position must still be right although the searched text has been
        // overwritten with its own head.
        EXPECT_EQ(text.split('=', text, other), static_cast<int>(c.head.size()));
        EXPECT_EQ(contents(text), c.head);
        EXPECT_EQ(contents(other), c.tail);

        // Every call writes into the text it reads, so it has to be restored before the next one.
        text = whole.c_str();
        text.split('=', other, text);
        EXPECT_EQ(contents(other), c.head);
        EXPECT_EQ(contents(text), c.tail);

        text = whole.c_str();
        text.split('=', text, text);  // one object for both: it ends with the part after
        EXPECT_EQ(contents(text), c.tail);
    }
}

TEST(Concatenate, AllForms) {
    const mivo_string a("ab");
    const mivo_string b("cd");
    const mivo_string big(longA.c_str());
    // A typed null pointer, so that the const char* forms are chosen; on either side it adds
    // nothing.
    const char* none = nullptr;
    EXPECT_EQ(contents(a + b), "abcd");
    EXPECT_EQ(contents(a + "xy"), "abxy");
    EXPECT_EQ(contents("xy" + a), "xyab");
    EXPECT_EQ(contents(a + none), "ab");
    EXPECT_EQ(contents(none + a), "ab");
    EXPECT_EQ(contents(big + a + big), longA + "ab" + longA);

    mivo_string grown;
    // Grows by 4 bytes a round up to 80. With the 47 inline bytes the heap tests name, round 12
    // goes from 44 over 46 to 48 and so leaves the object in the middle of a round.
    for (int round = 0; round < 20; ++round) {
        grown += a;
        grown += "xy";
    }
    std::string expected;
    for (int round = 0; round < 20; ++round) expected += "abxy";
    EXPECT_EQ(contents(grown), expected);
    grown += none;
    EXPECT_EQ(contents(grown), expected);
}

TEST(Copy, IsIndependent) {
    for (const std::string& start : {std::string("short"), longA}) {
        mivo_string original(start.c_str());
        const mivo_string copy(original);
        mivo_string assigned("x");
        assigned = original;
        original += "more";
        // Appends the text to itself after a first change, giving "shortmoreshortmore" for the
        // short start; a block shared with the copies would let this show in them.
        original += original;
        EXPECT_EQ(contents(copy), start);
        EXPECT_EQ(contents(assigned), start);
        original = "y";
        EXPECT_EQ(contents(copy), start);
        EXPECT_EQ(contents(assigned), start);
    }
}

TEST(Aliasing, AssignAndAppendFromOwnText) {
    // Starting lengths: inside the object, growing out of it, on the heap.
    for (const std::string& start :
         {std::string("0123456789"), std::string(40, 'k') + "0123456789", longA + "0123456789"}) {
        mivo_string text(start.c_str());
        // The source pointer is the text's own storage, so releasing or clearing that before
        // reading would lose the text.
        text = static_cast<const char*>(text);
        EXPECT_EQ(contents(text), start);

        // Source and target overlap by all but two bytes, so the bytes must be shifted in a way
        // that allows overlap.
        text = static_cast<const char*>(text) + 2;
        EXPECT_EQ(contents(text), start.substr(2));

        text = start.c_str();
        // For the long starts the five bytes left fit in the object while they still have to be
        // read from the block, which may go only after that.
        text = static_cast<const char*>(text) + start.size() - 5;
        EXPECT_EQ(contents(text), start.substr(start.size() - 5));

        text = start.c_str();
        const mivo_string& same = text;
        text = same;
        EXPECT_EQ(contents(text), start);

        // The length to append must be fixed before growing, and the bytes must still be readable
        // if growth moves the text.
        text += same;
        EXPECT_EQ(contents(text), start + start);

        text = start.c_str();
        // As above, but the source is a bare pointer into the text, so the append has to notice
        // the overlap itself.
        text += static_cast<const char*>(text) + 1;
        EXPECT_EQ(contents(text), start + start.substr(1));

        text = start.c_str();
        // The sum is a separate text, finished before the assignment replaces either operand.
        text = text + text;
        EXPECT_EQ(contents(text), start + start);
    }
}

TEST(Move, TakesTheTextAndLeavesTheSourceEmpty) {
    for (const std::string& start : {std::string("short"), longA}) {
        mivo_string source(start.c_str());
        mivo_string moved(std::move(source));
        EXPECT_EQ(contents(moved), start);
        // Must hold for the short text too, where there is no block to hand over and the source
        // has to be emptied explicitly.
        EXPECT_EQ(contents(source), "");

        mivo_string target(longB.c_str());
        target = std::move(moved);
        EXPECT_EQ(contents(target), start);
        EXPECT_EQ(contents(moved), "");

        mivo_string& same = target;
        // The named reference makes this a move onto itself, which must neither free nor empty the
        // text.
        target = std::move(same);
        EXPECT_EQ(contents(target), start);

        // Moved-from objects take new text by assignment and by append like any empty one.
        source = "usable";
        moved += "again";
        EXPECT_EQ(contents(source), "usable");
        EXPECT_EQ(contents(moved), "again");
    }
}

}  // namespace
