// The simulated world: registry, routers, panels and controls, watches, timers.
#include "world/world.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <utility>

namespace mivo_host_emu {

// The const overload does the search. Casting its result back is sound because this overload runs
// only on a space that is not const.
panel_layout* panel_space::find_panel(std::string_view id) {
    return const_cast<panel_layout*>(static_cast<const panel_space&>(*this).find_panel(id));
}

const panel_layout* panel_space::find_panel(std::string_view id) const {
    for (const panel_layout& panel : panels) {
        if (same_text(panel.id, id)) return &panel;
    }
    return nullptr;
}

// Null means the timer is not running: timer_set erases a timer when it stops, so being in the
// list is what running means.
const timer_entry* panel_space::find_timer(std::int32_t id) const {
    for (const timer_entry& timer : timers) {
        if (timer.id == id) return &timer;
    }
    return nullptr;
}

namespace {

// Adds `entry` to one list of panel_asked unless it is there or the list is full.
template <typename Entry>
void remember(std::vector<Entry>& list, const Entry& entry) {
    // A full list keeps its first entries and drops later ones, so a panel that keeps asking for
    // new things cannot make it grow without end. The search is linear, which the same limit keeps
    // short.
    if (list.size() >= panel_asked::most || std::find(list.begin(), list.end(), entry) != list.end()) return;
    list.push_back(entry);
}

}  // namespace

// Both steps count from 1: with index 3, routed[2] might hold source 5, and the text is labels[4].
// Nothing is checked here, so the index must be within the router's destinations and the routed
// source within its labels. route() checks both before it writes, and route_query clamps its
// range.
const std::string& status_text(const router_setup& router, std::int32_t index) {
    const std::int32_t source = router.routed[static_cast<std::size_t>(index - 1)];
    return router.labels[static_cast<std::size_t>(source - 1)];
}

// A field the command did not give reads as 0. For a destination, source or first index that is
// out of range, since those count from 1, so the range checks catch it.
std::int32_t number_at(const read_command& c, std::size_t index) {
    return index < c.fields.size() ? c.fields[index].number : 0;
}

// A trace cannot be copied, so trace_ refers to the caller's object, which must outlive the world.
world::world(world_setup setup, std::string layout_dir, trace& out, contract_log& books)
    : instances_(std::move(setup.instances)),
      routers_(std::move(setup.routers)),
      layout_dir_(std::move(layout_dir)),
      trace_(out),
      contract_(books) {}

// Ids count from 1 (the first space gets 1, at position 0), which leaves 0 free for events of no
// panel object. Loops over spaces_ turn a position into an id with i + 1. Each space is allocated
// on its own, so a reference to one stays valid when the list grows.
int world::add_space() {
    spaces_.push_back(std::make_unique<panel_space>());
    return static_cast<int>(spaces_.size());
}

// The space itself stays in the list, because removing it would shift the ids of the spaces after
// it. Its panels and what it asked for also remain. Reports already in the queue are not removed
// here.
void world::retire(panel_id who) {
    space(who).watches.clear();
    space(who).timers.clear();
}

// perform() picks an entry by the command's position in mivo_host_commands, so the order here is
// part of the contract. A new command needs its performer at the same position, and its two
// letters in performed_words below.
const world::performer world::performers[] = {
    &world::panel_load,    &world::text_set,      &world::route_set, &world::route_watch,
    &world::route_query,   &world::route_unwatch, &world::timer_set, &world::close_notice,
    &world::device_lookup, &world::control_ids,   &world::text_get,
};

namespace {

// The performers above follow mivo_host_commands: PS TP RC RR RP RU ET AS SD XI TG.
constexpr const char performed_words[] = "PSTPRCRRRPRUETASSDXITG";

// Compares two letters per command: for i = 2 it reads letters 4 and 5, "RC". The length test
// comes first so that the loop cannot read past the string, and the - 1 leaves out its terminating
// null. Only the letters are compared, not the member pointers, so the table and the string must
// be edited together.
constexpr bool performers_follow_the_contract() {
    constexpr std::size_t count = sizeof mivo_host_commands / sizeof *mivo_host_commands;
    if (sizeof performed_words - 1 != 2 * count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (mivo_host_commands[i].word[0] != performed_words[2 * i] ||
            mivo_host_commands[i].word[1] != performed_words[2 * i + 1])
            return false;
    }
    return true;
}
static_assert(performers_follow_the_contract(), "one performer per command of mivo_host.h, in its order");

}  // namespace

// The position comes from pointer subtraction, so c.form must point into mivo_host_commands
// itself, not to a copy of an entry.
host_reply world::perform(panel_id who, const read_command& c) {
    const auto entry = static_cast<std::size_t>(c.form - mivo_host_commands);
    return (this->*performers[entry])(who, c);
}

host_reply world::close_notice(int, const read_command&) { return host_reply{}; }

void world::state_changed(panel_id who, std::string_view panel, const control& changed, std::string_view command) {
    // Leaves early so that the value is not looked up when no sink would hear of it.
    if (!trace_.listening()) return;
    const std::string* value = changed.value(command);
    // A command without a value is shown as an empty text. The views borrow from the control and
    // the caller, which is enough because sinks take the event before emit returns.
    trace_.emit(who, state_event{panel, changed.id, command, value ? std::string_view(*value) : std::string_view()});
}

// ---- panels and controls

host_reply world::panel_load(panel_id who, const read_command& c) {
    const std::string id(c.fields[0].text);
    const std::string given(c.fields[1].text);
    // A path starting with a slash or backslash, or with a colon as its second character
    // ("C:/a.txt"), is used as given. Any other is put under the layout directory: "a.txt" with
    // directory "layouts" becomes "layouts/a.txt".
    const bool absolute =
        !given.empty() && (given[0] == '/' || given[0] == '\\' || (given.size() > 1 && given[1] == ':'));
    const std::string path = absolute || layout_dir_.empty() ? given : layout_dir_ + "/" + given;
    std::vector<panel_layout> panels;
    input_error error;
    // Opened only to tell a missing file from one that cannot be read as a layout. The first is
    // the panel's doing and becomes a refusal; the second is reported as an input error below.
    // Without this test both would end up as input errors.
    if (!std::ifstream(path).good()) {
        remember(space(who).asked.missing_layouts, path);
        contract_.refused(who, "PS: layout not loaded: no file " + path);
        return host_reply{};
    }
    if (!read_layout_file(path, panels, error)) {
        note(who, [&] { return "layout not loaded: " + error.message; });
        // The handler is optional, so it is tested before the call.
        if (on_input_error) on_input_error(error.message);
        return host_reply{};
    }
    const auto found = std::find_if(panels.begin(), panels.end(), [&](const panel_layout& p) { return p.id == id; });
    if (found == panels.end()) {
        const std::string absent = path + " has no panel " + echoed_quoted(id);
        remember(space(who).asked.absent_panels, absent);
        contract_.refused(who, "PS: layout not loaded: " + absent);
        return host_reply{};
    }
    panel_space& mine = space(who);
    // Loading a panel again overwrites it in place, so no second entry with its id arises that
    // find_panel would never reach. Values set since the earlier load are replaced by those of the
    // file.
    panel_layout* existing = mine.find_panel(id);
    if (existing != nullptr) {
        *existing = *found;
    } else {
        mine.panels.push_back(*found);
    }
    note(who, [&] {
        return "panel " + id + " loaded from " + path + " (" + std::to_string(found->controls.size()) + " controls)";
    });
    return host_reply{true, "loaded"};
}

host_reply world::text_set(panel_id who, const read_command& c) {
    const std::string_view text = c.fields[0].text;
    const std::string_view panel_id = c.fields[1].text;
    const std::string_view control_id = c.fields[2].text;
    panel_layout* panel = space(who).find_panel(panel_id);
    control* target = panel ? panel->find(control_id) : nullptr;
    if (target == nullptr) {
        contract_.refused(who, "TP: no control " + echoed_quoted(control_id) + " on " +
                                   (panel ? "panel " : "a loaded panel ") + echoed_quoted(panel_id));
        return {};
    }
    // Splits at the first equals sign, so the value may contain more of them: "a=b=c" sets command
    // "a" to "b=c". Without one, the whole text is the command and the value is empty.
    const std::size_t equals = text.find('=');
    const std::string_view command = text.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : text.substr(equals + 1);
    // Only "select" on a selector is checked. With 4 items, 1 to 4 and -1 pass, while 0, 5 and
    // anything that is not a number are refused before the control is touched.
    if (target->kind == control_kind::selector && command == "select") {
        std::int32_t item = 0;
        if (!parse_int(value, item) || (item != -1 && (item < 1 || item > target->items))) {
            contract_.refused(who, "TP: selector " + echoed_quoted(control_id) + " has no item " +
                                       echoed_quoted(value) + "; the selection stays");
            return {};
        }
    }
    target->set(command, value);
    // Must follow set(), since state_changed reads the value back from the control.
    state_changed(who, panel_id, *target, command);
    return {};
}

// Unlike text_set, this does not accept -1. On failure `error` is filled and `command` is left as
// it was; on success the control is already updated when the caller gets the command text.
bool world::pick(panel_id who, std::string_view panel_id, std::string_view control_id, std::int32_t item,
                 std::string& command, std::string& error) {
    panel_layout* panel = space(who).find_panel(panel_id);
    control* target = panel ? panel->find(control_id) : nullptr;
    if (target == nullptr || target->kind != control_kind::selector) {
        error = "no selector '" + std::string(control_id) + "' on a loaded panel '" + std::string(panel_id) + "'";
        return false;
    }
    if (item < 1 || item > target->items) {
        error = "selector '" + std::string(control_id) + "' has items 1 to " + std::to_string(target->items);
        return false;
    }
    // The command text "COMMAND=ITEM" is made in place: its storage is kept from pick to pick.
    const std::size_t name = target->command.size();
    // The longest int32, "-2147483648", has 11 characters, so to_chars cannot run out of room and
    // its error code needs no test. For command "src" and item 12 the text is first made 15 long,
    // then cut to the 6 of "src=12".
    command.resize(name + 1 + 11);  // room for any int32
    char* const text = &command[0];
    std::copy_n(target->command.data(), name, text);
    text[name] = '=';
    char* const digits = text + name + 1;
    const std::to_chars_result written = std::to_chars(digits, digits + 11, item);
    command.resize(static_cast<std::size_t>(written.ptr - text));
    // A view into `command`, so it must be used before that string changes again.
    const std::string_view number(digits, static_cast<std::size_t>(written.ptr - digits));
    target->set("select", number);
    state_changed(who, panel_id, *target, "select");
    return true;
}

host_reply world::control_ids(panel_id who, const read_command& c) {
    const std::string_view prefix = c.fields[1].text;
    panel_layout* panel = space(who).find_panel(c.fields[0].text);
    if (panel == nullptr) {
        contract_.refused(who, "XI: no loaded panel " + echoed_quoted(c.fields[0].text));
        return host_reply{};
    }
    std::string ids;
    for (const control& each : panel->controls) {
        // An id shorter than the prefix does not match, and an empty prefix matches every control.
        // When nothing matches, the reply is an empty text, unlike the default reply given for an
        // unknown panel.
        if (each.id.compare(0, prefix.size(), prefix) != 0) continue;
        if (!ids.empty()) ids += ",";
        ids += each.id;
    }
    return host_reply{true, ids};
}

host_reply world::text_get(panel_id who, const read_command& c) {
    const std::string_view panel_id = c.fields[0].text;
    const std::string_view control_id = c.fields[1].text;
    const std::string command(c.fields[2].text);
    panel_layout* panel = space(who).find_panel(panel_id);
    const control* target = panel ? panel->find(control_id) : nullptr;
    if (target == nullptr) {
        contract_.refused(who, "TG: no control " + echoed_quoted(control_id) + " on a loaded panel " +
                                   echoed_quoted(panel_id));
        return host_reply{};
    }
    // "all" is taken as a request for the whole list, such as "text=Hi,select=2", so a command of
    // that name cannot be read on its own.
    if (command == "all") {
        std::string all;
        for (const auto& entry : target->values) {
            if (!all.empty()) all += ",";
            all += entry.first + "=" + entry.second;
        }
        return host_reply{true, all};
    }
    const std::string* value = target->value(command);
    // A command never set is answered with an empty value, "text=", and is not a refusal. The
    // panel cannot tell it from one set to an empty text.
    return host_reply{true, command + "=" + (value ? *value : std::string())};
}

// ---- registry and routers

namespace {

// Ends every watch of `watches` on `device`.
void unwatch(std::vector<watch_range>& watches, std::int32_t device) {
    watches.erase(std::remove_if(watches.begin(), watches.end(),
                                 [&](const watch_range& w) { return w.device == device; }),
                  watches.end());
}

}  // namespace

host_reply world::device_lookup(panel_id who, const read_command& c) {
    // The first entry of that name wins. The reply is device and offset with a space between, such
    // as "5001 2". An unknown name is remembered and noted, but not counted as a refusal.
    for (const instance_entry& entry : instances_) {
        if (entry.name == c.fields[0].text) {
            return host_reply{true, std::to_string(entry.device) + " " + std::to_string(entry.offset)};
        }
    }
    remember(space(who).asked.missing_instances, std::string(c.fields[0].text));
    note(who, [&] { return "SD: no instance " + quoted(c.fields[0].text); });
    return host_reply{};
}

// The report is only queued, so a panel that sets a route is not called back from within its own
// command. The label is looked up now, not at delivery.
void world::queue_report(panel_id who, const router_setup& router, std::int32_t index) {
    pending_.push_back(who, router.device, index, status_text(router, index));
}

void world::report_to_watchers(std::int32_t device, std::int32_t index) {
    const router_setup* router = find_router(device);
    if (router == nullptr) return;
    for (std::size_t i = 0; i < spaces_.size(); ++i) {
        for (const watch_range& watch : spaces_[i]->watches) {
            // Both ends belong to the range. An inverted one can never match, so route_watch may
            // store it without harm to this loop.
            if (watch.device == device && index >= watch.first && index <= watch.last) {
                queue_report(static_cast<int>(i + 1), *router, index);
                break;  // one report per panel object, however many of its ranges hold the index
            }
        }
    }
}

bool world::route(std::int32_t device, std::int32_t source, std::int32_t destination, std::string& error) {
    // Qualified because the member find_router would hide the free function; the router found here
    // must be writable.
    router_setup* router = mivo_host_emu::find_router(routers_, device);
    if (router == nullptr) {
        error = "no router at device " + std::to_string(device);
        return false;
    }
    const auto sources = static_cast<std::int32_t>(router->labels.size());
    const auto destinations = static_cast<std::int32_t>(router->routed.size());
    // Both numbers are checked before anything is written, so a refused route leaves the
    // crosspoint as it was.
    if (destination < 1 || destination > destinations) {
        error = "router " + std::to_string(device) + " has destinations 1 to " + std::to_string(destinations);
        return false;
    }
    if (source < 1 || source > sources) {
        error = "router " + std::to_string(device) + " has sources 1 to " + std::to_string(sources);
        return false;
    }
    // The crosspoint is written before the watchers are served, because their report reads its
    // label from `routed`. Setting the source already in place is not filtered out: it is traced
    // and reported again.
    router->routed[static_cast<std::size_t>(destination - 1)] = source;
    trace_.emit(0, route_event{device, destination, source, router->labels[static_cast<std::size_t>(source - 1)]});
    report_to_watchers(device, destination);
    return true;
}

host_reply world::route_set(panel_id who, const read_command& c) {
    std::string error;
    // The fields come in the order device, source, destination, while the route event lists the
    // destination before the source.
    if (!route(number_at(c, 0), number_at(c, 1), number_at(c, 2), error)) {
        contract_.refused(who, "RC refused: " + error);
    }
    return {};
}

host_reply world::route_watch(panel_id who, const read_command& c) {
    const watch_range range{number_at(c, 0), number_at(c, 1), number_at(c, 2)};
    std::vector<watch_range>& watches = space(who).watches;
    // A fourth field, whatever it holds, adds the range to those watched. Without it the new range
    // replaces every earlier one of that device: 1 to 8 followed by 9 to 16 leaves only 9 to 16.
    const bool add = c.fields.size() > 3;
    if (!add) unwatch(watches, range.device);
    watches.push_back(range);
    remember(space(who).asked.watched, range);
    // The range is stored before it is checked, so a refusal is a warning and does not undo the
    // watch. On a router with 16 destinations, 10 to 20 is refused yet still reports changes at 10
    // to 16. Watching queues no current status; route_query does that.
    const std::string refusal = range_refusal("RR", range);
    if (!refusal.empty()) {
        contract_.refused(who, refusal);
        return {};
    }
    note(who, [&] {
        return "watching device " + std::to_string(range.device) + " indexes " + std::to_string(range.first) + " to " +
               std::to_string(range.last);
    });
    return {};
}

std::string world::range_refusal(const char* word, const watch_range& range) const {
    const router_setup* router = find_router(range.device);
    const auto destinations = router != nullptr ? static_cast<std::int32_t>(router->routed.size()) : 0;
    // Empty means there is nothing to refuse. The tests below run from the missing router to the
    // inverted range to the bounds, so 9 to 3 is called inverted whatever the router's size, and a
    // first index below 1 gets the last message.
    if (router != nullptr && range.first <= range.last && range.first >= 1 && range.last <= destinations)
        return std::string();  // the common case builds no text
    const std::string device = std::to_string(range.device);
    const std::string indexes = "indexes " + std::to_string(range.first) + " to " + std::to_string(range.last);
    if (router == nullptr) return std::string(word) + ": no router at device " + device + ": nothing is reported";
    if (range.first > range.last)
        return std::string(word) + ": " + indexes + " of device " + device +
               " are an inverted range: no index is in it";
    return std::string(word) + ": router " + device + " has destinations 1 to " + std::to_string(destinations) + "; " +
           indexes + " reach past them";
}

host_reply world::route_query(panel_id who, const read_command& c) {
    const watch_range range{number_at(c, 0), number_at(c, 1), number_at(c, 2)};
    remember(space(who).asked.polled, range);
    const std::string refusal = range_refusal("RP", range);
    // A refusal does not end the query: the part of the range that exists is still reported.
    if (!refusal.empty()) contract_.refused(who, refusal);
    const router_setup* router = find_router(range.device);
    if (router == nullptr) return {};
    // Clamping keeps status_text within its bounds: 0 to 40 on a router with 16 destinations
    // reports 1 to 16. For an inverted range the loop does not run. The reports go to the asking
    // panel alone, whatever it watches.
    const std::int32_t first = std::max<std::int32_t>(range.first, 1);
    const std::int32_t last = std::min<std::int32_t>(range.last, static_cast<std::int32_t>(router->routed.size()));
    for (std::int32_t index = first; index <= last; ++index) queue_report(who, *router, index);
    return {};
}

host_reply world::route_unwatch(panel_id who, const read_command& c) {
    const std::int32_t device = number_at(c, 0);
    std::vector<watch_range>& watches = space(who).watches;
    // The size before and after tells whether anything was removed, which only decides the wording
    // of the note.
    const auto before = watches.size();
    unwatch(watches, device);
    note(who, [&] {
        return before == watches.size() ? "RU: device " + std::to_string(device) + " was not watched"
                                        : "no longer watching device " + std::to_string(device);
    });
    return {};
}

// ---- timers

host_reply world::timer_set(panel_id who, const read_command& c) {
    const std::int32_t id = number_at(c, 0);
    std::vector<timer_entry>& timers = space(who).timers;
    const auto running = std::find_if(timers.begin(), timers.end(), [&](const timer_entry& t) { return t.id == id; });
    // Without a second field the interval is 0, which stops the timer.
    const std::int32_t interval = c.fields.size() > 1 ? number_at(c, 1) : 0;
    if (interval < 0) {
        contract_.refused(who, "ET: timer " + std::to_string(id) + ": an interval of " + std::to_string(interval) +
                                   " ms cannot be (ET ID or an interval of 0 stops a timer); it stops");
    }
    // A negative interval was refused just above and then falls in here, so it stops the timer
    // too. Hence each stored interval is at least 1, which next_tick relies on to move forward.
    if (interval <= 0) {
        if (running == timers.end()) {
            note(who, [&] { return "ET: timer " + std::to_string(id) + " was not running"; });
            return {};
        }
        timers.erase(running);
        trace_.emit(who, timer_event{id, timer_change::stopped, 0});
        return {};
    }
    remember(space(who).asked.timers, id);
    // Started at 1000 with an interval of 250, the timer is due at 1250. A restart also counts
    // from now and takes a new order number, so it falls behind timers started earlier that are
    // due at the same time.
    const timer_entry entry{id, interval, now_ + interval, ++timer_order_};
    // Kept as a bool because push_back below may invalidate `running`, and the event still needs
    // the answer.
    const bool restarted = running != timers.end();
    if (restarted) {
        *running = entry;
    } else {
        timers.push_back(entry);
    }
    trace_.emit(who, timer_event{id, restarted ? timer_change::restarted : timer_change::started, interval});
    return {};
}

bool world::earliest_tick(std::int64_t& at) const {
    bool found = false;
    for (const auto& each : spaces_) {
        for (const timer_entry& timer : each->timers) {
            // The first timer is taken whatever `at` held before. With no timers at all, `at` is
            // left untouched and the result is false.
            if (!found || timer.due < at) at = timer.due;
            found = true;
        }
    }
    return found;
}

// Gives one tick per call, so the caller repeats it until it returns false. The clock is not moved
// here, and the outputs are written only when a tick is found.
bool world::next_tick(std::int64_t until, std::int64_t& at, panel_id& who, std::int32_t& id) {
    timer_entry* best = nullptr;
    for (std::size_t i = 0; i < spaces_.size(); ++i) {
        for (timer_entry& timer : spaces_[i]->timers) {
            if (timer.due > until) continue;
            // The earliest due time wins, and among equals the timer started first, so the order
            // of ticks does not depend on which panel object owns them.
            if (best == nullptr || timer.due < best->due || (timer.due == best->due && timer.order < best->order)) {
                best = &timer;
                who = static_cast<int>(i + 1);
            }
        }
    }
    if (best == nullptr) return false;
    at = best->due;
    id = best->id;
    // Counts on from the due time rather than from the clock, so late calls cause no drift and
    // skip no tick. With an interval of 100, first due at 100, and `until` 350, the calls give
    // 100, 200 and 300, then false with the next due at 400.
    best->due += best->interval;
    return true;
}

}  // namespace mivo_host_emu
