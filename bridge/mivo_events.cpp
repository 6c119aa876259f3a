// The place of the status text inside a router status record, checked on
// every target; the view accessors themselves are inline in the header.
#include "mivo_events.h"

#include <cstddef>

static_assert(offsetof(router_status_event, text) == 16, "router_status_event layout");
