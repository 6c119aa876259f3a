/*
 * Checks how a list is cut from a text, joined back into one, copied and moved. The tests build
 * lists from a text and a separator and compare them as vectors of std::string through contents(),
 * which also checks each element's NUL and the list's count. Short and long pieces are mixed, so
 * elements held inside their objects and elements with their own block both pass through these
 * operations.
 */
#include "mivo_string.h"
#include "text_contents.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Items = std::vector<std::string>;

// Longer than mivo_string::inlineCapacity, so an element holding it needs its own block.
const std::string longPiece(50, 'p');

// n separators give n + 1 pieces, empty ones and blanks kept: "," gives two empty pieces. The
// empty text is the exception and gives no piece at all.
TEST(ListBuild, PiecesBetweenSeparatorsInOrder) {
    struct Case {
        std::string text;
        char separator;
        Items expected;
    };
    const Case cases[] = {
        {"", ',', {}},
        {"a", ',', {"a"}},
        {"a,b,c", ',', {"a", "b", "c"}},
        {"a,,b", ',', {"a", "", "b"}},
        {"a,", ',', {"a", ""}},
        {",", ',', {"", ""}},
        {",a", ',', {"", "a"}},
        {" a , b ", ',', {" a ", " b "}},
        {"a,b\nc", '\n', {"a,b", "c"}},
        {longPiece + "," + longPiece + ",x", ',', {longPiece, longPiece, "x"}},
    };
    for (const Case& c : cases) {
        // The source text is a temporary that is gone after this line, so the list must hold its
        // own copies.
        const mivo_stringlist list(mivo_string(c.text.c_str()), c.separator);
        EXPECT_EQ(contents(list), c.expected) << '"' << c.text << '"';
    }
    EXPECT_EQ(contents(mivo_stringlist()), Items{});
}

TEST(ListJoin, SeparatorBetweenElements) {
    struct Case {
        std::string text;
        std::string joined;
    };
    const Case cases[] = {
        {"", ""},           {"a", "a"},  {"a,b,c", "a\nb\nc"},
        {"a,,b", "a\n\nb"}, {",", "\n"}, {longPiece + "," + longPiece, longPiece + "\n" + longPiece},
    };
    for (const Case& c : cases) {
        const mivo_string text(c.text.c_str());
        const mivo_stringlist list(text, ',');
        EXPECT_EQ(contents(list.toString('\n')), c.joined) << '"' << c.text << '"';
        // Joining with the separator that cut the text gives the text back, even for "" with its
        // zero elements.
        EXPECT_EQ(contents(list.toString(',')), c.text);
    }
    EXPECT_EQ(contents(mivo_stringlist().toString(',')), "");
    EXPECT_EQ(contents(mivo_stringlist(mivo_string("a,b,c"), ',').toString('\0')), "abc");  // no NUL inside a text
}

TEST(ListCopy, IsIndependent) {
    mivo_stringlist original(mivo_string(("a," + longPiece + ",c").c_str()), ',');
    const mivo_stringlist copy(original);
    mivo_stringlist assigned(mivo_string("x,y"), ',');
    assigned = original;
    // Replaces the source after both copies were made; elements shared with it would show up as
    // changes in them.
    original = mivo_stringlist(mivo_string("other"), ',');
    const Items expected{"a", longPiece, "c"};
    EXPECT_EQ(contents(copy), expected);
    EXPECT_EQ(contents(assigned), expected);
    EXPECT_EQ(contents(original), Items{"other"});

    // Assigning through a const reference selects copy assignment, here from the list to itself;
    // freeing the old elements first would lose them.
    const mivo_stringlist& same = assigned;
    assigned = same;
    EXPECT_EQ(contents(assigned), expected);
    assigned = mivo_stringlist();
    EXPECT_EQ(contents(assigned), Items{});
    EXPECT_EQ(contents(mivo_stringlist(assigned)), Items{});
}

TEST(ListMove, TakesTheElementsAndLeavesTheSourceEmpty) {
    mivo_stringlist source(mivo_string("a,b"), ',');
    mivo_stringlist moved(std::move(source));
    EXPECT_EQ(contents(moved), (Items{"a", "b"}));
    // The source must be empty, a firmer promise than the unspecified state that standard
    // containers generally leave.
    EXPECT_EQ(contents(source), Items{});

    mivo_stringlist target(mivo_string("x"), ',');
    target = std::move(moved);
    EXPECT_EQ(contents(target), (Items{"a", "b"}));
    EXPECT_EQ(contents(moved), Items{});

    mivo_stringlist& same = target;
    // A self-move must keep the elements, so the source can't be emptied blindly after the
    // transfer.
    target = std::move(same);
    EXPECT_EQ(contents(target), (Items{"a", "b"}));
}

}  // namespace
