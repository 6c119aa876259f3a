// What the three reference panels share: the constants of the panel they
// stand in for, and the reading of the host's records and integers. Each
// reference panel is the same behaviour written another way, so that the
// table can put the real module next to it; every one sends exactly the texts
// the real module sends.
#ifndef MIVO_BENCH_REFERENCE_PANEL_H
#define MIVO_BENCH_REFERENCE_PANEL_H

#include <cstdint>
#include <cstring>

#include "mivo_client_callback.h"
#include "mivo_events.h"

namespace reference {

constexpr const char* routerInstance = "Ostrel HD-SDI Router";
constexpr const char* panelId = "1";
constexpr const char* layoutFile = "Tavrin.mivo_ui";
constexpr const char* sourceControl = "Sources";
constexpr const char* pickCommand = "index";
constexpr const char* tallyControl = "Mon_TALLY";
constexpr const char* tallyCommand = "text";
constexpr const char* clearSelection = "select=-1";
constexpr std::int32_t monitorDestination = 64;
constexpr std::int32_t deselectTimer = 1;
constexpr std::int32_t deselectInterval = 200;

// The 32-bit integer a host carries in a pointer's value.
inline std::int32_t pointer_integer(void* data) {
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(data));
}

// The status text stored inside a router status record.
inline const char* status_text(const router_status_event* event) { return reinterpret_cast<const char*>(event) + 16; }

// The signed decimal value at the start of a text: white space skipped, an
// optional sign, digits up to the first non-digit, saturating at the limits.
inline std::int32_t text_integer(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    const long long limit = negative ? 2147483648ll : 2147483647ll;
    long long magnitude = 0;
    for (; *text >= '0' && *text <= '9' && magnitude < limit; ++text) magnitude = magnitude * 10 + (*text - '0');
    if (magnitude > limit) magnitude = limit;
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace reference

#endif
