// The list type: its texts live in one heap block of exactly as many
// elements as it holds. Every member here is noexcept; a failure is reported
// to the inline wrappers of the header, which throw on the caller's side.
#include "mivo_string.h"

#include "string_memory.h"
#include "text_storage.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

using mivo_strings_storage::copyBytes;

namespace {

// True when the bytes of `count` texts can be counted in a size_t.
bool countable(std::size_t count) noexcept { return count <= SIZE_MAX / sizeof(mivo_string); }

// Raw room for `count` (more than 0) texts, or null.
mivo_string* allocateItems(unsigned count) noexcept {
    if (!countable(count)) return nullptr;
    return static_cast<mivo_string*>(mivo_strings_memory::allocate(count * sizeof(mivo_string)));
}

// Destroys the first `built` texts of a block, last first, and gives the
// block back; null with 0 does nothing.
void destroyItems(mivo_string* items, unsigned built) noexcept {
    for (unsigned index = built; index > 0; --index) items[index - 1].~mivo_string();
    mivo_strings_memory::release(items);
}

// The pieces a text of `size` bytes gives: 0 when empty, else separators + 1.
unsigned long long countPieces(const char* text, unsigned size, char separator) noexcept {
    if (size == 0) return 0;
    unsigned long long pieces = 1;
    const char* const end = text + size;
    for (const char* at = text; at != end; ++pieces) {
        const void* cut = std::memchr(at, separator, static_cast<std::size_t>(end - at));
        if (cut == nullptr) break;
        at = static_cast<const char*>(cut) + 1;
    }
    return pieces;
}

}  // namespace

mivo_stringlist::mivo_stringlist(raw, const mivo_stringlist& other) noexcept : mivo_stringlist() {
    if (other.count_ == 0) return;
    mivo_string* const items = allocateItems(other.count_);
    if (items == nullptr) {
        capacity_ = failedMark;
        return;
    }
    for (unsigned built = 0; built < other.count_; ++built) {
        mivo_string* const item = new (items + built) mivo_string();
        if (!item->assignBytes(other.items_[built].data_, other.items_[built].size_)) {
            destroyItems(items, built + 1);
            capacity_ = failedMark;
            return;
        }
    }
    items_ = items;
    count_ = other.count_;
    capacity_ = other.count_;
}

mivo_stringlist::mivo_stringlist(raw, const mivo_string& text, char separator) noexcept : mivo_stringlist() {
    const unsigned long long pieces = countPieces(text.data_, text.size_, separator);
    if (pieces == 0) return;
    mivo_string* const items = pieces < failedMark ? allocateItems(static_cast<unsigned>(pieces)) : nullptr;
    if (items == nullptr) {
        capacity_ = failedMark;
        return;
    }
    unsigned start = 0;  // offset of the current piece in text
    for (unsigned built = 0; built < pieces; ++built) {
        const void* cut = std::memchr(text.data_ + start, separator, text.size_ - start);
        const unsigned stop =
            cut != nullptr ? static_cast<unsigned>(static_cast<const char*>(cut) - text.data_) : text.size_;
        mivo_string* const item = new (items + built) mivo_string();
        if (!item->assignBytes(text.data_ + start, stop - start)) {
            destroyItems(items, built + 1);
            capacity_ = failedMark;
            return;
        }
        start = stop + 1;
    }
    items_ = items;
    count_ = static_cast<unsigned>(pieces);
    capacity_ = count_;
}

mivo_stringlist::mivo_stringlist(mivo_stringlist&& other) noexcept
    : items_(other.items_), count_(other.count_), capacity_(other.items_ != nullptr ? other.capacity_ : 0) {
    other.items_ = nullptr;
    other.count_ = 0;
    other.capacity_ = 0;
}

void mivo_stringlist::releaseItems() noexcept { destroyItems(items_, count_); }

mivo_stringlist& mivo_stringlist::operator=(mivo_stringlist&& other) noexcept {
    if (this == &other) return *this;
    destroyItems(items_, count_);
    items_ = other.items_;
    count_ = other.count_;
    capacity_ = other.items_ != nullptr ? other.capacity_ : 0;
    other.items_ = nullptr;
    other.count_ = 0;
    other.capacity_ = 0;
    return *this;
}

bool mivo_stringlist::assignFrom(const mivo_stringlist& other) noexcept {
    if (this == &other) return true;
    mivo_stringlist copy(raw{}, other);
    if (copy.capacity_ == failedMark) return false;
    *this = std::move(copy);
    return true;
}

bool mivo_stringlist::assignPieces(const mivo_string& text, char separator) noexcept {
    mivo_stringlist pieces(raw{}, text, separator);
    if (pieces.capacity_ == failedMark) return false;
    *this = std::move(pieces);
    return true;
}

// A NUL separator puts nothing between the elements: a text holds no NUL.
bool mivo_stringlist::joinInto(mivo_string& out, char separator) const noexcept {
    const bool separated = separator != '\0';
    unsigned long long total = (separated && count_ != 0) ? count_ - 1 : 0;
    for (unsigned index = 0; index < count_; ++index) total += items_[index].size_;
    return out.compose(total, [&](char* to) {
        for (unsigned index = 0; index < count_; ++index) {
            if (separated && index != 0) *to++ = separator;
            copyBytes(to, items_[index].data_, items_[index].size_);
            to += items_[index].size_;
        }
    });
}
