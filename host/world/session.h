// The host: it creates panel objects through the module's export, delivers
// events to them (codes 1 to 7), performs what they send (codes 0 and 5)
// through the world, and checks every message against the contract. Router
// reports and timer ticks go out from its own loop, after the call into the
// panel that caused them has returned.
//
// It owns one host object per panel object; host objects live as long as the
// session, so a panel that calls its host after its destructor returned is
// caught rather than crashing the emulator. It owns no panel memory: panels
// are ended only through mivo_destroy.
#ifndef MIVO_HOST_SESSION_H
#define MIVO_HOST_SESSION_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host_records.h"
#include "formats/text_file.h"
#include "world/contract.h"
#include "process/debug_output.h"
#include "process/loader.h"
#include "mivo_client_callback.h"
#include "world/session_view.h"
#include "world/trace.h"
#include "world/world.h"
#include "world/panel_id.h"

namespace mivo_host_emu {

class session;

// The host's own interface object for one panel object.
class host_object : public mivo_client_callback {
public:
    host_object(session& owner, panel_id who) : owner_(owner), who_(who) {}
    void* MIVO_THISCALL exchange(void* data, int code) override;
#if defined(_WIN32)
    // A panel never destroys the host's object; doing so is reported and ignored.
    void* MIVO_THISCALL destroyEntry(unsigned int flags) override;
#endif

private:
    session& owner_;
    panel_id who_;
};

enum class panel_phase { creating, alive, destroying, destroyed, absent };

// Texts in the order they came, oldest first. Its slots are reused: a text
// kept costs no allocation once the queue has held as many, as long.
class text_queue {
public:
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    const std::string& front() const { return slots_[head_]; }
    // The text `index` places after the oldest.
    const std::string& at(std::size_t index) const { return slots_[(head_ + index) % slots_.size()]; }
    void pop_front() {
        if (++head_ == slots_.size()) head_ = 0;
        if (--count_ == 0) head_ = 0;
    }
    void push_back(std::string_view text);
    // The storage the next text goes into, to be filled in place and then
    // counted with push_next_slot (or left, to be filled again).
    std::string& next_slot() {
        if (count_ == slots_.size()) grow();
        const std::size_t at = head_ + count_;
        return slots_[at < slots_.size() ? at : at - slots_.size()];
    }
    void push_next_slot() { ++count_; }
    void clear() { head_ = count_ = 0; }

private:
    // Full: the ring grows, its oldest first.
    void grow();
    std::vector<std::string> slots_;  // a ring: count_ texts from head_ on
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

// What the host knows of one panel object.
struct panel_record {
    panel_id who = 0;
    std::string path_text;              // the directory text given to the export
    std::unique_ptr<host_object> host;  // null for a panel made with a null host
    mivo_client_callback* panel = nullptr;
    panel_phase phase = panel_phase::creating;
    bool closed = false;              // "AS" has come
    text_queue unread;                // command texts not yet taken by an expectation
    std::size_t unread_not_kept = 0;  // texts sent past the bound (see limit_unread), counted only
};

// The answer of a command request.
struct request_answer {
    bool present = false;
    std::string text;
};

class session {
public:
    session(const loaded_module& module, world_setup setup, const std::string& layout_dir, trace& out,
            std::FILE* errors);
    ~session();
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    // Creates a panel object; returns its number (its record says whether
    // the export gave a panel).
    int create(const std::string& path_text, bool with_host = true);
    // Ends a panel object through its virtual destructor.
    void destroy(panel_id who);
    // Ends every panel object still alive, newest first.
    void destroy_all();

    // Events into the panel; each is followed by the host's loop.
    void router_status(panel_id who, std::int32_t device, std::int32_t index, std::string_view text);
    void button(panel_id who, std::string_view panel, std::string_view control, std::string_view command);
    // `checked`, when given, runs once the pick (or route) was found good,
    // before the panel hears of it: a recorder writes the step there.
    bool pick(panel_id who, std::string_view panel, std::string_view control, std::int32_t item, std::string& error,
              const std::function<void()>& checked = nullptr);
    request_answer request(panel_id who, const char* text);
    void timer_tick(panel_id who, std::int32_t id);
    void value_notice(panel_id who, std::int32_t value);
    void record_notice(panel_id who, std::string_view text);
    // Any code with a pointer-sized value as data (codes the contract gives no record).
    void raw_code(panel_id who, int code, std::intptr_t data);
    bool route(std::int32_t device, std::int32_t source, std::int32_t destination, std::string& error,
               const std::function<void()>& checked = nullptr);

