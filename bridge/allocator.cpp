// The module's allocator as shipped: plain malloc and free. It never throws
// and never aborts. Test programs link their own pair in its place.
#include "mivo_allocator.h"

#include <cstdlib>

void* mivo_allocate(std::size_t size) noexcept { return std::malloc(size == 0 ? 1 : size); }

void mivo_release(void* block) noexcept { std::free(block); }
