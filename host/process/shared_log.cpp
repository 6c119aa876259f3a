// The shared log natively: anonymous shared memory (mmap) and a file written
// with plain system calls. A spill writes the memory's bytes to the file,
// then notes them as spilled, then empties the memory, in that order: a
// child ended between any two of these leaves the parent each byte once.
#include "process/shared_log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <new>
#include <utility>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "process/whole_write.h"
#endif

namespace mivo_host_emu {

// At the memory's start: the bytes in the file, where in the log the
// memory's bytes start, and how many it holds.
struct shared_log::header {
    std::atomic<std::uint64_t> spilled{0};
    std::atomic<std::uint64_t> memory_from{0};
    std::atomic<std::uint64_t> used{0};
};

char* shared_log::ring() const { return reinterpret_cast<char*>(head() + 1); }

std::size_t shared_log::capacity() const { return size_ - sizeof(header); }

#if defined(_WIN32)

shared_log::shared_log(std::size_t, std::string spill_path) : spill_path_(std::move(spill_path)) {}

shared_log::~shared_log() = default;

bool shared_log::write_spill(const char*, std::size_t) const { return false; }

#else

shared_log::shared_log(std::size_t memory_bytes, std::string spill_path) : spill_path_(std::move(spill_path)) {
    const std::size_t size = std::max(memory_bytes, sizeof(header) + 4096);
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    memory_ = memory;
    size_ = size;
    new (memory_) header{};
}

shared_log::~shared_log() {
    if (memory_ == nullptr) return;
    munmap(memory_, size_);
    if (!kept_) unlink(spill_path_.c_str());
}

bool shared_log::write_spill(const char* bytes, std::size_t size) const {
    const int file = open(spill_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0) return false;
    const bool written = write_whole(file, bytes, size);
    return close(file) == 0 && written;
}

#endif

bool shared_log::spill() {
    header& h = *head();
    const std::uint64_t used = h.used.load(std::memory_order_relaxed);
    if (used == 0) return true;
    if (!write_spill(ring(), used)) return false;
    const std::uint64_t spilled = h.memory_from.load(std::memory_order_relaxed) + used;
    h.spilled.store(spilled, std::memory_order_release);
    h.used.store(0, std::memory_order_release);
    h.memory_from.store(spilled, std::memory_order_release);
    return true;
}

char* shared_log::reserve(std::size_t size) {
    if (memory_ == nullptr || size > capacity()) return nullptr;
    if (size > capacity() - head()->used.load(std::memory_order_relaxed) && !spill()) return nullptr;
    return ring() + head()->used.load(std::memory_order_relaxed);
}

void shared_log::commit(std::size_t size) {
    header& h = *head();
    h.used.store(h.used.load(std::memory_order_relaxed) + size, std::memory_order_release);
}

bool shared_log::append(const char* bytes, std::size_t size) {
    if (memory_ == nullptr) return false;
    if (char* room = reserve(size)) {
        std::copy(bytes, bytes + size, room);
        commit(size);
        return true;
    }
    if (size <= capacity() || !spill() || !write_spill(bytes, size)) return false;
    header& h = *head();
    const std::uint64_t spilled = h.spilled.load(std::memory_order_relaxed) + size;
    h.spilled.store(spilled, std::memory_order_release);
    h.memory_from.store(spilled, std::memory_order_release);
    return true;
}

std::uint64_t shared_log::spilled_bytes() const {
    return memory_ == nullptr ? 0 : head()->spilled.load(std::memory_order_acquire);
}

std::string shared_log::tail() const {
    if (memory_ == nullptr) return std::string();
    const header& h = *head();
    const std::uint64_t spilled = h.spilled.load(std::memory_order_acquire);
    const std::uint64_t from = h.memory_from.load(std::memory_order_acquire);
    const std::uint64_t used = std::min<std::uint64_t>(h.used.load(std::memory_order_acquire), capacity());
    // Bytes of the memory already in the file (a spill cut short by the end) are not read twice.
    const std::uint64_t skip = spilled > from ? spilled - from : 0;
    if (skip >= used) return std::string();
    return std::string(ring() + skip, static_cast<std::size_t>(used - skip));
}

}  // namespace mivo_host_emu
