// The allocators of a test program: the module's allocator and the string
// library's heap, each counted and each with a one-shot failure switch. A
// test program gets them by linking the mivo_test_allocators objects, which
// put their own mivo_allocate and mivo_release in place of the shipped pair
// and put a counting pair under the string library before main runs.
#ifndef MIVO_TEST_ALLOCATORS_H
#define MIVO_TEST_ALLOCATORS_H

// The module's allocator: make the `nth` allocation from now fail (1 = the
// next one; 0 turns failing off; it fails once), and count what was given.
void mivo_allocator_fail_at(long nth) noexcept;
long mivo_allocator_count() noexcept;        // allocations given since start
long mivo_allocator_live_blocks() noexcept;  // blocks not yet released

// The same for the string library's heap blocks.
void mivo_strings_fail_allocation(long nth) noexcept;
long mivo_strings_allocation_count() noexcept;
long mivo_strings_live_blocks() noexcept;

#endif