    // Lets virtual time run for `milliseconds`, delivering every tick due.
    void advance(std::int64_t milliseconds);
    // Delivers every tick due up to the absolute time `until` (the console's clock).
    void advance_to(std::int64_t until);
    // Delivers the router reports waiting.
    void run_loop();

    int panel_count() const { return static_cast<int>(records_.size()); }
    // Whether the texts a panel sends are kept in its record's `unread` for
    // expectations (the default); a front end without expectations turns it
    // off so that a long session does not grow with its traffic.
    void keep_sent_texts(bool keep) { limit_unread(keep ? no_unread_limit : 0); }
    // At most `most` texts wait in a panel object's `unread`: once that many
    // wait, each text sent is only counted (unread_not_kept), and so is every
    // later one until the texts are dropped, so that the oldest kept are
    // always the oldest sent. For a front end that knows how many texts a
    // later step can read.
    void limit_unread(std::size_t most) { unread_limit_ = most; }
    static constexpr std::size_t no_unread_limit = static_cast<std::size_t>(-1);
    bool alive(panel_id who) { return live_record(who) != nullptr; }
    // What a front end reads of the session (world/session_view.h).
    session_view view() const { return session_view(*this); }
    // Takes the oldest command text of panel object `who` that no expectation
    // took; false when there is none.
    bool take_unread(panel_id who, std::string& text);
    // The oldest of them, left in place (valid until the session changes), or null.
    const std::string* first_unread(panel_id who) {
        const panel_record* rec = record(who);
        return rec == nullptr || rec->unread.empty() ? nullptr : &rec->unread.front();
    }
    // Takes the oldest one when it is `text`; false, taking nothing, otherwise.
    bool take_unread_if(panel_id who, std::string_view text) {
        panel_record* rec = record(who);
        if (rec == nullptr || rec->unread.empty() || !same_text(rec->unread.front(), text)) return false;
        rec->unread.pop_front();
        return true;
    }
    // Takes the oldest one without a copy; false when there is none.
    bool drop_first_unread(panel_id who) {
        panel_record* rec = record(who);
        if (rec == nullptr || rec->unread.empty()) return false;
        rec->unread.pop_front();
        return true;
    }
    // Forgets every text of panel object `who` not taken yet.
    void drop_unread(panel_id who);
    // How many texts of panel object `who` were sent past the bound and not kept.
    std::size_t unread_not_kept(panel_id who);
    contract_log& contract() { return contract_; }
    // From any thread: no call into the module is made from now on (each is
    // skipped, as if it returned null); for a front end that gave up a panel
    // hung in a call, should that call ever return.
    void stop_calls() { calls_stopped_ = true; }
    // Bad input files met while running (a layout "PS" names); each was
    // reported as one line to the session's error stream.
    int input_errors() const { return input_errors_; }
    trace& tracer() { return trace_; }

    // The panel's side of the traffic, reached through host_object. A call
    // from a thread other than the session's is refused at once: it returns
    // null and touches nothing but the lock-free note that the session's own
    // thread turns into a breach (settle_foreign_calls).
    void* from_panel(panel_id who, void* data, int code);
    void host_destroyed_by_panel(panel_id who);

private:
    friend class session_view;

