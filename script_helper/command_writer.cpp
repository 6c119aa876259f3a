// The parts of the text writer kept out of line: the block for a long text,
// the quote turning after a copy, and the filling of a format.
#include "mivo_command_writer.h"

#include <cstdint>
#include <new>

#include "mivo_allocator.h"

namespace mivo_command {

namespace detail {

void turnQuotes(char* to, std::size_t length) noexcept {
    for (std::size_t i = 0; i < length; ++i)
        if (to[i] == '\'') to[i] = '`';
}

}  // namespace detail

char* text::allocateBlock(unsigned long long length) {
    if (length >= SIZE_MAX) throw std::bad_alloc();
    void* block = mivo_allocate(static_cast<std::size_t>(length) + 1);
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<char*>(block);
}

void text::releaseBlock(char* block) noexcept { mivo_release(block); }

namespace {

bool isPlaceholderDigit(char c) noexcept { return c >= '1' && c <= '9'; }

// Calls `visit(at, digit)` for each placeholder of `format` in order, and
// `visit(at, '\0')` for every other byte; `at` is where the byte or the
// placeholder starts.
template <class Visit>
void scanFormat(const value& format, const Visit& visit) noexcept {
    const char* at = format.bytes();
    const char* const end = at + format.length();
    while (at != end) {
        if (*at == '%' && end - at >= 2 && isPlaceholderDigit(at[1])) {
            visit(at, at[1]);
            at += 2;
        } else {
            visit(at, '\0');
            ++at;
        }
    }
}

}  // namespace

filled::filled(const value& format, const value* values, std::size_t count) noexcept
    : format_(format), values_(values), count_(count), slot_{} {
    scanFormat(format_, [this](const char*, char digit) {
        if (digit != '\0') slot_[digit - '0'] = 1;
    });
    unsigned char next = 1;
    for (unsigned char& slot : slot_)
        if (slot != 0) slot = next++;
}

const value* filled::valueFor(char digit) const noexcept {
    const std::size_t slot = slot_[digit - '0'];
    return slot <= count_ ? values_ + (slot - 1) : nullptr;
}

unsigned long long filled::length() const noexcept {
    unsigned long long total = 0;
    scanFormat(format_, [this, &total](const char*, char digit) {
        if (digit == '\0') {
            ++total;
        } else if (const value* taken = valueFor(digit)) {
            total += taken->length();
        }
    });
    return total;
}

char* filled::write(char* to) const noexcept {
    scanFormat(format_, [this, &to](const char* at, char digit) {
        if (digit == '\0') {
            *to++ = *at;
        } else if (const value* taken = valueFor(digit)) {
            const std::size_t length = static_cast<std::size_t>(taken->length());
            if (length != 0) std::memcpy(to, taken->bytes(), length);
            to += length;
        }
    });
    return to;
}

}  // namespace mivo_command
