// Heap memory of the string library and its test hooks. Every block the
// library owns comes from allocate() and goes back through release(), so the
// counters here are the whole truth about the library's heap use.
#include "string_memory.h"

#include "mivo_string_testing.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<long> allocationsMade{0};
std::atomic<long> blocksAlive{0};
// Attempts left until the one that fails; 0 means none fails.
std::atomic<long> attemptsUntilFailure{0};

// True when this allocation attempt is the one a test asked to fail.
bool failThisAttempt() noexcept {
    long pending = attemptsUntilFailure.load(std::memory_order_relaxed);
    while (pending > 0) {
        if (attemptsUntilFailure.compare_exchange_weak(pending, pending - 1, std::memory_order_relaxed))
            return pending == 1;
    }
    return false;
}

}  // namespace

namespace mivo_strings_memory {

void* allocate(std::size_t bytes) noexcept {
    if (failThisAttempt()) return nullptr;
    void* block = std::malloc(bytes);
    if (block == nullptr) return nullptr;
    allocationsMade.fetch_add(1, std::memory_order_relaxed);
    blocksAlive.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void release(void* block) noexcept {
    if (block == nullptr) return;
    blocksAlive.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

}  // namespace mivo_strings_memory

void mivo_strings_fail_allocation(long nth) noexcept {
    attemptsUntilFailure.store(nth > 0 ? nth : 0, std::memory_order_relaxed);
}

long mivo_strings_allocation_count() noexcept {
    return allocationsMade.load(std::memory_order_relaxed);
}

long mivo_strings_live_blocks() noexcept {
    return blocksAlive.load(std::memory_order_relaxed);
}
