// The one-way commands. The numeric ones are printed into a scratch area on
// the stack and never touch the heap. The text commands are assembled the
// same way when they fit a larger scratch area, and built with the string
// library's concatenation and arg otherwise; both ways give the same text.
// Each sends one text with code 0 and never reads, keeps or hands back the
// reply (the layout load only tests it for null).
#include "mivo_script_helper.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The two-digit texts "00" to "99", one after the other; made by the
// compiler, so the module runs no code to build it.
struct digit_pairs {
    char text[200];
    constexpr digit_pairs() : text{} {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr digit_pairs digitPairs{};

// Writes the two digits of `value` (below 100) at `to`.
inline __attribute__((always_inline)) void putTwoDigits(char* to, std::uint32_t value) noexcept {
    std::memcpy(to, digitPairs.text + 2 * value, 2);
}

// Writes `value` in plain decimal at `to` ("-" first when negative) and
// returns the end; at most eleven characters. Numbers below 1000, the usual
// devices, indexes, ids and intervals, are written without a loop.
inline __attribute__((always_inline)) char* putDecimal(char* to, std::int32_t value) noexcept {
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        *to++ = '-';
        magnitude = 0u - magnitude;
    }
    if (magnitude < 10u) {
        *to = static_cast<char>('0' + magnitude);
        return to + 1;
    }
    if (magnitude < 100u) {
        putTwoDigits(to, magnitude);
        return to + 2;
    }
    if (magnitude < 1000u) {
        const std::uint32_t hundreds = magnitude / 100u;
        *to = static_cast<char>('0' + hundreds);
        putTwoDigits(to + 1, magnitude - 100u * hundreds);
        return to + 3;
    }
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0u);
    while (count > 0) *to++ = digits[--count];
    return to;
}

// The high bit of every byte of `word` that may be ': a byte of word ^ ' is
// zero for a quote, and any zero byte sets its high bit here (a byte above a
// zero one may set it too, so a set bit is only a maybe); 0 when no byte is.
template <class Word>
inline __attribute__((always_inline)) Word quoteBits(Word word) noexcept {
    constexpr Word ones = static_cast<Word>(~Word{0}) / 0xFF;  // 0x01 in every byte
    const Word x = word ^ (ones * 0x27);
    return (x - ones) & ~x & (ones * 0x80);
}

// The word copies below write inside the scratch area: every caller measured
// the whole text against the area before writing a byte of it. The compiler
// cannot see that sum and would warn about the writes of lengths it cannot
// rule out, so that warning is off for these helpers alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif

// Copies one word at `at` bytes in; returns its quoteBits.
template <class Word>
inline __attribute__((always_inline)) Word copyWord(char* to, const char* from, std::size_t at) noexcept {
    Word word;
    std::memcpy(&word, from + at, sizeof word);
    std::memcpy(to + at, &word, sizeof word);
    return quoteBits(word);
}

// Turns each ' of the `length` bytes at `to` into `.
inline void turnQuotes(char* to, std::size_t length) noexcept {
    for (std::size_t i = 0; i < length; ++i)
        if (to[i] == '\'') to[i] = '`';
}

