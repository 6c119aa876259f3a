// A file this process holds while the claim lives, so that another process
// (a second check writing into the same folder at the same time) does not
// take it meanwhile. A claim makes the file anew, never over one that
// exists (O_EXCL), or holds an existing one that no other process holds.
// The file is still read and written by its path; the claim only holds it:
// natively an flock on a descriptor of its own (close-on-exec), on Windows
// a lock on a byte range far past the file's end, which blocks neither.
#ifndef MIVO_HOST_FILE_CLAIM_H
#define MIVO_HOST_FILE_CLAIM_H

#include <string>

namespace mivo_host_emu {

class file_claim {
public:
    enum class taken {
        made,      // the file did not exist: made empty, and held
        existing,  // it existed and no one held it: held now
        held,      // it exists and another claim holds it
        failed     // it cannot be made or opened
    };

    file_claim() = default;
    ~file_claim() { release(); }
    file_claim(file_claim&& other) noexcept;
    file_claim& operator=(file_claim&& other) noexcept;
    file_claim(const file_claim&) = delete;
    file_claim& operator=(const file_claim&) = delete;

    // Claims `path` (releasing what this one held before).
    taken take(const std::string& path);
    // Lets the file go; the file stays.
    void release();

private:
#if defined(_WIN32)
    void* handle_ = nullptr;
#else
    int descriptor_ = -1;
#endif
};

}  // namespace mivo_host_emu

#endif
