// The simulated world a panel acts on: the device registry, the routers with
// their crosspoints, and for each panel object its loaded panels (controls
// and their state), its router watches and its timers. It performs the
// checked commands of a panel and queues the router reports they cause; a
// command it cannot carry out as asked it refuses, into the contract's books
// (contract_log::refused). It never calls into a panel itself (the session
// delivers what it queues).
#ifndef MIVO_HOST_WORLD_H
#define MIVO_HOST_WORLD_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/command_reader.h"
#include "formats/layout.h"
#include "formats/router_file.h"
#include "formats/text_file.h"
#include "world/contract.h"
#include "world/trace.h"
#include "world/panel_id.h"

namespace mivo_host_emu {

struct watch_range {
    std::int32_t device = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    bool operator==(const watch_range& other) const {
        return device == other.device && first == other.first && last == other.last;
    }
};

struct timer_entry {
    std::int32_t id = 0;
    std::int64_t interval = 0;  // milliseconds
    std::int64_t due = 0;       // time of the next tick
    std::uint64_t order = 0;    // start order, for ticks due at the same time
};

// What a panel object asked of the world since it was made, kept for the
// battery's drivers and its notes on what the world lacked: every range it
// watched ("RR") or polled ("RP"), every timer it started ("ET"), every
// instance the registry could not answer ("SD"), every layout file "PS"
// did not find and every panel a layout file it read did not have. Each list holds distinct entries, at most `most` of
// them, so a panel asking in a loop does not grow it.
struct panel_asked {
    static constexpr std::size_t most = 64;
    std::vector<watch_range> watched;
    std::vector<watch_range> polled;
    std::vector<std::int32_t> timers;
    std::vector<std::string> missing_instances;
    std::vector<std::string> missing_layouts;  // the paths looked for
    std::vector<std::string> absent_panels;    // "PATH has no panel 'ID'"
};

// What the host keeps for one panel object.
struct panel_space {
    std::vector<panel_layout> panels;
    std::vector<watch_range> watches;
    std::vector<timer_entry> timers;
    panel_asked asked;

    panel_layout* find_panel(std::string_view id);
    const panel_layout* find_panel(std::string_view id) const;
    const timer_entry* find_timer(std::int32_t id) const;
};

// A router report waiting for the host's loop to deliver it.
struct status_report {
    panel_id who = 0;  // the panel object's number
    std::int32_t device = 0;
    std::int32_t index = 0;
    std::string text;
};

// The router reports waiting, oldest first. Its slots are reused: a report
// queued costs no allocation once the queue has held as many (with texts as
// long) before.
class report_queue {
public:
    using iterator = std::vector<status_report>::const_iterator;
    bool empty() const { return head_ == tail_; }
    std::size_t size() const { return tail_ - head_; }
    const status_report& front() const { return slots_[head_]; }
    void pop_front() {
        if (++head_ == tail_) head_ = tail_ = 0;
    }
    void push_back(panel_id who, std::int32_t device, std::int32_t index, std::string_view text) {
        if (tail_ == slots_.size()) slots_.emplace_back();
        status_report& slot = slots_[tail_++];
        slot.who = who;
        slot.device = device;
        slot.index = index;
        copy_text(slot.text, text);
    }
    // Copies the oldest report into `into`, whose storage is kept from report
    // to report (for a short text a copy costs less than trading storage),
    // and drops it.
    void take_front(status_report& into) {
        status_report& first = slots_[head_];
        into.who = first.who;
        into.device = first.device;
        into.index = first.index;
        copy_text(into.text, first.text);
        pop_front();
    }
    void clear() { head_ = tail_ = 0; }
    iterator begin() const { return slots_.begin() + static_cast<std::ptrdiff_t>(head_); }
    iterator end() const { return slots_.begin() + static_cast<std::ptrdiff_t>(tail_); }

private:
    std::vector<status_report> slots_;  // [head_, tail_) wait; the rest are kept for reuse
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
};

struct host_reply {
    bool present = false;
    std::string text;
};

class world {
public:
    // `layout_dir` is where relative layout paths of "PS" are looked up;
    // refusals go to `books`.
    world(world_setup setup, std::string layout_dir, trace& out, contract_log& books);

