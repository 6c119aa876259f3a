// The state of serve's panel object as one JSON document (GET /api/state and
// the feed's "state" events): its panels and controls, its watched
// crosspoints with their labels, its running timers, the time and the
// breaches. It only reads the session.
#ifndef MIVO_HOST_STATE_JSON_H
#define MIVO_HOST_STATE_JSON_H

#include <string>

#include "world/session_view.h"

namespace mivo_host_emu {

// `build` describes the module's build loaded (its time and size), `reloads` how many loads followed the first.
std::string state_json(const session_view& view, int who, const std::string& build, int reloads);

// A JSON document as one line; bytes that are not UTF-8 are replaced.
template <typename Json>
std::string dumped(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace mivo_host_emu

#endif
