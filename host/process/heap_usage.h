// How many bytes of this process's heap are in use, for the battery's leak
// case and `play --leaks`: the one place that asks the platform. Natively the
// C library's allocator (which the module shares) or a sanitizer's counts;
// on Windows every heap of the process is walked. Also where a sanitizer's
// leak checker is asked for the stacks of the blocks leaked.
#ifndef MIVO_HOST_HEAP_USAGE_H
#define MIVO_HOST_HEAP_USAGE_H

#include <cstddef>
#include <string>

namespace mivo_host_emu {

// The bytes the allocator has handed out and not taken back; false (and
// nothing measured) where the platform cannot tell.
bool heap_in_use(std::size_t& bytes);

// The report of the leak checker of a sanitizer's runtime in the process (a
// sanitized build, or the runtime preloaded for a sanitized module): every
// block leaked so far, with its allocation stack; the process goes on.
// Empty when there is no such checker (Windows), it is switched off
// (detect_leaks=0), or it found no leak.
std::string sanitizer_leak_report();

}  // namespace mivo_host_emu

#endif
