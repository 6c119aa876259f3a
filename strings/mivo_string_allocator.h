// Where the string library takes its heap memory from. By default it is the
// C run-time's malloc and free; a program may put its own pair underneath,
// to count the library's blocks or to refuse some of them. Panels never do.
#ifndef MIVO_STRING_ALLOCATOR_H
#define MIVO_STRING_ALLOCATOR_H

#include <cstddef>

#include "mivo_string.h"

// An allocation pair. `allocate` gives a block of `bytes` bytes (more than 0)
// or null, and must not throw; `release` takes back a block (never null).
// Blocks made before a pair is put in place are released through it, and the
// other way round, so a pair may count and refuse but must take its blocks
// from malloc and give them back to free.
struct mivo_strings_allocator {
    void* (*allocate)(std::size_t bytes) noexcept;
    void (*release)(void* block) noexcept;
};

// From now on the library's heap blocks come from `allocator` (copied; null
// puts malloc and free back). Not for use while another thread uses texts.
MIVO_STRING_API void mivo_strings_use_allocator(const mivo_strings_allocator* allocator) noexcept;

#endif
