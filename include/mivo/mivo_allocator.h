// The module's one allocator. Every block the module allocates itself (parse
// copies, long command texts, answer blocks, the panel object) comes from
// `mivo_allocate` and goes back through `mivo_release`. Each module links its
// own copy, so the blocks of one module are never released by another. The
// two functions are the whole of allocator.cpp, so a test program can put its
// own pair in their place at link time; shipped modules keep the plain one.
#ifndef MIVO_ALLOCATOR_H
#define MIVO_ALLOCATOR_H

#include <cstddef>
#include <cstring>

// A block of `size` bytes (at least 1), or null when there is no memory.
void* mivo_allocate(std::size_t size) noexcept;
// Releases a block of `mivo_allocate`; null does nothing.
void mivo_release(void* block) noexcept;

// A block of `length` + 1 bytes holding the `length` characters at `text` and
// a NUL, or null when there is no memory. The parsers' copies and the answer
// blocks are made with it.
inline char* mivo_allocate_copy(const char* text, std::size_t length) noexcept {
    char* copy = static_cast<char*>(mivo_allocate(length + 1));
    if (copy == nullptr) return nullptr;
    if (length != 0) std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

#endif
