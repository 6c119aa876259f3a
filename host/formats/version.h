// The version of mivo_host: the project's version, set by the build.
#ifndef MIVO_HOST_VERSION_H
#define MIVO_HOST_VERSION_H

namespace mivo_host_emu {

inline const char* host_version() { return MIVO_HOST_VERSION; }

}  // namespace mivo_host_emu

#endif
