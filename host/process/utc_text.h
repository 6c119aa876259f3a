// A moment written as UTC text: the platform's reentrant conversion behind
// one call, for the file names, stamps and build labels of the front ends.
#ifndef MIVO_HOST_UTC_TEXT_H
#define MIVO_HOST_UTC_TEXT_H

#include <ctime>
#include <string>

namespace mivo_host_emu {

// `when` in UTC through strftime's `format` (at most 63 characters written).
std::string utc_text(std::time_t when, const char* format);

}  // namespace mivo_host_emu

#endif
