// Heap memory of the string library: every block the library owns comes from
// allocate() and goes back through release(), through the program's pair
// when it has put one in place.
#include "string_memory.h"

#include "mivo_string_allocator.h"

#include <cstdlib>

namespace {

void* plainAllocate(std::size_t bytes) noexcept { return std::malloc(bytes); }
void plainRelease(void* block) noexcept { std::free(block); }

constexpr mivo_strings_allocator plainPair{plainAllocate, plainRelease};
mivo_strings_allocator current = plainPair;

}  // namespace

namespace mivo_strings_memory {

void* allocate(std::size_t bytes) noexcept { return current.allocate(bytes); }

void release(void* block) noexcept {
    if (block != nullptr) current.release(block);
}

}  // namespace mivo_strings_memory

void mivo_strings_use_allocator(const mivo_strings_allocator* allocator) noexcept {
    current = allocator != nullptr ? *allocator : plainPair;
}