    // The record of a panel object, or null; of one that is alive, or null.
    panel_record* record(panel_id who) const {
        if (who < 1 || who > panel_count()) return nullptr;
        return records_[static_cast<std::size_t>(who - 1)].get();
    }
    panel_record* live_record(panel_id who) {
        panel_record* rec = record(who);
        return rec != nullptr && rec->phase == panel_phase::alive ? rec : nullptr;
    }
    void* call_panel(panel_record& rec, void* data, int code);
    // The same; `read(result)` runs inside the guard after the panel
    // returned, so that what it reads of the result is the module's risk.
    template <typename Read>
    void* call_panel(panel_record& rec, void* data, int code, Read read);
    // The one guard of every call into a panel object (the export, exchange,
    // the destructor): no call while another runs, the activity a crash
    // names, exceptions caught as breaches, replies still out checked after.
    // The crash line and the breach name the exchange of `code`, or with
    // `activity` the export or the destructor.
    template <typename Call>
    void* guarded_call(panel_id who, int code, const char* activity, Call call);
    // A call of a code that gives no result (all but 3) returned `result`; non-null is a breach.
    void check_no_result(panel_id who, int code, const void* result);
    // `text` is the copy of the command text, null when the pointer was null.
    void* on_command(panel_record& rec, const std::string* text);
    // A message of `rec` sent after its end, outside the host's call into it,
    // or after its close notice: each a breach. False when it goes no further
    // (after the end).
    bool sent_out_of_turn(const panel_record& rec, int code, const std::string* text);
    // A command text that could not be read (`reading`, with what `problem` says): a breach.
    void command_refused(panel_id who, command_reading reading, const std::string& text, const std::string& problem);
    // A call from another thread: noted (atomics only), on that thread.
    void note_foreign_call(panel_id who, int code);
    // The calls from other threads noted since the last time, as a breach;
    // on the session's thread, before and after every call into a panel.
    void settle_foreign_calls();
    void on_hand_back(panel_record& rec, void* data);
    // The one delivery of an event to a panel object: traced, the call made,
    // `after` checking the host's record, then the result checked to be null.
    template <typename Traced, typename After>
    void deliver_to(panel_record& rec, const Traced& traced, int code, void* data, After after);
    // An event from the operator or the world: delivered to a live panel
    // object at the world's time, then the host's loop runs.
    template <typename Traced, typename After>
    void deliver(panel_id who, const Traced& traced, int code, void* data, After after);
    void deliver_report(panel_id who, std::int32_t device, std::int32_t index, std::string_view text);
    // Whether the next text panel object `rec` sends is kept among its unread (see limit_unread).
    bool keeps_next_text(const panel_record& rec) const {
        return rec.unread_not_kept == 0 && rec.unread.size() < unread_limit_;
    }
    // A button event of live panel object `who` with its NUL-terminated command text.
    void press(panel_id who, std::string_view panel, std::string_view control, const std::string& command);
    void sync_time();
    // A text of the module's debug output on the session's thread: a trace
    // record of the panel object being called (0 outside a call); false,
    // leaving it to the platform's own output, when the trace has no listener.
    bool on_debug_text(const char* text);

    const loaded_module& module_;
    trace& trace_;
    contract_log contract_;
    world world_;
    std::vector<std::unique_ptr<panel_record>> records_;  // [who - 1]
    std::size_t unread_limit_ = no_unread_limit;          // see limit_unread
    int calling_ = 0;                                     // the panel object the host is calling now, 0 when none
    int input_errors_ = 0;
    std::thread::id thread_;  // the session's thread; set once, before any panel exists
    // Calls from other threads not yet reported: how many, and the first one's
    // panel object (high 32 bits) and code (low 32 bits); 0 when none.
    std::atomic<unsigned> foreign_calls_{0};
    std::atomic<std::uint64_t> foreign_first_{0};
    // Reused from call to call, so that the common path allocates nothing:
    // the copy of a command text and the texts read lately, a button's command text, the
    // event records and what the panel must leave of them, the text of a
    // pick and the report being delivered.
    std::string command_text_;
    command_memo commands_;
    std::string button_text_;
    host_button button_record_;
    host_button::copy button_before_;
    host_router_status status_record_;
    host_router_status::copy status_before_;
    std::string pick_command_;
    status_report delivering_;
    std::atomic<bool> calls_stopped_{false};  // see stop_calls
    debug_output_receiver debug_output_;      // this thread's debug texts, for as long as the session lives
};

}  // namespace mivo_host_emu

#endif
