// Claims natively by flock, on Windows by LockFileEx. A file just made is
// waited for: another claim may hold it for the moment it takes to see that
// it is empty (and so not its own), never longer.
#include "process/file_claim.h"

#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace mivo_host_emu {

#if defined(_WIN32)

namespace {

// The locked range: far past any reproducer's end, so that reading and
// writing the file (which Windows blocks in a locked range) are never refused.
constexpr DWORD lock_offset_high = 0x7FFFFFFF;

bool lock(HANDLE file, bool wait) {
    OVERLAPPED at{};
    at.OffsetHigh = lock_offset_high;
    const DWORD how = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    return LockFileEx(file, how, 0, 1, 0, &at) != 0;
}

}  // namespace

file_claim::file_claim(file_claim&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

file_claim& file_claim::operator=(file_claim&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

file_claim::taken file_claim::take(const std::string& path) {
    release();
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    taken how = taken::made;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (GetLastError() != ERROR_FILE_EXISTS) return taken::failed;
        how = taken::existing;
        file = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return taken::failed;
    }
    if (!lock(file, how == taken::made)) {
        CloseHandle(file);
        return taken::held;
    }
    handle_ = file;
    return how;
}

void file_claim::release() {
    if (handle_ == nullptr) return;
    CloseHandle(static_cast<HANDLE>(handle_));  // its lock goes with it
    handle_ = nullptr;
}

#else

file_claim::file_claim(file_claim&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

file_claim& file_claim::operator=(file_claim&& other) noexcept {
    if (this != &other) {
        release();
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

file_claim::taken file_claim::take(const std::string& path) {
    release();
    taken how = taken::made;
    int file = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0) {
        if (errno != EEXIST) return taken::failed;
        how = taken::existing;
        file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) return taken::failed;
    }
    if (flock(file, how == taken::made ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        close(file);
        return taken::held;
    }
    descriptor_ = file;
    return how;
}

void file_claim::release() {
    if (descriptor_ < 0) return;
    close(descriptor_);  // its lock goes with it
    descriptor_ = -1;
}

#endif

}  // namespace mivo_host_emu
