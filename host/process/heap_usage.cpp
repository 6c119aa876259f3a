// The heap in use: a sanitizer's count when its runtime is in the process
// (built in, or preloaded for a sanitized module: it replaces the C
// library's allocator), else the C library's; on Windows the busy blocks of
// every heap of the process, walked (the C runtime the module and the host
// share allocates from one of them).
#include "process/heap_usage.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIVO_HEAP_OF_SANITIZER 1
// The sanitizers' runtime answers this (its header is not always installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif
#if !defined(_WIN32)
#define MIVO_SANITIZER_LOOKED_UP 1
#include <dlfcn.h>
#endif
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
#define MIVO_HEAP_OF_GLIBC 1
#include <malloc.h>
#elif defined(_WIN32)
#define MIVO_HEAP_OF_WINDOWS 1
#include <windows.h>
#endif

namespace mivo_host_emu {
namespace {

#if defined(MIVO_SANITIZER_LOOKED_UP)
// A function of a sanitizer's runtime in the process, or null.
template <typename Function>
Function* sanitizer_function(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_DEFAULT, name));
}
#endif

#if defined(MIVO_HEAP_OF_WINDOWS)
// The bytes of the busy blocks of `heap`, walked while it is locked.
std::size_t busy_bytes(HANDLE heap) {
    const bool locked = HeapLock(heap) != 0;
    std::size_t bytes = 0;
    PROCESS_HEAP_ENTRY entry{};
    entry.lpData = nullptr;
    while (HeapWalk(heap, &entry) != 0) {
        if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) bytes += entry.cbData;
    }
    if (locked) HeapUnlock(heap);
    return bytes;
}

// Every heap of the process, summed; false when they cannot be listed. The
// list is taken into a fixed array, so that the reading allocates nothing.
bool windows_heaps_in_use(std::size_t& bytes) {
    constexpr DWORD most_heaps = 256;
    HANDLE heaps[most_heaps];
    const DWORD count = GetProcessHeaps(most_heaps, heaps);
    if (count == 0 || count > most_heaps) return false;
    std::size_t total = 0;
    for (DWORD i = 0; i < count; ++i) total += busy_bytes(heaps[i]);
    bytes = total;
    return true;
}
#endif

}  // namespace

bool heap_in_use(std::size_t& bytes) {
#if defined(MIVO_HEAP_OF_SANITIZER)
    bytes = __sanitizer_get_current_allocated_bytes();
    return true;
#else
#if defined(MIVO_SANITIZER_LOOKED_UP)
    using count_function = std::size_t();
    static count_function* const preloaded =
        sanitizer_function<count_function>("__sanitizer_get_current_allocated_bytes");
    if (preloaded != nullptr) {
        bytes = preloaded();
        return true;
    }
#endif
#if defined(MIVO_HEAP_OF_GLIBC)
    const struct mallinfo2 info = mallinfo2();
    bytes = info.uordblks + info.hblkhd;
    return true;
#elif defined(MIVO_HEAP_OF_WINDOWS)
    return windows_heaps_in_use(bytes);
#else
    (void)bytes;
    return false;
#endif
#endif
}

}  // namespace mivo_host_emu