// Copies `length` bytes of a quoted field's value with each ' turned into `,
// the rule of mivo_quoted_field_value, without a call: whole words, the last
// one ending with the value (it may cover bytes already written, which it
// writes again the same), and the quotes turned afterwards only when a word
// may hold one. Reads nothing outside the value.
inline __attribute__((always_inline)) void copyQuoted(char* to, const char* from, std::size_t length) noexcept {
    if (length < 4) {
        for (std::size_t i = 0; i < length; ++i) to[i] = from[i] == '\'' ? '`' : from[i];
        return;
    }
    bool mayHoldQuote;
    if (length < 8) {
        mayHoldQuote = (copyWord<std::uint32_t>(to, from, 0) | copyWord<std::uint32_t>(to, from, length - 4)) != 0;
    } else {
        std::uint64_t bits = 0;
        for (std::size_t at = 0; at + 8 < length; at += 8) bits |= copyWord<std::uint64_t>(to, from, at);
        mayHoldQuote = (bits | copyWord<std::uint64_t>(to, from, length - 8)) != 0;
    }
    if (mayHoldQuote) turnQuotes(to, length);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The longest text command assembled on the stack; longer ones take the
// string library's way.
constexpr std::size_t shortTextCapacity = 47;

// Pieces of a command text, each written at `to`; each returns the end of
// what it wrote and writes no NUL. The callers keep the end in a local, so
// that writing the bytes never makes it be read back.
template <std::size_t N>
inline __attribute__((always_inline)) char* putLiteral(char* to, const char (&literal)[N]) noexcept {
    std::memcpy(to, literal, N - 1);
    return to + N - 1;
}

// A quoted field's value with the rule of mivo_quoted_field_value.
inline __attribute__((always_inline)) char* putField(char* to, const mivo_string& value) noexcept {
    const std::size_t length = value.length();
    copyQuoted(to, value, length);
    return to + length;
}

// A space and `value` in plain decimal.
inline __attribute__((always_inline)) char* putSpacedNumber(char* to, std::int32_t value) noexcept {
    *to = ' ';
    return putDecimal(to + 1, value);
}

// The scratch area of a numeric command text: its two-letter word and up to
// three numbers and the option 'ADD'. The area holds the longest such text
// whole: the word, three numbers of eleven characters each with their
// spaces, and the option (44 characters), plus the NUL. Nothing is ever cut
// short.
class numeric_command {
public:
    explicit numeric_command(const char (&word)[3]) noexcept { std::memcpy(text_, word, 2); }

    // Where the pieces after the word go.
    char* afterWord() noexcept { return text_ + 2; }
    // Ends the text at `end` and gives it out.
    const char* finish(char* end) noexcept {
        *end = '\0';
        return text_;
    }

private:
    static constexpr std::size_t maxDigits = 10;          // 4294967295 and 2147483648
    static constexpr std::size_t maxNumber = 1 + maxDigits;  // with the minus sign
    static constexpr std::size_t capacity = 2 + 3 * (1 + maxNumber) + sizeof(" 'ADD'") - 1 + 1;
    static_assert(capacity == 45, "the longest numeric command is 44 characters");

    char text_[capacity];
};

// The scratch area of a text command short enough to fit it; the caller
// measures the whole text first and builds it the long way, with the string
// library, when it does not fit. The area holds what a string keeps inside
// its object, so a text takes the string library's heap exactly when the
// long way alone would.
class short_command {
public:
    static constexpr std::size_t capacity = shortTextCapacity;  // characters before the NUL
    static constexpr unsigned long long numberLength = 11;  // "-2147483648"

    static bool fits(unsigned long long length) noexcept { return length <= capacity; }
    char* begin() noexcept { return text_; }
    // Ends the text at `end` and gives it out.
    const char* finish(char* end) noexcept {
        *end = '\0';
        return text_;
    }

private:
    char text_[capacity + 1];
};

unsigned long long lengthOf(const mivo_string& text) noexcept { return text.length(); }

// True when the arg chain of the crosspoint command gives exactly the text
// put together piece by piece: only a placeholder inside the extra field
// could take a later value, and a field without '%' holds none.
bool plainExtra(const mivo_string& extra) noexcept {
    return extra.length() == 0 || std::memchr(static_cast<const char*>(extra), '%', extra.length()) == nullptr;
}

// The long ways of the text commands, with the string library: kept out of
// the short ways' frames.
__attribute__((noinline)) mivo_string longPanelLoad(const mivo_string& basePath, const mivo_string& panel,
                                                    const mivo_string& layoutFile, const mivo_string& extra) {
    const mivo_string path = basePath.length() != 0 ? basePath + "/" + layoutFile : layoutFile;
    mivo_string text = "PS '" + mivo_quoted_field_value(panel) + "' '" + mivo_quoted_field_value(path) + "'";
    if (extra.length() != 0) text += " '" + mivo_quoted_field_value(extra) + "'";
    return text;
}

__attribute__((noinline)) mivo_string longTextSet(const mivo_string& command, const mivo_string& value,
                                                  const mivo_string& panel, const mivo_string& control) {
    return "TP '" + mivo_quoted_field_value(command) + "=" + mivo_quoted_field_value(value) + "' '" +
           mivo_quoted_field_value(panel) + "' '" + mivo_quoted_field_value(control) + "'";
}

__attribute__((noinline)) mivo_string longTextSet(const mivo_string& text, const mivo_string& panel,
                                                  const mivo_string& control) {
    return "TP '" + mivo_quoted_field_value(text) + "' '" + mivo_quoted_field_value(panel) + "' '" +
           mivo_quoted_field_value(control) + "'";
}

__attribute__((noinline)) mivo_string longRouteSet(std::int32_t device, std::int32_t source,
                                                   std::int32_t destination, const mivo_string& extra, bool flag) {
    return mivo_string("RC %1 %2 %3 ',%4' %5")
        .arg(device, 0, 0, 10)
        .arg(source, 0, 0, 10)
        .arg(destination, 0, 0, 10)
        .arg(mivo_quoted_field_value(extra))
        .arg(flag ? 1 : 0, 0, 0, 10);
}

}  // namespace

