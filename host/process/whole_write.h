// A write of a whole text to a descriptor with plain system calls, for this
// folder's own POSIX code (the crash path may use it: it takes no lock and
// allocates nothing). Not for the floors above: they write through stdio.
#ifndef MIVO_HOST_WHOLE_WRITE_H
#define MIVO_HOST_WHOLE_WRITE_H

#if !defined(_WIN32)
#include <cstddef>

namespace mivo_host_emu {

// Writes all `length` bytes of `text` to `descriptor`, again after an
// interrupted write; false when a write fails or takes nothing.
bool write_whole(int descriptor, const char* text, std::size_t length);

}  // namespace mivo_host_emu
#endif

#endif
