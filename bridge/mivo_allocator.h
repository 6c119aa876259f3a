// The module's one allocator. Every block the module allocates itself (parse
// copies, answer blocks, the panel object) comes from `mivo_allocate` and goes
// back through `mivo_release`. Each module links its own copy, so the blocks of
// one module are never released by another.
#ifndef MIVO_ALLOCATOR_H
#define MIVO_ALLOCATOR_H

#include <cstddef>

// A block of `size` bytes (at least 1), or null when there is no memory.
void* mivo_allocate(std::size_t size) noexcept;
// Releases a block of `mivo_allocate`; null does nothing.
void mivo_release(void* block) noexcept;
// A block of `length` + 1 bytes holding the `length` characters at `text` and
// a NUL, or null when there is no memory. The parsers' copies and the answer
// blocks are made with it.
char* mivo_allocate_copy(const char* text, std::size_t length) noexcept;

// Test hooks: make the `nth` allocation from now fail (1 = the next one; 0 turns
// failing off; it fails once), and count what was allocated.
void mivo_allocator_fail_at(long nth) noexcept;
long mivo_allocator_count() noexcept;        // allocations since start
long mivo_allocator_live_blocks() noexcept;  // blocks not yet released

#endif