// Linear in the value's length however many quotes it holds: the value is
// quoted a piece at a time into a small area on the stack with the same copy
// the short commands use, and each piece appended (cutting the rest of the
// value at each quote would copy it again and again).
mivo_string mivo_quoted_field_value(const mivo_string& value) {
    const char* from = value;
    std::size_t rest = value.length();
    if (std::memchr(from, '\'', rest) == nullptr) return value;
    mivo_string out;
    char piece[256];
    while (rest != 0) {
        const std::size_t length = rest < sizeof piece ? rest : sizeof piece - 1;
        copyQuoted(piece, from, length);
        piece[length] = '\0';
        out += piece;
        from += length;
        rest -= length;
    }
    return out;
}

bool mivo_script_helper::panelLoad(const mivo_string& panel, const mivo_string& layoutFile,
                                   const mivo_string& extra) {
    if (host == nullptr) return true;
    const bool hasBase = basePath.length() != 0;
    const bool hasExtra = extra.length() != 0;
    if (!short_command::fits(8 + lengthOf(panel) + (hasBase ? lengthOf(basePath) + 1 : 0) + lengthOf(layoutFile) +
                             (hasExtra ? 3 + lengthOf(extra) : 0)))
        return ask(longPanelLoad(basePath, panel, layoutFile, extra)) != nullptr;
    short_command quick;
    char* at = putField(putLiteral(quick.begin(), "PS '"), panel);
    at = putLiteral(at, "' '");
    if (hasBase) at = putLiteral(putField(at, basePath), "/");
    at = putLiteral(putField(at, layoutFile), "'");
    if (hasExtra) at = putLiteral(putField(putLiteral(at, " '"), extra), "'");
    return ask(quick.finish(at)) != nullptr;
}

void mivo_script_helper::textSet(const mivo_string& command, const mivo_string& value, const mivo_string& panel,
                                 const mivo_string& control) {
    if (host == nullptr) return;
    if (!short_command::fits(12 + lengthOf(command) + lengthOf(value) + lengthOf(panel) + lengthOf(control))) {
        send(longTextSet(command, value, panel, control));
        return;
    }
    short_command quick;
    char* at = putField(putLiteral(quick.begin(), "TP '"), command);
    at = putField(putLiteral(at, "="), value);
    at = putField(putLiteral(at, "' '"), panel);
    at = putField(putLiteral(at, "' '"), control);
    send(quick.finish(putLiteral(at, "'")));
}

void mivo_script_helper::textSet(const mivo_string& text, const mivo_string& panel, const mivo_string& control) {
    if (host == nullptr) return;
    if (!short_command::fits(11 + lengthOf(text) + lengthOf(panel) + lengthOf(control))) {
        send(longTextSet(text, panel, control));
        return;
    }
    short_command quick;
    char* at = putField(putLiteral(quick.begin(), "TP '"), text);
    at = putField(putLiteral(at, "' '"), panel);
    at = putField(putLiteral(at, "' '"), control);
    send(quick.finish(putLiteral(at, "'")));
}

void mivo_script_helper::routeSet(std::int32_t device, std::int32_t source, std::int32_t destination,
                                  const mivo_string& extra, bool flag) {
    if (host == nullptr) return;
    if (!short_command::fits(3 * (1 + short_command::numberLength) + 8 + lengthOf(extra)) || !plainExtra(extra)) {
        send(longRouteSet(device, source, destination, extra, flag));
        return;
    }
    short_command quick;
    char* at = putDecimal(putLiteral(quick.begin(), "RC "), device);
    at = putSpacedNumber(putSpacedNumber(at, source), destination);
    at = putLiteral(putField(putLiteral(at, " ',"), extra), "' ");
    *at++ = flag ? '1' : '0';
    send(quick.finish(at));
}

void mivo_script_helper::routeWatch(std::int32_t device, std::int32_t first, std::int32_t last, bool add) {
    numeric_command text("RR");
    char* at = putSpacedNumber(putSpacedNumber(putSpacedNumber(text.afterWord(), device), first), last);
    if (add) at = putLiteral(at, " 'ADD'");
    send(text.finish(at));
}

void mivo_script_helper::routeQuery(std::int32_t device, std::int32_t first, std::int32_t last) {
    numeric_command text("RP");
    send(text.finish(putSpacedNumber(putSpacedNumber(putSpacedNumber(text.afterWord(), device), first), last)));
}

void mivo_script_helper::routeUnwatch(std::int32_t device) {
    numeric_command text("RU");
    send(text.finish(putSpacedNumber(text.afterWord(), device)));
}

void mivo_script_helper::timerSet(std::int32_t id, std::int32_t interval) {
    numeric_command text("ET");
    char* at = putSpacedNumber(text.afterWord(), id);
    if (interval != 0) at = putSpacedNumber(at, interval);
    send(text.finish(at));
}

void mivo_script_helper::timerClear(std::int32_t id) {
    numeric_command text("ET");
    send(text.finish(putSpacedNumber(text.afterWord(), id)));
}
