// The heap in use, from the C library's allocator.
#include "process/heap_usage.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mivo_host_emu {

bool heap_in_use(std::size_t& bytes) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 info = mallinfo2();
    bytes = info.uordblks + info.hblkhd;
    return true;
#else
    (void)bytes;
    return false;
#endif
}

}  // namespace mivo_host_emu
