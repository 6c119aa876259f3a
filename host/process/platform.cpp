/*
 * Gives each platform its own version of the same small calls, chosen by _WIN32: mostly fixed
 * answers on Windows, stat and fseeko elsewhere, with whole writes to a descriptor only in the
 * native half.
 */
#include "process/platform.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "process/whole_write.h"
#endif

namespace mivo_host_emu {

#if defined(_WIN32)

std::uint64_t file_number(const std::string&) { return 0; }

bool seek_to(std::FILE* file, std::uint64_t offset) {
    return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
}

bool loaded_file_removable() { return false; }

bool listener_reuses_address() { return false; }

#else

std::uint64_t file_number(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_ino) : 0;
}

bool seek_to(std::FILE* file, std::uint64_t offset) { return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0; }

bool loaded_file_removable() { return true; }

bool listener_reuses_address() { return true; }

// A write may take fewer bytes than asked: of 10 with 4 taken, the next round sends the other 6.
// EINTR is tried again; zero or another error gives false.
bool write_whole(int descriptor, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t done = write(descriptor, text, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        text += done;
        length -= static_cast<std::size_t>(done);
    }
    return true;
}

#endif

}  // namespace mivo_host_emu
