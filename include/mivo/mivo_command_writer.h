// The one writer of the texts the base library hands out: every command and
// query to the host, the close notice and the diagnostic.
//
// A text is described once, as a sequence of pieces:
//   literal("' '")           bytes as they stand
//   number(-5)               a signed 32-bit integer in plain decimal
//   quoted(part, ...)        a quoted field: ', the parts, '; a part is a
//                            value (with the quote rule) or a literal
//   when(condition, ...)     its pieces, or nothing when the condition is false
//   filled(format, values)   a format whose %1 to %9 take the values in one pass
// and command("XX", field, ...) is the two-letter word with each present
// field after one space. The writer (`text`) measures the pieces itself,
// writes them into an area inside itself when they fit and into one block of
// the module's allocator when they do not, and ends them with a NUL; no text
// is ever cut short, and no caller counts a length.
//
// The quote rule lives in `quoted` alone: each ' of a value becomes `, so no
// value ends its field early; nothing else of a value changes. Values are read
// in place and must outlive the text built from them.
#ifndef MIVO_COMMAND_WRITER_H
#define MIVO_COMMAND_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <tuple>

#include "detail/command_writer_detail.h"
#include "mivo_string.h"

namespace mivo_command {

// The longest a piece can be, known to the compiler: a text whose pieces
// all have a bound that fits the writer's area is written there without a
// length being measured. `unbounded` for pieces that carry a value.
constexpr unsigned long long unbounded = ~0ull;

// The bound of pieces one after the other.
constexpr unsigned long long boundOf(std::initializer_list<unsigned long long> bounds) noexcept {
    unsigned long long total = 0;
    for (unsigned long long bound : bounds) total = bound > unbounded - total ? unbounded : total + bound;
    return total;
}

// A text value read in place: a mivo_string, or a plain NUL-terminated text
// (null is the empty text). Holds no copy.
class value {
public:
    static constexpr unsigned long long maxLength = unbounded;

    value(const mivo_string& text) noexcept : bytes_(text), length_(text.length()) {}
    value(const char* text) noexcept
        : bytes_(text != nullptr ? text : ""), length_(text != nullptr ? std::strlen(text) : 0) {}

    const char* bytes() const noexcept { return bytes_; }
    unsigned long long length() const noexcept { return length_; }

private:
    const char* bytes_;   // not owned
    std::size_t length_;  // bytes before the NUL
};

// Bytes written as they stand; only ever a constant of the library.
template <std::size_t N>
class literal {
public:
    static constexpr unsigned long long maxLength = N - 1;

    constexpr literal(const char (&text)[N]) noexcept : bytes_(text) {}

    unsigned long long length() const noexcept { return N - 1; }
    char* write(char* to) const noexcept {
        std::memcpy(to, bytes_, N - 1);
        return to + (N - 1);
    }

private:
    const char* bytes_;
};

// A signed 32-bit integer in plain decimal: "-" first when negative, no
// plus sign, no leading zeros, no fill.
class number {
public:
    static constexpr unsigned long long maxLength = 11;  // "-2147483648"

    explicit number(std::int32_t value) noexcept
        : magnitude_(value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value)),
          negative_(value < 0),
          digits_(detail::digitCount(magnitude_)) {}

    unsigned long long length() const noexcept { return digits_ + (negative_ ? 1u : 0u); }
    // Numbers below 1000, the usual devices, indexes, ids and intervals, are
    // written without a loop.
    char* write(char* to) const noexcept {
        if (negative_) *to++ = '-';
        std::uint32_t rest = magnitude_;
        if (rest < 10u) {
            *to = static_cast<char>('0' + rest);
            return to + 1;
        }
        if (rest < 100u) {
            detail::putTwoDigits(to, rest);
            return to + 2;
        }
        char* const end = to + digits_;
        char* at = end;
        while (rest >= 100u) {
            at -= 2;
            detail::putTwoDigits(at, rest % 100u);
            rest /= 100u;
        }
        if (rest >= 10u) {
            detail::putTwoDigits(at - 2, rest);
        } else {
            at[-1] = static_cast<char>('0' + rest);
        }
        return end;
    }

private:
    std::uint32_t magnitude_;
    bool negative_;
    unsigned digits_;
};

// Pieces present only on a condition. Inside a command a `when` stands for
// one field: when the condition is false neither the field nor its space is
// written.
template <class... Pieces>
class when_t {
public:
    static constexpr unsigned long long maxLength = boundOf({0ull, Pieces::maxLength...});

    when_t(bool present, const Pieces&... pieces) noexcept : present_(present), pieces_(pieces...) {}

    bool present() const noexcept { return present_; }
    const std::tuple<Pieces...>& pieces() const noexcept { return pieces_; }
    unsigned long long length() const noexcept {
        if (!present_) return 0;
        return std::apply([](const Pieces&... piece) { return (0ull + ... + piece.length()); }, pieces_);
    }
    char* write(char* to) const noexcept {
        if (!present_) return to;
        return std::apply([to](const Pieces&... piece) mutable { return ((to = piece.write(to)), ..., to); }, pieces_);
    }

private:
    bool present_;
    std::tuple<Pieces...> pieces_;
};

