// The module's one allocator: plain malloc and free, with counters and a
// one-shot failure switch for tests. It never throws and never aborts.
#include "mivo_allocator.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Allocations still to go before the one that fails; 0 means none fails.
std::atomic<long> failCountdown{0};
// Successful allocations since start; failed ones are not counted.
std::atomic<long> allocationCount{0};
// Blocks handed out and not yet released.
std::atomic<long> liveBlocks{0};

// True when this allocation is the one the test hook asked to fail. The
// switch turns itself off once it has fired.
bool failThisAllocation() noexcept {
    long remaining = failCountdown.load();
    while (remaining > 0) {
        if (failCountdown.compare_exchange_weak(remaining, remaining - 1)) {
            return remaining == 1;
        }
    }
    return false;
}

}  // namespace

void* mivo_allocate(std::size_t size) noexcept {
    if (failThisAllocation()) return nullptr;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    ++allocationCount;
    ++liveBlocks;
    return block;
}

void mivo_release(void* block) noexcept {
    if (block == nullptr) return;
    --liveBlocks;
    std::free(block);
}

char* mivo_allocate_copy(const char* text, std::size_t length) noexcept {
    char* copy = static_cast<char*>(mivo_allocate(length + 1));
    if (copy == nullptr) return nullptr;
    if (length != 0) std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void mivo_allocator_fail_at(long nth) noexcept { failCountdown.store(nth > 0 ? nth : 0); }

long mivo_allocator_count() noexcept { return allocationCount.load(); }

long mivo_allocator_live_blocks() noexcept { return liveBlocks.load(); }
