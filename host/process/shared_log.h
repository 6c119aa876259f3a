// A log that a forked child appends to and its parent reads once the child
// has ended, however it ended (a crash, a kill, an exit of the module's,
// every descriptor closed): a bounded piece of memory shared across the fork,
// spilled into a file whenever it fills. The file is opened by its path for
// each spill and closed again, so that code in the child closing every
// descriptor loses nothing. The child's memory and the parent's hold at most
// the piece at any length of the log; the file holds the rest. It knows
// nothing of what the bytes say. Where memory cannot be shared across a fork
// (Windows, which has no fork) it is never usable, and the child tells its
// parent otherwise.
#ifndef MIVO_HOST_SHARED_LOG_H
#define MIVO_HOST_SHARED_LOG_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace mivo_host_emu {

class shared_log {
public:
    // Made by the parent before the fork: `memory_bytes` of shared memory,
    // and the file `spill_path`, made by the child's first spill.
    shared_log(std::size_t memory_bytes, std::string spill_path);
    // Unmaps the memory; removes the file unless kept (keep_spill).
    ~shared_log();
    shared_log(const shared_log&) = delete;
    shared_log& operator=(const shared_log&) = delete;

    bool usable() const { return memory_ != nullptr; }

    // In the child. Room for `size` bytes at the log's end, what the memory
    // holds spilled first when they do not fit; null when they cannot be had
    // (more than the memory holds, or the spill failed). Then commit(size).
    // Neither allocates.
    char* reserve(std::size_t size);
    void commit(std::size_t size);
    // Appends `size` bytes; more than the memory holds go to the file at
    // once. False when they could not be appended (nothing of them was).
    bool append(const char* bytes, std::size_t size);

    // In the parent, once the child has ended: the log is the file's first
    // spilled_bytes() bytes, then tail().
    std::uint64_t spilled_bytes() const;
    std::string tail() const;
    const std::string& spill_path() const { return spill_path_; }
    // The file is the caller's from now on: it is left in place.
    void keep_spill() { kept_ = true; }

private:
    struct header;
    header* head() const { return static_cast<header*>(memory_); }
    char* ring() const;
    std::size_t capacity() const;
    // Writes `size` bytes at the file's end; false when it cannot be opened or written.
    bool write_spill(const char* bytes, std::size_t size) const;
    // Moves what the memory holds into the file.
    bool spill();

    void* memory_ = nullptr;
    std::size_t size_ = 0;
    std::string spill_path_;
    bool kept_ = false;
};

}  // namespace mivo_host_emu

#endif