template <class... Pieces>
when_t<Pieces...> when(bool present, const Pieces&... pieces) noexcept {
    return when_t<Pieces...>(present, pieces...);
}

// A quoted field: ', the parts in order, '. A value part gets the quote rule;
// a literal part is written as it stands.
template <class... Parts>
class quoted_t {
public:
    static constexpr unsigned long long maxLength = boundOf({2ull, Parts::maxLength...});

    explicit quoted_t(const Parts&... parts) noexcept : parts_(parts...) {}

    unsigned long long length() const noexcept {
        return std::apply([](const Parts&... part) { return (2ull + ... + part.length()); }, parts_);
    }
    char* write(char* to) const noexcept {
        *to++ = '\'';
        to = std::apply([to](const Parts&... part) mutable { return ((to = writePart(to, part)), ..., to); }, parts_);
        *to = '\'';
        return to + 1;
    }

private:
    static char* writePart(char* to, const value& part) noexcept {
        return detail::copyQuoted(to, part.bytes(), static_cast<std::size_t>(part.length()));
    }
    template <std::size_t N>
    static char* writePart(char* to, const literal<N>& part) noexcept {
        return part.write(to);
    }
    template <class... Inner>
    static char* writePart(char* to, const when_t<Inner...>& part) noexcept {
        if (!part.present()) return to;
        return std::apply([to](const Inner&... inner) mutable { return ((to = writePart(to, inner)), ..., to); },
                          part.pieces());
    }

    std::tuple<Parts...> parts_;
};

template <class... Parts>
quoted_t<Parts...> quoted(const Parts&... parts) noexcept {
    return quoted_t<Parts...>(parts...);
}

// A format whose placeholders take the values in one pass. A placeholder is
// '%' and a digit 1 to 9; a '%' before any other character, or at the end,
// stands as it is. The lowest placeholder digit present takes the first
// value, the next higher one the second, and so on; every occurrence of a
// digit takes the same value, and digits beyond the last value take the empty
// text. What a value brings in is never searched: each value lands as it is.
class filled {
public:
    static constexpr unsigned long long maxLength = unbounded;

    filled(const value& format, const value* values, std::size_t count) noexcept;

    unsigned long long length() const noexcept;
    char* write(char* to) const noexcept;

private:
    const value* valueFor(char digit) const noexcept;

    value format_;
    const value* values_;  // `count_` values, in order; not owned
    std::size_t count_;
    unsigned char slot_[10];  // slot_[d]: the value digit d takes, counting from 1; 0 when absent
};

// A field after the command word: one space and the field, or nothing for a
// `when` whose condition is false.
template <class Field>
class spaced {
public:
    static constexpr unsigned long long maxLength = boundOf({1ull, Field::maxLength});

    explicit spaced(const Field& field) noexcept : field_(field) {}

    unsigned long long length() const noexcept { return present() ? 1ull + field_.length() : 0ull; }
    char* write(char* to) const noexcept {
        if (!present()) return to;
        *to = ' ';
        return field_.write(to + 1);
    }

private:
    template <class F>
    static bool presentOf(const F&) noexcept {
        return true;
    }
    template <class... Pieces>
    static bool presentOf(const when_t<Pieces...>& field) noexcept {
        return field.present();
    }
    bool present() const noexcept { return presentOf(field_); }

    const Field& field_;  // lives for the full expression that builds the text
};

// A finished text: the pieces written one after the other and a NUL. Lives
// where it is made (it is neither copied nor moved) and owns its block, if
// it needed one, until it goes. A block that cannot be had throws
// std::bad_alloc; nothing else throws.
class text {
public:
    // The longest text written inside the object, without a block.
    static constexpr std::size_t areaCapacity = 127;

    // Pieces whose bound fits the area are written there unmeasured.
    template <class... Pieces>
    explicit text(const Pieces&... pieces) {
        if constexpr (boundOf({0ull, Pieces::maxLength...}) <= areaCapacity) {
            text_ = area_;
        } else {
            text_ = place((0ull + ... + pieces.length()));
        }
        char* at = text_;
        ((at = pieces.write(at)), ...);
        *at = '\0';
    }
    ~text() {
        if (text_ != area_) releaseBlock(text_);
    }
    text(const text&) = delete;
    text& operator=(const text&) = delete;

    // The text and its NUL, valid while this object lives.
    operator const char*() const noexcept { return text_; }

private:
    char* place(unsigned long long length) { return length <= areaCapacity ? area_ : allocateBlock(length); }
    static char* allocateBlock(unsigned long long length);
    static void releaseBlock(char* block) noexcept;

    char* text_;  // area_ or a block of the module's allocator
    char area_[areaCapacity + 1];
};

// The two-letter word and each field after one space.
template <class... Fields>
text command(const char (&word)[3], const Fields&... fields) {
    return text(literal(word), spaced<Fields>(fields)...);
}

}  // namespace mivo_command

#endif
