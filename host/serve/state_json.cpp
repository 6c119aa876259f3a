// The state document.
#include "serve/state_json.h"

#include <nlohmann/json.hpp>

#include "formats/text_file.h"

namespace mivo_host_emu {
namespace {

using json = nlohmann::json;

json selector_json(const control& each) {
    json c = {{"kind", "selector"}, {"command", each.command}};
    std::int32_t selected = -1;
    const std::string* chosen = each.value("select");
    if (chosen == nullptr || !parse_int(*chosen, selected) || selected < 1 || selected > each.items) selected = -1;
    c["selected"] = selected;
    json items = json::array();
    for (int i = 1; i <= each.items; ++i)
        items.push_back({{"item", i}, {"caption", each.captions[static_cast<std::size_t>(i - 1)]}});
    c["items"] = items;
    return c;
}

json control_json(const control& each) {
    json c = {{"id", each.id}};
    json values = json::object();
    for (const auto& value : each.values) values[value.first] = value.second;
    c["values"] = values;
    if (each.kind == control_kind::selector) {
        c.update(selector_json(each));
    } else if (each.kind == control_kind::button) {
        c["kind"] = "button";
        c["command"] = each.command;
    } else {
        const std::string* text = each.value("text");
        c["kind"] = "label";
        c["text"] = text ? *text : std::string();
    }
    return c;
}

json panels_json(const session_view& view, int who) {
    json panels = json::array();
    for (const panel_layout& panel : view.panels(who)) {
        json controls = json::array();
        for (const control& each : panel.controls) controls.push_back(control_json(each));
        panels.push_back({{"id", panel.id}, {"title", panel.title}, {"controls", controls}});
    }
    return panels;
}

}  // namespace

std::string state_json(const session_view& view, int who, const std::string& build, int reloads) {
    json s = {{"time", view.now()},  {"build", build},           {"reloads", reloads},
              {"panel_object", who}, {"alive", view.alive(who)}, {"breaches", view.breaches().size()}};
    json panels = json::array(), crosspoints = json::array(), timers = json::array();
    if (view.alive(who)) {
        panels = panels_json(view, who);
        for (const crosspoint& each : view.watched_crosspoints(who))
            crosspoints.push_back({{"device", each.router->device},
                                   {"destination", each.destination},
                                   {"source", each.source},
                                   {"label", session_view::label(*each.router, each.destination)}});
        for (const timer_entry& t : view.timers(who))
            timers.push_back({{"id", t.id}, {"interval", t.interval}, {"due", t.due}});
    }
    s["panels"] = panels;
    s["crosspoints"] = crosspoints;
    s["timers"] = timers;
    return dumped(s);
}

}  // namespace mivo_host_emu
