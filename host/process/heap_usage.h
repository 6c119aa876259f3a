// How many bytes of this process's heap are in use, for the battery's leak
// case and `play --leaks`: the one place that asks the platform. Natively the
// C library's allocator (which the module shares) or a sanitizer's counts;
// on Windows every heap of the process is walked.
#ifndef MIVO_HOST_HEAP_USAGE_H
#define MIVO_HOST_HEAP_USAGE_H

#include <cstddef>

namespace mivo_host_emu {

// The bytes the allocator has handed out and not taken back; false (and
// nothing measured) where the platform cannot tell.
bool heap_in_use(std::size_t& bytes);

}  // namespace mivo_host_emu

#endif
