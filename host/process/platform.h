// Small platform rules the floors above ask for, each behind one call, so
// that no code outside this folder tells the platforms apart.
#ifndef MIVO_HOST_PLATFORM_H
#define MIVO_HOST_PLATFORM_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace mivo_host_emu {

// The file system's number of the file at `path` (its inode): a file
// written anew under the same name has another. 0 where the platform gives
// none (Windows) or the file cannot be read.
std::uint64_t file_number(const std::string& path);

// Moves `file` to `offset` from its start, past 2 GiB too (a long is 32
// bits on Windows). False when it cannot.
bool seek_to(std::FILE* file, std::uint64_t offset);

// Whether the file of a loaded module may be removed while it stays loaded
// (natively; a loaded DLL cannot be).
bool loaded_file_removable();

// Whether a listening socket takes the reuse-address option: natively it
// lets a new server bind a port a closed one left waiting, while a second
// server on a port in use still fails; on Windows the same option would let
// that second server share the port, so it is left off.
bool listener_reuses_address();

}  // namespace mivo_host_emu

#endif
