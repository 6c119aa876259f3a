// Reading a session for front ends.
#include "world/session_view.h"

#include <algorithm>

#include "world/session.h"

namespace mivo_host_emu {

// Answers a front end's questions by reading the session's records and its world, and changes
// neither. Questions about one panel object go through record or space, which turn an unknown
// number into null or an empty space, so the methods built on them need no check of their own.
// References and pointers returned lead into the session's own data; watched_crosspoints and
// unread build copies.
const panel_record* session_view::record(panel_id who) const { return host_.record(who); }

const panel_space& session_view::space(panel_id who) const {
    // One empty space shared by all views. It is static because callers return references into it,
    // which must outlive this call.
    static const panel_space none;
    return record(who) != nullptr ? host_.world_.space(who) : none;
}

bool session_view::alive(panel_id who) const {
    const panel_record* rec = record(who);
    return rec != nullptr && rec->phase == panel_phase::alive;
}

bool session_view::made(panel_id who) const {
    const panel_record* rec = record(who);
    // An object being destroyed or already destroyed still counts as made, unlike in alive; only
    // one still in creation or without a panel does not.
    return rec != nullptr && rec->phase != panel_phase::creating && rec->phase != panel_phase::absent;
}

const std::vector<panel_layout>& session_view::panels(panel_id who) const { return space(who).panels; }

const panel_layout* session_view::find_panel(panel_id who, std::string_view id) const {
    return space(who).find_panel(id);
}

const std::vector<watch_range>& session_view::watches(panel_id who) const { return space(who).watches; }

const std::vector<timer_entry>& session_view::timers(panel_id who) const { return space(who).timers; }

bool session_view::timer_running(panel_id who, std::int32_t id) const { return space(who).find_timer(id) != nullptr; }

const panel_asked& session_view::asked(panel_id who) const { return space(who).asked; }

std::vector<crosspoint> session_view::watched_crosspoints(panel_id who) const {
    std::vector<crosspoint> listed;
    for (const watch_range& range : watches(who)) {
        const router_setup* router = find_router(range.device);
        if (router == nullptr) continue;
        const auto destinations = static_cast<std::int32_t>(router->routed.size());
        // Destinations count from 1 while routed counts from 0, hence d - 1 below. A watch from 0
        // to 5 on a router with 4 destinations gives 1 to 4, read from routed[0] to routed[3].
        for (std::int32_t d = std::max(range.first, 1); d <= std::min(range.last, destinations); ++d) {
            // The bound covers all watches together, so reaching it ends the whole list. A
            // destination inside two watches is listed twice and counts twice.
            if (listed.size() == most_crosspoints) return listed;
            listed.push_back(crosspoint{router, d, router->routed[static_cast<std::size_t>(d - 1)]});
        }
    }
    return listed;
}

std::vector<std::string> session_view::unread(panel_id who) const {
    const panel_record* rec = record(who);
    if (rec == nullptr) return {};
    std::vector<std::string> texts;
    texts.reserve(rec->unread.size());
    for (std::size_t i = 0; i < rec->unread.size(); ++i) texts.push_back(rec->unread.at(i));
    return texts;
}

const router_setup* session_view::find_router(std::int32_t device) const { return host_.world_.find_router(device); }

const std::vector<router_setup>& session_view::routers() const { return host_.world_.routers(); }

std::int64_t session_view::now() const { return host_.world_.now(); }

bool session_view::earliest_tick(std::int64_t& at) const { return host_.world_.earliest_tick(at); }

const std::vector<breach_record>& session_view::breaches() const { return host_.contract_.breaches(); }

int session_view::input_errors() const { return host_.input_errors_; }

}  // namespace mivo_host_emu
