// The state of serve's panel object as one JSON document (GET /api/state and
// the feed's "state" events): its panels and controls, its watched
// crosspoints with their labels, its running timers, the time and the
// breaches. It only reads the session.
#ifndef MIVO_HOST_STATE_JSON_H
#define MIVO_HOST_STATE_JSON_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/text_safety.h"
#include "world/panel_id.h"
#include "world/session_view.h"

namespace mivo_host_emu {

// The state document, written anew at each look from the pieces kept
// written: what the build, a panel's and a control's names and a selector's
// items (the most of the document) write is kept for the next look, and
// rewritten only when what it is written from changed.
class state_document {
public:
    // `build` describes the module's build loaded (its time and size), `reloads` how many loads followed the first.
    // The text is valid until the next look.
    std::string_view text(const session_view& view, panel_id who, const std::string& build, int reloads);

private:
    // A text kept written as a JSON string while it stays the same.
    class kept_text {
    public:
        std::string_view json(std::string_view text);

    private:
        bool written_ = false;
        std::string text_;
        std::string json_;
    };
    // What is kept of each control and panel, by its place in the document.
    struct kept_control {
        kept_text command;
        kept_text id;
    };
    struct kept_panel {
        kept_text id;
        kept_text title;
        std::vector<kept_control> controls;
    };
    struct written_items {
        std::vector<std::string> captions;  // of items 1 to N
        std::string json;
    };
    const std::string& items(const control& selector);
    void put_panels(const std::vector<panel_layout>& panels);
    void put_control(const control& each, kept_control& kept);

    json_buffer out_;  // the document being written; its storage kept for the next
    kept_text build_;
    std::vector<kept_panel> panels_;
    std::vector<written_items> items_;
};

// A JSON document as one line; bytes that are not UTF-8 are replaced.
template <typename Json>
std::string dumped(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace mivo_host_emu

#endif
