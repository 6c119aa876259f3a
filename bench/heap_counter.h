// What the bench process has taken from the heap. The figures are kept by
// the replacement of malloc and of the global operator new and delete in
// counted_heap.cpp, per thread, so a benchmark reads the figures of its own
// thread only. Programs that do not link counted_heap.cpp must not call this.
#ifndef MIVO_BENCH_HEAP_COUNTER_H
#define MIVO_BENCH_HEAP_COUNTER_H

struct heap_figures {
    long allocations;     // blocks handed out since the thread started
    long long liveBytes;  // usable bytes taken minus released while bytes were tracked
};

heap_figures heap_now() noexcept;

// Bytes are tracked only between these calls, since asking the C library for
// a block's size costs time that the timed runs must not pay; allocations
// are always counted.
void heap_track_bytes(bool on) noexcept;

#endif
