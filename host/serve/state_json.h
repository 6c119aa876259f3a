// The state of serve's panel object as one JSON document (GET /api/state and
// the feed's "state" events): its panels and controls, its watched
// crosspoints with their labels, its running timers, the time and the
// breaches. It only reads the session.
#ifndef MIVO_HOST_STATE_JSON_H
#define MIVO_HOST_STATE_JSON_H

#include <string>
#include <vector>

#include "world/session_view.h"
#include "world/panel_id.h"

namespace mivo_host_emu {

// The state document, written anew at each look. What a selector's items
// write (the most of the document, and seldom changed) is kept for the next
// look at the same captions.
class state_document {
public:
    // `build` describes the module's build loaded (its time and size), `reloads` how many loads followed the first.
    std::string text(const session_view& view, panel_id who, const std::string& build, int reloads);

private:
    struct written_items {
        std::vector<std::string> captions;  // of items 1 to N
        std::string json;
    };
    const std::string& items(const control& selector);

    std::vector<written_items> items_;
};

// A JSON document as one line; bytes that are not UTF-8 are replaced.
template <typename Json>
std::string dumped(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace mivo_host_emu

#endif
