// How a text's contents are replaced: the one place that decides between the
// object's own buffer and a heap block, shared by the text and list code.
// Everything here is noexcept and reports a failed allocation as false with
// the text left as it was.
#ifndef MIVO_TEXT_STORAGE_H
#define MIVO_TEXT_STORAGE_H

#include "string_memory.h"

#include <cstring>

namespace mivo_strings_storage {

using mivo_strings_memory::inlineCapacity;
using mivo_strings_memory::maxLength;

// The fields of one text: `data` is `local` or a heap block of capacity + 1
// bytes. Not owned; a view
// that lets the helpers below change the text they are given.
struct TextStorage {
    char*& data;
    unsigned& size;
    unsigned& capacity;
    char* local;
};

// Copies between buffers that do not overlap; `count` may be 0 with null.
inline void copyBytes(char* to, const char* from, unsigned count) noexcept {
    if (count != 0) std::memcpy(to, from, count);
}

// Copies between buffers that may overlap; `count` may be 0 with null.
inline void moveBytes(char* to, const char* from, unsigned count) noexcept {
    if (count != 0) std::memmove(to, from, count);
}

// A heap block for a text of up to `capacity` bytes and its NUL, or null.
inline char* allocateText(unsigned capacity) noexcept {
    return static_cast<char*>(mivo_strings_memory::allocate(std::size_t{capacity} + 1));
}

// Gives back the heap block, if any, and makes the local buffer the store.
// Leaves size and the local buffer's bytes alone.
inline void dropBlock(TextStorage text) noexcept {
    if (text.data != text.local) mivo_strings_memory::release(text.data);
    text.data = text.local;
    text.capacity = inlineCapacity;
}

// Makes `block` (a heap block of capacity + 1 bytes holding a text of `size`
// bytes and its NUL) the text's store, giving back the block it had.
inline void installBlock(TextStorage text, char* block, unsigned capacity, unsigned size) noexcept {
    dropBlock(text);
    text.data = block;
    text.capacity = capacity;
    text.size = size;
}

// Replaces the text by `total` bytes that write(destination) puts there.
// write may read the old text (and any other): the new text is built apart
// and installed only once it is complete. False, nothing changed, when the
// total is too long or its block cannot be had.
template <class Write>
bool compose(TextStorage text, unsigned long long total, const Write& write) noexcept {
    if (total > maxLength) return false;
    const unsigned count = static_cast<unsigned>(total);
    if (count <= inlineCapacity) {
        char built[inlineCapacity + 1];
        write(built);
        dropBlock(text);
        copyBytes(text.local, built, count);
        text.local[count] = '\0';
        text.size = count;
        return true;
    }
    char* const block = allocateText(count);
    if (block == nullptr) return false;
    write(block);
    block[count] = '\0';
    installBlock(text, block, count, count);
    return true;
}

}  // namespace mivo_strings_storage

#endif
