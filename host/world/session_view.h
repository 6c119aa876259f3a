// What a front end reads of a session: a panel object's panels and controls,
// its watches, timers and watched crosspoints, the routers, the world's time,
// the breaches found, and the command texts a panel sent that no expectation
// has taken yet. It only reads: everything that changes the world (a pick, a
// route, a press) or takes a sent text is a session method. A view is a
// reference to its session and lives no longer than it.
#ifndef MIVO_HOST_SESSION_VIEW_H
#define MIVO_HOST_SESSION_VIEW_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "world/contract.h"
#include "world/world.h"
#include "world/panel_id.h"

namespace mivo_host_emu {

class session;
struct panel_record;

// One watched destination of a router and the source routed to it.
struct crosspoint {
    const router_setup* router = nullptr;
    std::int32_t destination = 0;
    std::int32_t source = 0;
};

class session_view {
public:
    // The most crosspoints `watched_crosspoints` lists, however wide a watch is.
    static constexpr std::size_t most_crosspoints = 256;

    explicit session_view(const session& host) : host_(host) {}

    // ---- a panel object (`who`); an unknown number (0 too) has nothing
    bool alive(panel_id who) const;
    // Whether the export gave panel object `who` a panel.
    bool made(panel_id who) const;
    const std::vector<panel_layout>& panels(panel_id who) const;
    const panel_layout* find_panel(panel_id who, std::string_view id) const;
    const std::vector<watch_range>& watches(panel_id who) const;
    const std::vector<timer_entry>& timers(panel_id who) const;
    bool timer_running(panel_id who, std::int32_t id) const;
    // What it asked of the world since it was made (world.h).
    const panel_asked& asked(panel_id who) const;
    // The crosspoints of its watches on routers that exist, in watch order,
    // at most `most_crosspoints`.
    std::vector<crosspoint> watched_crosspoints(panel_id who) const;
    // The command texts it sent that no expectation took, oldest first (a copy).
    std::vector<std::string> unread(panel_id who) const;

    // ---- the routers
    const router_setup* find_router(std::int32_t device) const;
    const std::vector<router_setup>& routers() const;
    // The label a router report shows for `index` (status_text).
    static std::string label(const router_setup& router, std::int32_t index) { return status_text(router, index); }

    // ---- time
    std::int64_t now() const;
    // The time of the earliest tick of any timer; false when none runs.
    bool earliest_tick(std::int64_t& at) const;

    // ---- what the checks found
    const std::vector<breach_record>& breaches() const;
    // Bad input files met while running (a layout "PS" names).
    int input_errors() const;

private:
    // The record of panel object `who`, or null.
    const panel_record* record(panel_id who) const;
    // The space of panel object `who`, or an empty one.
    const panel_space& space(panel_id who) const;

    const session& host_;
};

}  // namespace mivo_host_emu

#endif
