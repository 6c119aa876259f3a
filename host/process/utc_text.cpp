/*
 * Breaks a time into UTC fields, then formats them in a local buffer.
 */
#include "process/utc_text.h"

namespace mivo_host_emu {

std::string utc_text(std::time_t when, const char* format) {
    std::tm parts{};
#if defined(_WIN32)
    gmtime_s(&parts, &when);
#else
    gmtime_r(&when, &parts);
#endif
    char text[64];
    const std::size_t written = std::strftime(text, sizeof text, format, &parts);
    // strftime returns 0 when the text does not fit, which gives an empty string.
    return std::string(text, written);
}

}  // namespace mivo_host_emu
