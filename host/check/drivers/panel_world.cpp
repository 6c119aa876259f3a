// The battery's drivers: events drawn from what the panel set up.
#include "check/drivers/panel_world.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "formats/scenario_writer.h"
#include "play/player.h"

namespace mivo_host_emu {
namespace {

// The ranges the panel object watched or polled, on any device: the
// watched, then the polled, counted and taken by place without a copy.
std::size_t range_count(const panel_asked& asked) { return asked.watched.size() + asked.polled.size(); }
const watch_range& range_at(const panel_asked& asked, std::size_t at) {
    return at < asked.watched.size() ? asked.watched[at] : asked.polled[at - asked.watched.size()];
}

// The ranges the panel object watched or polled on the world's routers, each
// cut to its router's destinations; a range with none of them is left out.
std::vector<watch_range> routed_ranges(const session_view& view, panel_id who) {
    std::vector<watch_range> found;
    const panel_asked& asked = view.asked(who);
    for (std::size_t at = 0; at < range_count(asked); ++at) {
        const watch_range& range = range_at(asked, at);
        const router_setup* router = view.find_router(range.device);
        if (router == nullptr) continue;
        const watch_range cut{range.device, std::max(range.first, 1),
                              std::min(range.last, static_cast<std::int32_t>(router->routed.size()))};
        if (cut.first <= cut.last) found.push_back(cut);
    }
    return found;
}

// The destinations of `router` that the panel object watched or polled, at
// most `most` of them.
std::vector<std::int32_t> watched_destinations(const session_view& view, panel_id who, const router_setup& router,
                                               std::size_t most = 64) {
    std::vector<std::int32_t> found;
    for (const watch_range& range : routed_ranges(view, who)) {
        if (range.device != router.device) continue;
        for (std::int32_t d = range.first; d <= range.last; ++d) {
            if (found.size() == most) return found;
            if (std::find(found.begin(), found.end(), d) == found.end()) found.push_back(d);
        }
    }
    return found;
}

// The selectors of the loaded panels, with the id of the panel of each.
std::vector<std::pair<const std::string*, const control*>> controls_of(const session_view& view, panel_id who,
                                                                       bool selectors_only) {
    std::vector<std::pair<const std::string*, const control*>> found;
    for (const panel_layout& panel : view.panels(who)) {
        for (const control& each : panel.controls) {
            if (!selectors_only || each.kind == control_kind::selector) found.emplace_back(&panel.id, &each);
        }
    }
    return found;
}

}  // namespace

std::string long_text(std::size_t length) {
    // The letters a to z over and over: the text doubled while it fits (a
    // whole count of alphabets stays one), then its start.
    std::string text = "abcdefghijklmnopqrstuvwxyz";
    if (length <= text.size()) return text.substr(0, length);
    text.reserve(length);
    while (text.size() * 2 <= length) text.append(text);
    text.append(text, 0, length - text.size());
    return text;
}

std::string event_line(const panel_event& event) {
    scenario_writer w;
    switch (event.kind) {
    case event_kind::none: return std::string();
    case event_kind::pick: w.pick(event.panel, event.control, event.number); break;
    case event_kind::press: w.press(event.panel, event.control, event.text); break;
    case event_kind::status: w.status(event.device, event.number, event.text); break;
    case event_kind::route: w.route(event.device, event.source, event.number); break;
    case event_kind::wait: w.wait(event.number); break;
    case event_kind::request: w.request(event.null_text ? nullptr : &event.text); break;
    case event_kind::value: w.value(event.number); break;
    case event_kind::record: w.record(event.text); break;
    case event_kind::tick: w.tick(event.number); break;
    }
    std::string line = w.text();
    while (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line[0] == '#') return std::string();  // a word the scenario cannot hold
    return line;
}

bool event_has_line(const panel_event& event) {
    const auto word = scenario_writer::writable_word;
    switch (event.kind) {
    case event_kind::none: return false;
    case event_kind::pick: return word(event.panel) && word(event.control);
    case event_kind::press: return word(event.panel) && word(event.control) && word(event.text);
    case event_kind::status:
    case event_kind::record: return word(event.text);
    case event_kind::request: return event.null_text || word(event.text);
    case event_kind::wait: return event.number > 0;
    default: return true;
    }
}

namespace {

// A record: its kind (event_kind, or none for a line step), then for an
// event its null flag, device, source and number, the sizes of its panel
// and control, and its panel, control and text; for a line step the line.
struct record_numbers {
    std::int32_t device;
    std::int32_t source;
    std::int32_t number;
    std::uint32_t panel_size;
    std::uint32_t control_size;
    std::int32_t null_text;
};

}  // namespace

std::size_t event_record_size(const panel_event& event) {
    return 1 + sizeof(record_numbers) + event.panel.size() + event.control.size() + event.text.size();
}

void put_event_record(const panel_event& event, char* at) {
    const record_numbers numbers{event.device,
                                 event.source,
                                 event.number,
                                 static_cast<std::uint32_t>(event.panel.size()),
                                 static_cast<std::uint32_t>(event.control.size()),
                                 event.null_text ? 1 : 0};
    *at++ = static_cast<char>(event.kind);
    std::memcpy(at, &numbers, sizeof numbers);
    at += sizeof numbers;
    at = std::copy(event.panel.begin(), event.panel.end(), at);
    at = std::copy(event.control.begin(), event.control.end(), at);
    std::copy(event.text.begin(), event.text.end(), at);
}

std::size_t line_record_size(const std::string& line) { return 1 + line.size(); }

void put_line_record(const std::string& line, char* at) {
    *at = static_cast<char>(event_kind::none);
    std::copy(line.begin(), line.end(), at + 1);
}

std::string record_line(std::string_view record) {
    if (record.empty()) return std::string();
    const auto kind = static_cast<event_kind>(record[0]);
    if (kind == event_kind::none) return std::string(record.substr(1));
    record_numbers numbers{};
    if (record.size() < 1 + sizeof numbers) return std::string();
    std::copy(record.data() + 1, record.data() + 1 + sizeof numbers, reinterpret_cast<char*>(&numbers));
    std::string_view rest = record.substr(1 + sizeof numbers);
    if (std::size_t(numbers.panel_size) + numbers.control_size > rest.size()) return std::string();
    panel_event event;
    event.kind = kind;
    event.device = numbers.device;
    event.source = numbers.source;
    event.number = numbers.number;
    event.null_text = numbers.null_text != 0;
    event.panel = std::string(rest.substr(0, numbers.panel_size));
    event.control = std::string(rest.substr(numbers.panel_size, numbers.control_size));
    event.text = std::string(rest.substr(std::size_t(numbers.panel_size) + numbers.control_size));
    return event_line(event);
}

bool event_of_step(const scenario_step& step, panel_event& event) {
    event = panel_event{};
    const auto number = [&step](std::size_t i) { return i < step.numbers.size() ? step.numbers[i] : 0; };
    const auto text = [&step](std::size_t i) { return i < step.args.size() ? step.args[i] : std::string(); };
    switch (step.word) {
    case step_word::pick: event = panel_event{event_kind::pick, text(0), text(1), "", false, 0, 0, number(0)}; break;
    case step_word::press: event = panel_event{event_kind::press, text(0), text(1), text(2)}; break;
    case step_word::status:
        event = panel_event{event_kind::status, "", "", text(2), false, number(0), 0, number(1)};
        break;
    case step_word::route:
        event = panel_event{event_kind::route, "", "", "", false, number(0), number(1), number(2)};
        break;
    case step_word::wait: event = panel_event{event_kind::wait, "", "", "", false, 0, 0, number(0)}; break;
    case step_word::request: event = panel_event{event_kind::request, "", "", text(0), step.args.empty()}; break;
    case step_word::value: event = panel_event{event_kind::value, "", "", "", false, 0, 0, number(0)}; break;
    case step_word::record: event = panel_event{event_kind::record, "", "", text(0)}; break;
    case step_word::tick: event = panel_event{event_kind::tick, "", "", "", false, 0, 0, number(0)}; break;
    default: return false;
    }
    return true;
}

bool event_runs(const session_view& view, panel_id who, const panel_event& event) {
    if (event.kind == event_kind::none || !view.alive(who)) return false;
    switch (event.kind) {
    case event_kind::press: return press_not_run(view, who, event.panel, event.control).empty();
    case event_kind::status: return status_not_run(view, event.device, event.number).empty();
    case event_kind::pick: {
        const panel_layout* panel = view.find_panel(who, event.panel);
        const control* target = panel ? panel->find(event.control) : nullptr;
        return target != nullptr && target->kind == control_kind::selector && event.number >= 1 &&
               event.number <= target->items;
    }
    case event_kind::route: {
        const router_setup* router = view.find_router(event.device);
        return router != nullptr && event.source >= 1 &&
               event.source <= static_cast<std::int32_t>(router->labels.size()) && event.number >= 1 &&
               event.number <= static_cast<std::int32_t>(router->routed.size());
    }
    default: return true;
    }
}

request_answer perform_event(session& host, panel_id who, const panel_event& event) {
    std::string error;
    request_answer answer;
    switch (event.kind) {
    case event_kind::none: break;
    case event_kind::pick: host.pick(who, event.panel, event.control, event.number, error); break;
    case event_kind::press: host.button(who, event.panel, event.control, event.text); break;
    case event_kind::status: host.router_status(who, event.device, event.number, event.text); break;
    case event_kind::route: host.route(event.device, event.source, event.number, error); break;
    case event_kind::wait: host.advance(event.number); break;
    case event_kind::request: answer = host.request(who, event.null_text ? nullptr : event.text.c_str()); break;
    case event_kind::value: host.value_notice(who, event.number); break;
    case event_kind::record: host.record_notice(who, event.text); break;
    case event_kind::tick: host.timer_tick(who, event.number); break;
    }
    return answer;
}

panel_event panel_world::random_event(const session_view& view, panel_id who) {
    choices_.begin_event();
    switch (below(14)) {
    case 0:
    case 1:
    case 2: return pick(view, who);
    case 3:
    case 4: return press(view, who);
    case 5:
    case 6: return status(view, who);
    case 7: return route(view, who);
    case 8: return wait();
    case 9:
    case 10: return request(view, who);
    case 11: return value();
    case 12: return record();
    default: return tick(view, who);
    }
}

panel_event panel_world::pick(const session_view& view, panel_id who) {
    const auto selectors = controls_of(view, who, true);
    if (selectors.empty()) return press(view, who);
    const auto& chosen = one_of(selectors);
    panel_event event;
    event.kind = event_kind::pick;
    event.panel = *chosen.first;
    event.control = chosen.second->id;
    event.number = 1 + below(chosen.second->items);
    return event;
}

// NAME=N for a press of `target`. With a selector's own command the number is
// one of its items, as the host sends for that control; any other name takes
// numbers around the items' (-2 to 17), which a panel must ignore or refuse.
std::string panel_world::named_value(const control& target, const std::string& name) {
    if (target.kind == control_kind::selector && target.items > 0 && name == target.command)
        return name + "=" + std::to_string(1 + below(target.items));
    return name + "=" + std::to_string(below(20) - 2);
}

panel_event panel_world::press(const session_view& view, panel_id who) {
    const auto controls = controls_of(view, who, false);
    panel_event event;
    if (controls.empty()) return event;
    const auto& chosen = one_of(controls);
    const control& target = *chosen.second;
    event.kind = event_kind::press;
    event.panel = *chosen.first;
    event.control = target.id;
    switch (below(8)) {
    case 0:
    case 1:
    case 2:
    case 3:
        event.text = target.kind == control_kind::selector && target.items > 0
                         ? target.command + "=" + std::to_string(1 + below(target.items))
                         : target.command;
        break;
    case 4: event.text = some_name(view, who); break;
    case 5: event.text = named_value(target, some_name(view, who)); break;
    default: event.text = one_of(sample_texts()); break;
    }
    return event;
}

// A status of a destination the panel watched or polled on a router of the
// world, now and then of one just outside such a range (a destination of the
// same router); a panel that watched none of them hears of none: a route.
panel_event panel_world::status(const session_view& view, panel_id who) {
    const std::vector<watch_range> ranges = routed_ranges(view, who);
    if (ranges.empty()) return route(view, who);
    const watch_range& range = one_of(ranges);
    const router_setup& router = *view.find_router(range.device);
    const auto destinations = static_cast<std::int32_t>(router.routed.size());
    panel_event event;
    event.kind = event_kind::status;
    event.device = range.device;
    switch (below(8)) {
    case 0: event.number = range.first; break;
    case 1: event.number = range.last; break;
    case 2: {
        const bool before = range.first > 1 && (range.last == destinations || below(2) == 0);
        event.number = before ? range.first - 1 : range.last < destinations ? range.last + 1 : range.first;
        break;
    }
    default: event.number = range.first + below(range.last - range.first + 1); break;
    }
    event.text = some_text(&router.labels);
    return event;
}

panel_event panel_world::route(const session_view& view, panel_id who) {
    const auto& routers = view.routers();
    if (routers.empty()) return panel_event{};
    const router_setup& router = one_of(routers);
    panel_event event;
    event.kind = event_kind::route;
    event.device = router.device;
    event.source = 1 + below(static_cast<int>(router.labels.size()));
    const std::vector<std::int32_t> watched = watched_destinations(view, who, router);
    event.number =
        !watched.empty() && below(4) != 0 ? one_of(watched) : 1 + below(static_cast<int>(router.routed.size()));
    return event;
}

panel_event panel_world::request(const session_view& view, panel_id who) {
    panel_event event;
    event.kind = event_kind::request;
    switch (below(10)) {
    case 0:
        if (out_of_contract_) {
            event.null_text = true;
        } else {
            event.text = some_name(view, who);
        }
        break;
    case 1: event.text = one_of(sample_texts()); break;
    case 2: event.text = below(4) == 0 ? long_letters() : some_name(view, who) + "=" + some_text(); break;
    case 3:
    case 4: event.text = some_name(view, who) + "=" + std::to_string(below(20) - 2); break;
    default: event.text = some_name(view, who); break;
    }
    event.text = fitted(std::move(event.text));
    return event;
}

panel_event panel_world::tick(const session_view& view, panel_id who) {
    if (out_of_contract_) return stray_tick(view, who);
    const panel_event waited = timer_wait(view, who);
    return waited.kind == event_kind::none ? wait() : waited;
}

panel_event panel_world::timer_wait(const session_view& view, panel_id who) {
    const std::vector<timer_entry>& running = view.timers(who);
    double per_ms = 0;  // the ticks of all its running timers in a millisecond
    for (const timer_entry& timer : running) per_ms += 1.0 / static_cast<double>(timer.interval);
    std::vector<std::int32_t> waits;  // the intervals short enough
    for (const timer_entry& timer : running) {
        if (static_cast<double>(timer.interval) * per_ms <= most_ticks_in_a_wait)
            waits.push_back(static_cast<std::int32_t>(timer.interval));  // from "ET"'s field
    }
    if (waits.empty()) return panel_event{};
    panel_event event;
    event.kind = event_kind::wait;
    event.number = one_of(waits);
    return event;
}

panel_event panel_world::stray_tick(const session_view& view, panel_id who) {
    const std::vector<std::int32_t>& started = view.asked(who).timers;
    panel_event event;
    event.kind = event_kind::tick;
    if (started.empty() || below(8) == 0) {
        const std::int32_t highest = started.empty() ? 0 : *std::max_element(started.begin(), started.end());
        event.number = highest < INT32_MAX ? highest + 1 : 0;  // a timer never started
    } else {
        event.number = one_of(started);
    }
    return event;
}

panel_event panel_world::wait() {
    panel_event event;
    event.kind = event_kind::wait;
    event.number = below(3) == 0 ? below(50) : below(450);
    return event;
}

panel_event panel_world::value() {
    panel_event event;
    event.kind = event_kind::value;
    event.number = below(2001) - 1000;
    return event;
}

panel_event panel_world::record() {
    panel_event event;
    event.kind = event_kind::record;
    event.text = some_text();
    return event;
}

std::string panel_world::some_name(const session_view& view, panel_id who) {
    // A third of the names from the layout, when it has commands; of the
    // rest half from the words given, when there are some; the rest from the
    // module's words, those shaped like a command most often, or from the
    // samples.
    const std::vector<std::string_view> layout = command_dictionary::layout_command_views(view.panels(who));
    if (!layout.empty() && below(3) == 0) return std::string(one_of(layout));
    if (!words_.given().empty() && below(2) == 0) return one_of(words_.given());
    switch (below(4)) {
    case 0:
    case 1:
        if (!words_.command_shaped().empty()) return one_of_front(words_.command_shaped());
        break;
    case 2:
        if (!words_.module_literals().empty()) return one_of_front(words_.module_literals());
        break;
    default: break;
    }
    return one_of(sample_texts());
}

std::string panel_world::some_text(const std::vector<std::string>* labels) { return fitted(any_text(labels)); }

std::string panel_world::fitted(std::string text) const {
    if (!out_of_contract_ && text.size() > longest_real_text) text.resize(longest_real_text);
    return text;
}

std::string panel_world::any_text(const std::vector<std::string>* labels) {
    switch (below(10)) {
    case 0: return std::string();
    case 1: return long_letters();
    case 2: return below(2) == 0 ? "it's" : "\"quoted\" text";
    case 3:
    case 4:
        if (labels != nullptr && !labels->empty()) return one_of(*labels);
        return one_of(sample_texts());
    case 5:
        if (!words_.given().empty() && below(2) == 0) return one_of(words_.given());
        if (!words_.module_literals().empty()) return one_of(words_.module_literals());
        return one_of(sample_texts());
    default: return one_of(sample_texts());
    }
}

std::string panel_world::long_letters() {
    if (out_of_contract_ && below(2) == 0) return long_text(below(2) == 0 ? 5 * longest_real_text : 100000);
    return long_text(below(2) == 0 ? 300 : longest_real_text);
}

}  // namespace mivo_host_emu
