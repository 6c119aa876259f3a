// The status text accessor; the other accessors are inline in the header.
// Each reads the record anew and never writes to it; each text comes out as
// a new mivo_string owned by the caller.
#include "mivo_events.h"

#include <cstddef>

namespace {

// Where the status text starts inside a router status record. The host stores
// the text there at whatever length it needs, so it is reached from the
// record's first byte and not through the declared one-character array.
constexpr std::size_t statusTextOffset = 16;
static_assert(offsetof(router_status_event, text) == statusTextOffset, "router_status_event layout");

const char* statusText(const router_status_event* event) noexcept {
    return reinterpret_cast<const char*>(event) + statusTextOffset;
}

}  // namespace

mivo_string router_status_ref::text() const { return mivo_string(statusText(event_)); }