    // A new panel object's space; numbers count from 1.
    int add_space();
    panel_space& space(panel_id who) { return *spaces_[static_cast<std::size_t>(who - 1)]; }
    const panel_space& space(panel_id who) const { return *spaces_[static_cast<std::size_t>(who - 1)]; }
    // Forgets the watches and timers of a panel object that is gone.
    void retire(panel_id who);

    // Performs a command of panel object `who` that passed the form check,
    // by the entry of mivo_host_commands the check matched.
    host_reply perform(panel_id who, const read_command& command);

    // World and operator events.
    // Switches a crosspoint as if from outside and reports it to watchers.
    bool route(std::int32_t device, std::int32_t source, std::int32_t destination, std::string& error);
    // The operator picks item `item` of a selector: sets its selection.
    // Fills `command` with the text the pick sends.
    bool pick(panel_id who, std::string_view panel, std::string_view control_id, std::int32_t item,
              std::string& command, std::string& error);

    const router_setup* find_router(std::int32_t device) const { return mivo_host_emu::find_router(routers_, device); }
    const std::vector<router_setup>& routers() const { return routers_; }

    // Router reports, in order; the session takes them.
    report_queue& pending() { return pending_; }

    // Timers. The earliest tick due at or before `until`: true with the panel
    // object and timer id, and the timer moved to its next tick.
    bool next_tick(std::int64_t until, std::int64_t& at, panel_id& who, std::int32_t& id);
    // The time of the earliest tick of any timer; false when none runs.
    bool earliest_tick(std::int64_t& at) const;
    void set_now(std::int64_t now) { now_ = now; }
    std::int64_t now() const { return now_; }

    // Called with each "file:line: message" of a bad layout file.
    std::function<void(const std::string&)> on_input_error;

private:
    // What the world does for each entry of mivo_host_commands, in its order.
    using performer = host_reply (world::*)(panel_id who, const read_command& c);
    static const performer performers[];

    host_reply panel_load(panel_id who, const read_command& c);
    host_reply text_set(panel_id who, const read_command& c);
    host_reply route_set(panel_id who, const read_command& c);
    host_reply route_watch(panel_id who, const read_command& c);
    host_reply route_query(panel_id who, const read_command& c);
    host_reply route_unwatch(panel_id who, const read_command& c);
    host_reply timer_set(panel_id who, const read_command& c);
    host_reply close_notice(panel_id who, const read_command& c);
    host_reply device_lookup(panel_id who, const read_command& c);
    host_reply control_ids(panel_id who, const read_command& c);
    host_reply text_get(panel_id who, const read_command& c);

    // Why a watch or poll of `range` reaches no destination of a router, or
    // past them (empty when it does not): `word` is "RR" or "RP".
    std::string range_refusal(const char* word, const watch_range& range) const;
    void report_to_watchers(std::int32_t device, std::int32_t index);
    void queue_report(panel_id who, const router_setup& router, std::int32_t index);
    // A note for the trace of what the world did (a refusal is
    // contract_.refused, never a note); `text()` makes its text, and is
    // called only when the trace listens.
    template <typename Text>
    void note(panel_id who, Text text) {
        if (trace_.listening()) trace_.emit(who, note_event{text()});
    }
    void state_changed(panel_id who, std::string_view panel, const control& changed, std::string_view command);

    std::vector<instance_entry> instances_;
    std::vector<router_setup> routers_;
    std::string layout_dir_;
    trace& trace_;
    contract_log& contract_;
    std::vector<std::unique_ptr<panel_space>> spaces_;  // [who - 1]; each in a block of its own, so references stay
    report_queue pending_;
    std::int64_t now_ = 0;
    std::uint64_t timer_order_ = 0;
};

// The label of the source routed to `index`, as a router report shows it.
const std::string& status_text(const router_setup& router, std::int32_t index);

// The number field `index` of a checked command.
std::int32_t number_at(const read_command& c, std::size_t index);

}  // namespace mivo_host_emu

#endif
