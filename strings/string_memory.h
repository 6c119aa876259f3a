// The one door through which the string library takes and returns heap
// memory. It never throws; a null result means the block could not be had
// (really, or because the program's allocation pair refused it).
#ifndef MIVO_STRING_MEMORY_H
#define MIVO_STRING_MEMORY_H

#include <cstddef>

namespace mivo_strings_memory {

// A block of `bytes` bytes (more than 0), aligned for any object, or null.
void* allocate(std::size_t bytes) noexcept;
// Gives back a block from allocate; null is ignored.
void release(void* block) noexcept;

// The longest text the library holds. Longer counts (a text too long to be
// counted in an unsigned) are refused like a failed allocation.
constexpr unsigned maxLength = ~0u - 1;
// The count reported for a text longer than maxLength.
constexpr unsigned tooLong = ~0u;

}  // namespace mivo_strings_memory

#endif
