// The command writer's word-level machinery (mivo_command_writer.h includes
// it): the digit table, digit counts, the word-at-a-time quote scan and copy.
// Nothing here is for a panel's code to call; the writer's pieces are.
#ifndef MIVO_COMMAND_WRITER_DETAIL_H
#define MIVO_COMMAND_WRITER_DETAIL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mivo_command {
namespace detail {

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
inline constexpr digit_pairs digitPairs{};

// The number of decimal digits of `magnitude`, 1 to 10.
inline unsigned digitCount(std::uint32_t magnitude) noexcept {
    if (magnitude < 10u) return 1;
    if (magnitude < 100u) return 2;
    if (magnitude < 1000u) return 3;
    unsigned count = 4;
    for (std::uint32_t rest = magnitude / 10000u; rest != 0; rest /= 10u) ++count;
    return count;
}

// Writes the two digits of `value` (below 100) at `to`.
inline void putTwoDigits(char* to, std::uint32_t value) noexcept { std::memcpy(to, digitPairs.text + 2 * value, 2); }

// The high bit of every byte of `word` that may be ': a byte of word ^ ' is
// zero for a quote, and any zero byte sets its high bit here (a byte above a
// zero one may set it too, so a set bit is only a maybe); 0 when no byte is.
template <class Word>
inline Word quoteBits(Word word) noexcept {
    constexpr Word ones = static_cast<Word>(~Word{0}) / 0xFF;  // 0x01 in every byte
    const Word x = word ^ (ones * 0x27);
    return (x - ones) & ~x & (ones * 0x80);
}

// Copies one word at `at` bytes in; returns its quoteBits.
template <class Word>
inline Word copyWord(char* to, const char* from, std::size_t at) noexcept {
    Word word;
    std::memcpy(&word, from + at, sizeof word);
    std::memcpy(to + at, &word, sizeof word);
    return quoteBits(word);
}

// Turns each ' of the `length` bytes at `to` into `.
void turnQuotes(char* to, std::size_t length) noexcept;

// The quote rule: copies the `length` bytes of a value with each ' turned
// into `. Whole words, the last one ending with the value (it may cover bytes
// already written, which it writes again the same), and the quotes turned
// afterwards only when a word may hold one. Values of up to 16 bytes, most
// ids and texts, take two words and no loop. Reads nothing outside the value.
inline char* copyQuoted(char* to, const char* from, std::size_t length) noexcept {
    if (length < 4) {
        for (std::size_t i = 0; i < length; ++i) to[i] = from[i] == '\'' ? '`' : from[i];
        return to + length;
    }
    bool mayHoldQuote;
    if (length <= 8) {
        mayHoldQuote = (copyWord<std::uint32_t>(to, from, 0) | copyWord<std::uint32_t>(to, from, length - 4)) != 0;
    } else if (length <= 16) {
        mayHoldQuote = (copyWord<std::uint64_t>(to, from, 0) | copyWord<std::uint64_t>(to, from, length - 8)) != 0;
    } else {
        std::uint64_t bits = 0;
        for (std::size_t at = 0; at + 8 < length; at += 8) bits |= copyWord<std::uint64_t>(to, from, at);
        mayHoldQuote = (bits | copyWord<std::uint64_t>(to, from, length - 8)) != 0;
    }
    if (mayHoldQuote) turnQuotes(to, length);
    return to + length;
}

}  // namespace detail
}  // namespace mivo_command

#endif
