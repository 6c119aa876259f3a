// Replaces malloc, its relatives and the global operator new and delete for
// the whole bench process, modules loaded later included, so that every heap
// block any of them takes is counted. The blocks themselves come from the C
// library's own allocator; this file only counts, per thread, and never
// changes what a caller gets.
#include "heap_counter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <new>

extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* block);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

// Initial-exec TLS of the executable: reading it never allocates.
__attribute__((tls_model("initial-exec"))) thread_local long allocationsMade = 0;
__attribute__((tls_model("initial-exec"))) thread_local long long bytesLive = 0;
__attribute__((tls_model("initial-exec"))) thread_local bool bytesTracked = false;

long long usableBytes(void* block) noexcept {
    return bytesTracked && block != nullptr ? static_cast<long long>(malloc_usable_size(block)) : 0;
}

void* noteAllocated(void* block) noexcept {
    if (block != nullptr) {
        ++allocationsMade;
        bytesLive += usableBytes(block);
    }
    return block;
}

void noteReleased(void* block) noexcept { bytesLive -= usableBytes(block); }

void* alignedBlock(std::size_t alignment, std::size_t size) noexcept {
    return noteAllocated(__libc_memalign(alignment, size));
}

void* newBlock(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void* newAlignedBlock(std::size_t size, std::align_val_t alignment) {
    void* block = alignedBlock(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

}  // namespace

heap_figures heap_now() noexcept { return heap_figures{allocationsMade, bytesLive}; }

void heap_track_bytes(bool on) noexcept { bytesTracked = on; }

extern "C" {

void* malloc(std::size_t size) noexcept { return noteAllocated(__libc_malloc(size)); }

void free(void* block) noexcept {
    noteReleased(block);
    __libc_free(block);
}

void* calloc(std::size_t count, std::size_t size) noexcept { return noteAllocated(__libc_calloc(count, size)); }

// A realloc counts as one allocation; the old block's bytes leave the live
// figure only when the call succeeded.
void* realloc(void* block, std::size_t size) noexcept {
    const long long before = usableBytes(block);
    void* moved = __libc_realloc(block, size);
    if (moved != nullptr || size == 0) bytesLive -= before;
    return noteAllocated(moved);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept { return alignedBlock(alignment, size); }

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept { return alignedBlock(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = alignedBlock(alignment, size);
    if (block == nullptr) return ENOMEM;
    *out = block;
    return 0;
}

}  // extern "C"

void* operator new(std::size_t size) { return newBlock(size); }
void* operator new[](std::size_t size) { return newBlock(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return newAlignedBlock(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return newAlignedBlock(size, alignment); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
