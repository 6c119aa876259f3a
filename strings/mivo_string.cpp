// The text type: short texts in the object, longer ones in one heap block.
// Every member here is noexcept; a failure is reported to the inline
// wrappers of the header, which throw on the caller's side.
#include "mivo_string.h"

#include "string_memory.h"
#include "text_storage.h"

#include <climits>
#include <cstring>
#include <utility>

using mivo_strings_memory::maxLength;
using mivo_strings_memory::tooLong;
using mivo_strings_storage::allocateText;
using mivo_strings_storage::copyBytes;
using mivo_strings_storage::moveBytes;

namespace {

// Bytes that replace a placeholder.
struct BytesPiece {
    const char* bytes;
    unsigned count;

    unsigned long long length() const noexcept { return count; }
    char* writeTo(char* to) const noexcept {
        copyBytes(to, bytes, count);
        return to + count;
    }
};

// An integer as text: sign and digits in `base` (2 to 36, otherwise 10),
// right-aligned in `width` characters with `fill` (a space when 0). Holds the
// digits only; the padding is written, never stored.
class IntegerText {
public:
    IntegerText(int value, char fill, unsigned width, int base) noexcept {
        const unsigned radix = (base >= 2 && base <= 36) ? static_cast<unsigned>(base) : 10u;
        unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        unsigned at = sizeof digits_;
        if (radix == 10) {
            do {
                digits_[--at] = static_cast<char>('0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude != 0);
        } else {
            do {
                digits_[--at] = "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % radix];
                magnitude /= radix;
            } while (magnitude != 0);
        }
        if (value < 0) digits_[--at] = '-';
        first_ = at;
        count_ = static_cast<unsigned>(sizeof digits_) - at;
        pad_ = width > count_ ? width - count_ : 0;
        fill_ = fill != '\0' ? fill : ' ';
    }

    unsigned long long length() const noexcept { return static_cast<unsigned long long>(pad_) + count_; }
    char* writeTo(char* to) const noexcept {
        if (pad_ != 0) std::memset(to, fill_, pad_);
        copyBytes(to + pad_, digits_ + first_, count_);
        return to + pad_ + count_;
    }
    // True when `bytes` is exactly this number's text (no padding expected).
    bool sameAs(const char* bytes, unsigned count) const noexcept {
        return pad_ == 0 && count == count_ && std::memcmp(bytes, digits_ + first_, count_) == 0;
    }

private:
    char digits_[33];  // '-' and up to 32 binary digits, at the end
    unsigned first_;   // index of the first character in digits_
    unsigned count_;   // characters from first_ to the end
    unsigned pad_;     // fill characters before them
    char fill_;
};

// The lowest placeholder digit of a text and how often it occurs.
struct Placeholder {
    char digit;  // '1' to '9'; '\0' when the text has none
    unsigned occurrences;
};

// The next '%' in [at, end) that has a character after it, or null.
const char* nextPercent(const char* at, const char* end) noexcept {
    const void* found = std::memchr(at, '%', static_cast<std::size_t>(end - at));
    const char* percent = static_cast<const char*>(found);
    return (percent != nullptr && end - percent >= 2) ? percent : nullptr;
}

bool isPlaceholderDigit(char c) noexcept { return c >= '1' && c <= '9'; }

Placeholder findLowestPlaceholder(const char* text, unsigned size) noexcept {
    Placeholder lowest{'\0', 0};
    const char* const end = text + size;
    for (const char* at = nextPercent(text, end); at != nullptr; at = nextPercent(at, end)) {
        const char digit = at[1];
        if (!isPlaceholderDigit(digit)) {
            ++at;
            continue;
        }
        if (lowest.digit == '\0' || digit < lowest.digit) {
            lowest.digit = digit;
            lowest.occurrences = 0;
        }
        if (digit == lowest.digit) ++lowest.occurrences;
        at += 2;
    }
    return lowest;
}

// Writes `text` with every "%<digit>" replaced by `piece`.
template <class Piece>
void writeReplacing(char* to, const char* text, unsigned size, char digit, const Piece& piece) noexcept {
    const char* const end = text + size;
    const char* pending = text;  // start of the bytes not yet written
    for (const char* at = nextPercent(text, end); at != nullptr; at = nextPercent(at, end)) {
        if (at[1] != digit) {
            ++at;
            continue;
        }
        copyBytes(to, pending, static_cast<unsigned>(at - pending));
        to = piece.writeTo(to + (at - pending));
        pending = at + 2;
        at = pending;
    }
    copyBytes(to, pending, static_cast<unsigned>(end - pending));
}

}  // namespace

// Makes this text the format text with its lowest placeholder replaced by
// `piece`, or a copy of it when it has none.
template <class Piece>
bool mivo_string::replaceLowestPlaceholder(const char* format, unsigned size, const Piece& piece) noexcept {
    const Placeholder lowest = findLowestPlaceholder(format, size);
    if (lowest.occurrences == 0) return compose(size, [&](char* to) { copyBytes(to, format, size); });
    const unsigned long long total = size - 2ull * lowest.occurrences + lowest.occurrences * piece.length();
    return compose(total, [&](char* to) { writeReplacing(to, format, size, lowest.digit, piece); });
}

namespace {

// The capacity for a text growing to `needed` bytes: at least double.
unsigned grownCapacity(unsigned current, unsigned needed) noexcept {
    const unsigned doubled = current > maxLength / 2 ? maxLength : current * 2;
    return needed > doubled ? needed : doubled;
}

bool isSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

bool mivo_string::assignInt(int value, char fill, unsigned width, int base) noexcept {
    const IntegerText number(value, fill, width, base);
    return compose(number.length(), [&](char* to) { number.writeTo(to); });
}

void mivo_string::releaseBlock(char* block) noexcept { mivo_strings_memory::release(block); }

// `bytes` may lie in this text. A text that fits the object goes there and
// the heap block is given back; a longer one reuses the block when it fits.
bool mivo_string::assignBytes(const char* bytes, unsigned count) noexcept {
    if (count > maxLength) return false;
    if (count <= inlineCapacity) {
        keepShortAnywhere(bytes, count);
        return true;
    }
    if (count <= capacity_) {
        moveBytes(data_, bytes, count);
        data_[count] = '\0';
        size_ = count;
        return true;
    }
    char* const block = allocateText(count);
    if (block == nullptr) return false;
    copyBytes(block, bytes, count);
    block[count] = '\0';
    installBlock(block, count, count);
    return true;
}

bool mivo_string::assignText(const char* text) noexcept { return assignBytes(text, measure(text)); }

// `bytes` may lie in this text: they are read before the old block goes.
bool mivo_string::appendBytes(const char* bytes, unsigned count) noexcept {
    if (count > maxLength - size_) return false;
    const unsigned total = size_ + count;
    if (total <= capacity_) {
        moveBytes(data_ + size_, bytes, count);
        data_[total] = '\0';
        size_ = total;
        return true;
    }
    const unsigned capacity = grownCapacity(capacity_, total);
    char* const block = allocateText(capacity);
    if (block == nullptr) return false;
    copyBytes(block, data_, size_);
    copyBytes(block + size_, bytes, count);
    block[total] = '\0';
    installBlock(block, capacity, total);
    return true;
}

bool mivo_string::appendText(const char* text) noexcept { return appendBytes(text, measure(text)); }

bool mivo_string::joinBytes(const char* a, unsigned aCount, const char* b, unsigned bCount) noexcept {
    const unsigned long long total = static_cast<unsigned long long>(aCount) + bCount;
    return compose(total, [&](char* to) {
        copyBytes(to, a, aCount);
        copyBytes(to + aCount, b, bCount);
    });
}

bool mivo_string::argBytes(const mivo_string& format, const char* bytes, unsigned count) noexcept {
    if (count > maxLength) return false;
    return replaceLowestPlaceholder(format.data_, format.size_, BytesPiece{bytes, count});
}

bool mivo_string::argInt(const mivo_string& format, int value, char fill, unsigned width, int base) noexcept {
    return replaceLowestPlaceholder(format.data_, format.size_, IntegerText(value, fill, width, base));
}

// The outputs are written straight away when neither can fail and `before`
// is not this text (the part after is still to be read from it); otherwise
// both are built apart first, so that a failure changes nothing and an
// output that is this text is read before it is replaced.
bool mivo_string::splitInto(char separator, mivo_string& before, mivo_string& after, int& position) const noexcept {
    const char* const cut = static_cast<const char*>(std::memchr(data_, separator, size_));
    const unsigned beforeCount = cut != nullptr ? static_cast<unsigned>(cut - data_) : size_;
    const char* const afterBytes = cut != nullptr ? cut + 1 : data_ + size_;
    const unsigned afterCount = cut != nullptr ? size_ - beforeCount - 1 : 0;
    if (cut != nullptr && beforeCount > static_cast<unsigned>(INT_MAX)) return false;

    const bool direct =
        &before != this && &before != &after && beforeCount <= before.capacity_ && afterCount <= after.capacity_;
    if (direct) {
        before.assignBytes(data_, beforeCount);
        after.assignBytes(afterBytes, afterCount);
    } else {
        mivo_string first;
        mivo_string second;
        if (!first.assignBytes(data_, beforeCount) || !second.assignBytes(afterBytes, afterCount)) return false;
        before = std::move(first);
        after = std::move(second);
    }
    position = cut != nullptr ? static_cast<int>(beforeCount) : -1;
    return true;
}

unsigned mivo_string::measure(const char* text) noexcept {
    if (text == nullptr) return 0;
    const std::size_t count = std::strlen(text);
    return count > maxLength ? tooLong : static_cast<unsigned>(count);
}

int mivo_string::parseInt() const noexcept {
    const char* at = data_;
    const char* const end = data_ + size_;
    while (at != end && isSpace(*at)) ++at;
    const bool negative = at != end && *at == '-';
    if (at != end && (*at == '-' || *at == '+')) ++at;
    const unsigned long long limit = negative ? 2147483648ull : 2147483647ull;
    unsigned long long magnitude = 0;
    for (; at != end && isDigit(*at) && magnitude < limit; ++at)
        magnitude = magnitude * 10 + static_cast<unsigned>(*at - '0');
    if (magnitude > limit) magnitude = limit;
    return negative ? static_cast<int>(-static_cast<long long>(magnitude)) : static_cast<int>(magnitude);
}

bool mivo_string::equalsDecimal(int value) const noexcept {
    return IntegerText(value, '\0', 0, 10).sameAs(data_, size_);
}
