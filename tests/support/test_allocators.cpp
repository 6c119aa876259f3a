// The counted allocators of test programs, over malloc and free, with the
// one failure switch both use.
#include "test_allocators.h"

#include <atomic>
#include <cstdlib>

#include "mivo_allocator.h"
#include "mivo_string_allocator.h"

namespace {

// Counts of one allocator and its one-shot failure switch.
class allocation_switch {
public:
    // The `nth` attempt from now fails (1 = the next); 0 turns failing off.
    void failAt(long nth) noexcept { countdown_.store(nth > 0 ? nth : 0); }

    // A block of `size` bytes (at least 1), or null for the attempt that is
    // to fail; the switch turns itself off once it has fired.
    void* allocate(std::size_t size) noexcept {
        if (failsNow()) return nullptr;
        void* block = std::malloc(size == 0 ? 1 : size);
        if (block == nullptr) return nullptr;
        ++given_;
        ++live_;
        return block;
    }
    void release(void* block) noexcept {
        if (block == nullptr) return;
        --live_;
        std::free(block);
    }

    long given() const noexcept { return given_.load(); }
    long live() const noexcept { return live_.load(); }

private:
    bool failsNow() noexcept {
        long remaining = countdown_.load();
        while (remaining > 0) {
            if (countdown_.compare_exchange_weak(remaining, remaining - 1)) return remaining == 1;
        }
        return false;
    }

    std::atomic<long> countdown_{0};  // attempts to go before the one that fails; 0: none fails
    std::atomic<long> given_{0};      // successful allocations; failed ones are not counted
    std::atomic<long> live_{0};       // blocks given and not yet released
};

allocation_switch moduleBlocks;
allocation_switch stringBlocks;

void* allocateString(std::size_t bytes) noexcept { return stringBlocks.allocate(bytes); }
void releaseString(void* block) noexcept { stringBlocks.release(block); }

// Puts the counted pair under the string library before main runs.
const bool stringsCounted = [] {
    const mivo_strings_allocator counted{allocateString, releaseString};
    mivo_strings_use_allocator(&counted);
    return true;
}();

}  // namespace

void* mivo_allocate(std::size_t size) noexcept { return moduleBlocks.allocate(size); }
void mivo_release(void* block) noexcept { moduleBlocks.release(block); }

void mivo_allocator_fail_at(long nth) noexcept { moduleBlocks.failAt(nth); }
long mivo_allocator_count() noexcept { return moduleBlocks.given(); }
long mivo_allocator_live_blocks() noexcept { return moduleBlocks.live(); }

void mivo_strings_fail_allocation(long nth) noexcept { stringBlocks.failAt(nth); }
long mivo_strings_allocation_count() noexcept { return stringBlocks.given(); }
long mivo_strings_live_blocks() noexcept { return stringBlocks.live(); }
