// The heap in use: the sanitizers' allocator's count in a sanitized build
// (it replaces the C library's), else the C library's.
#include "process/heap_usage.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIVO_HEAP_OF_SANITIZER 1
// The sanitizers' runtime answers this (its header is not always installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
#define MIVO_HEAP_OF_GLIBC 1
#include <malloc.h>
#endif

namespace mivo_host_emu {

bool heap_in_use(std::size_t& bytes) {
#if defined(MIVO_HEAP_OF_SANITIZER)
    bytes = __sanitizer_get_current_allocated_bytes();
    return true;
#elif defined(MIVO_HEAP_OF_GLIBC)
    const struct mallinfo2 info = mallinfo2();
    bytes = info.uordblks + info.hblkhd;
    return true;
#else
    (void)bytes;
    return false;
#endif
}

}  // namespace mivo_host_emu
