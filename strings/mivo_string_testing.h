// Test hooks of the string library: count its heap allocations and make one
// of them fail. Only tests and benchmarks include this; panels never do.
#ifndef MIVO_STRING_TESTING_H
#define MIVO_STRING_TESTING_H

#include "mivo_string.h"

// Makes the `nth` heap allocation from now fail (1 = the next one); 0 turns
// failing off. The failure happens once.
MIVO_STRING_API void mivo_strings_fail_allocation(long nth) noexcept;
// Heap allocations made by the library since the process started.
MIVO_STRING_API long mivo_strings_allocation_count() noexcept;
// Heap blocks of the library alive right now (allocated and not yet released).
MIVO_STRING_API long mivo_strings_live_blocks() noexcept;

#endif
