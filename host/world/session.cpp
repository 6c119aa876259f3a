// The host's side of the traffic with its panel objects.
#include "world/session.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "host_records.h"
#include "process/crash_guard.h"
#include "mivo_events.h"

namespace mivo_host_emu {
namespace {

// Reports in a row after which the loop stops as a runaway (a panel that asks again for every report).
constexpr int most_reports_in_a_row = 100000;

// The activities of the calls that are not an exchange, as the crash line names them.
const char* const export_activity = "the export for";
const char* const destructor_activity = "the destructor of";

// What an exception left, as the breach names it: the call of `code`, or the
// export or the destructor (`activity`).
std::string callee_of(int code, const char* activity) {
    if (activity == export_activity) return "the export";
    if (activity == destructor_activity) return "the panel's destructor";
    return "the panel's exchange (code " + std::to_string(code) + ")";
}

// A message of the panel as a breach shows it: its command text when it has
// one, else its code.
std::string shown_message(const std::string* text, int code) {
    return text != nullptr ? *text : "code " + std::to_string(code);
}

// Marks whose code runs now while the host and a panel call each other, so
// that a crash or a failed allocation is told as the module's or the host's:
// the host's own code within a panel's call into the host, the module's for
// the host's reads of memory the module handed it.
class code_scope {
public:
    // The earlier mark is saved and put back rather than cleared, so scopes can nest: a host scope
    // inside a panel's call returns to the module's mark when it ends.
    explicit code_scope(bool module) : was_(in_module()) { set_in_module(module); }
    ~code_scope() { set_in_module(was_); }
    code_scope(const code_scope&) = delete;
    code_scope& operator=(const code_scope&) = delete;

private:
    bool was_;
};

// The length of a text the module handed the host (a command text, an
// answer), to its NUL: the first read of it, which counts as the module's, so
// that a pointer that cannot be read is the module's fault (under the
// module's mark already while the panel calls the host). Texts have no
// length limit.
std::size_t module_text_length(const void* data) {
    if (in_module()) return std::strlen(static_cast<const char*>(data));
    const code_scope module_side(true);
    return std::strlen(static_cast<const char*>(data));
}

// The same text as the host's copy: the reads count as the module's, the
// copy's memory is the host's.
std::string module_text(const void* data) {
    const std::size_t length = module_text_length(data);
    std::string text;
    {
        const code_scope host_side(false);
        text.reserve(length);
    }
    const code_scope module_side(true);
    copy_text(text, std::string_view(static_cast<const char*>(data), length));
    return text;
}

// The process ran out of memory in a call into the module: told as the
// host's end by the crash guard's own handler (its line names the call),
// never as an exception the module let out, as the memory may be the host's.
// Without a handler (no crash guard) it returns: the caller records it as
// the host's fault.
void ran_out_of_memory() {
    set_in_module(false);
    const std::new_handler handler = std::get_new_handler();
    if (handler != nullptr) handler();
}

// The activity of a call of `code` as the crash line names it.
void set_call_of(int code, panel_id who) { set_call_activity(code, code_name(code), who); }

}  // namespace

void text_queue::grow() {
    std::vector<std::string> grown(slots_.empty() ? 4 : 2 * slots_.size());
    for (std::size_t i = 0; i < count_; ++i) grown[i] = std::move(slots_[(head_ + i) % slots_.size()]);
    slots_ = std::move(grown);
    head_ = 0;
}

void text_queue::push_back(std::string_view text) {
    copy_text(next_slot(), text);
    push_next_slot();
}

void* MIVO_THISCALL host_object::exchange(void* data, int code) { return owner_.from_panel(who_, data, code); }

#if defined(_WIN32)
// Returns without deleting anything: the object belongs to its panel_record's unique_ptr, and
// freeing it here would lead to a second delete when the session ends.
void* MIVO_THISCALL host_object::destroyEntry(unsigned int) {
    owner_.host_destroyed_by_panel(who_);
    return this;
}
#endif

session::session(const loaded_module& module, world_setup setup, const std::string& layout_dir, trace& out,
                 std::FILE* errors)
    : module_(module),
      trace_(out),
      contract_(out, errors),
      world_(std::move(setup), layout_dir, out, contract_),
      thread_(std::this_thread::get_id()),
      debug_output_([this](const char* text) { return on_debug_text(text); }) {
    world_.on_input_error = [this, errors](const std::string& message) {
        ++input_errors_;
        if (errors == nullptr) return;
        std::fprintf(errors, "%s\n", message.c_str());
        std::fflush(errors);
    };
}

// Runs while the members still exist, since panel destructors may call back through host_object
// into the contract, the trace and the world.
session::~session() { destroy_all(); }

bool session::take_unread(panel_id who, std::string& text) {
    const std::string* first = first_unread(who);
    if (first == nullptr) return false;
    text = *first;
    return drop_first_unread(who);
}

void session::drop_unread(panel_id who) {
    panel_record* rec = record(who);
    if (rec == nullptr) return;
    rec->unread.clear();
    rec->unread_not_kept = 0;
}

std::size_t session::unread_not_kept(panel_id who) {
    panel_record* rec = record(who);
    return rec != nullptr ? rec->unread_not_kept : 0;
}

void session::sync_time() { trace_.set_time(world_.now()); }

bool session::on_debug_text(const char* text) {
    const std::size_t length = std::strlen(text);  // read as the module's code: a bad text is its fault
    const code_scope host_side(false);
    if (!trace_.listening()) return false;
    trace_.emit(calling_, debug_event{std::string_view(text, length)});
    return true;
}

// ---- the panel object's life

int session::create(const std::string& path_text, bool with_host) {
    sync_time();
    const panel_id who = world_.add_space();
    auto rec = std::make_unique<panel_record>();
    rec->who = who;
    rec->path_text = path_text;
    if (with_host) rec->host = std::make_unique<host_object>(*this, who);
    records_.push_back(std::move(rec));
    panel_record& made = *records_.back();
    trace_.emit(who, create_event{with_host, made.path_text});
    made.panel = static_cast<mivo_client_callback*>(guarded_call(who, 0, export_activity, [&]() -> void* {
        return module_.load(made.host.get(), made.path_text.c_str());
    }));
    made.phase = made.panel != nullptr ? panel_phase::alive : panel_phase::absent;
    trace_.emit(who, created_event{made.panel != nullptr});
    run_loop();
    return who;
}

void session::destroy(panel_id who) {
    panel_record* rec = live_record(who);
    if (rec == nullptr) return;
    if (calling_ != 0) {
        contract_.breach(0, "host fault: panel #" + std::to_string(who) + " was to be ended while a call of panel #" +
                                std::to_string(calling_) + " was running (not ended)");
        return;
    }
    sync_time();
    rec->phase = panel_phase::destroying;
    trace_.emit(who, destroy_event{});
    guarded_call(who, 0, destructor_activity, [&]() -> void* {
        mivo_destroy(rec->panel);
        return nullptr;
    });
    rec->panel = nullptr;
    rec->phase = panel_phase::destroyed;
    trace_.emit(who, destroyed_event{});
    if (rec->host && !rec->closed) contract_.breach(who, "the panel was destroyed without sending the close notice AS");
    world_.retire(who);
}

void session::destroy_all() {
    for (panel_id who = panel_count(); who >= 1; --who) destroy(who);
}

void* session::call_panel(panel_record& rec, void* data, int code) {
    return call_panel(rec, data, code, [](void*) {});
}

template <typename Read>
void* session::call_panel(panel_record& rec, void* data, int code, Read read) {
    return guarded_call(rec.who, code, nullptr, [&] {
        void* result = rec.panel->exchange(data, code);
        read(result);
        return result;
    });
}

template <typename Call>
void* session::guarded_call(panel_id who, int code, const char* activity, Call call) {
    if (calls_stopped_) return nullptr;  // a front end gave the module up (see stop_calls)
    if (calling_ != 0) {
        contract_.breach(0, "host fault: a call into panel #" + std::to_string(who) + " while a call of panel #" +
                                std::to_string(calling_) + " was running (not made)");
        return nullptr;
    }
    settle_foreign_calls();
    if (activity == nullptr) {
        set_call_of(code, who);
    } else {
        set_panel_activity(activity, who);
    }
    set_in_module(true);
    set_calling_module(true);
    calling_ = who;
    void* result = nullptr;
    try {
        result = call();
    } catch (const std::bad_alloc&) {
        ran_out_of_memory();
        contract_.breach(0, "host fault: the process ran out of memory during " + callee_of(code, activity));
    } catch (...) {
        contract_.breach(who, "an exception left " + callee_of(code, activity));
    }
    calling_ = 0;
    set_calling_module(false);
    set_in_module(false);
    set_activity("the host's loop");
    settle_foreign_calls();
    contract_.check_returned(who);
    return result;
}

void session::check_no_result(panel_id who, int code, const void* result) {
    if (result != nullptr) contract_.breach(who, "code " + std::to_string(code) + " returned a non-null result");
}

// ---- events into the panel

template <typename Traced, typename After>
void session::deliver_to(panel_record& rec, const Traced& traced, int code, void* data, After after) {
    // Traced before the call, so that whatever the panel sends during it appears after its cause.
    trace_.emit(rec.who, traced);
    void* result = call_panel(rec, data, code);
    after();
    check_no_result(rec.who, code, result);
}

template <typename Traced, typename After>
void session::deliver(panel_id who, const Traced& traced, int code, void* data, After after) {
    panel_record* rec = live_record(who);
    if (rec == nullptr) return;
    sync_time();
    deliver_to(*rec, traced, code, data, after);
    run_loop();
}

void session::deliver_report(panel_id who, std::int32_t device, std::int32_t index, std::string_view text) {
    panel_record* rec = live_record(who);
    if (rec == nullptr) return;
    host_router_status& status = status_record_;
    status.set(device, index, text);
    status_before_.take(status);
    deliver_to(*rec, status_call{device, index, text}, MIVO_ROUTER_STATUS, status.record(), [&] {
        if (!status.same_as(status_before_))
            contract_.breach(who, "the panel wrote into the host's router status record");
    });
}

void session::router_status(panel_id who, std::int32_t device, std::int32_t index, std::string_view text) {
    sync_time();
    deliver_report(who, device, index, text);
    run_loop();
}

void session::button(panel_id who, std::string_view panel, std::string_view control, std::string_view command) {
    if (!alive(who)) return;
    button_text_.assign(command);  // NUL-terminated
    press(who, panel, control, button_text_);
}

void session::press(panel_id who, std::string_view panel, std::string_view control, const std::string& command) {
    host_button& event = button_record_;
    event.set(panel, control, command.c_str());
    button_before_.take(event);
    deliver(who, button_call{panel, control, command}, MIVO_BUTTON_EVENT, event.record(), [&] {
        if (!event.same_as(button_before_))
            contract_.breach(who, "the panel wrote into the host's button event record");
    });
}

bool session::pick(panel_id who, std::string_view panel, std::string_view control, std::int32_t item,
                   std::string& error, const std::function<void()>& checked) {
    if (!alive(who)) {
        error = "no panel is alive";
        return false;
    }
    sync_time();
    if (!world_.pick(who, panel, control, item, pick_command_, error)) return false;
    if (checked) checked();
    if (alive(who)) press(who, panel, control, pick_command_);
    return true;
}

request_answer session::request(panel_id who, const char* text) {
    request_answer answer;
    panel_record* rec = live_record(who);
    if (rec == nullptr) return answer;
    sync_time();
    std::vector<char> copy;
    if (text != nullptr) copy.assign(text, text + std::strlen(text) + 1);
    const std::vector<char> before = copy;
    trace_.emit(who, request_call{text});
    // The answer is the module's memory: read inside the guard, used as the copy.
    void* result = call_panel(*rec, text != nullptr ? copy.data() : nullptr, MIVO_COMMAND_REQUEST, [&](void* given) {
        if (given != nullptr) answer.text = module_text(given);
    });
    if (copy != before) contract_.breach(who, "the panel wrote into the host's command request text");
    if (result == nullptr) {
        trace_.emit(who, answer_event{nullptr});
        run_loop();
        return answer;
    }
    answer.present = true;
    if (answer.text.empty()) contract_.breach(who, "an empty answer came as a block; an empty answer is null");
    trace_.emit(who, answer_event{answer.text.c_str()});
    trace_.emit(who, release_call{answer.text});
    call_panel(*rec, result, MIVO_RELEASE_ANSWER);
    run_loop();
    return answer;
}

void session::timer_tick(panel_id who, std::int32_t id) {
    deliver(who, tick_call{id}, MIVO_TIMER_TICK, host_integer(id), [] {});
}

void session::value_notice(panel_id who, std::int32_t value) {
    deliver(who, value_call{value}, MIVO_VALUE_NOTICE, host_integer(value), [] {});
}

void session::record_notice(panel_id who, std::string_view text) {
    if (!alive(who)) return;
    // The host's record of code 6: a length word and the text; panels do not read it.
    std::vector<std::int32_t> storage(2 + (text.size() + 4) / 4, 0);
    storage[0] = static_cast<std::int32_t>(text.size());
    if (!text.empty()) std::memcpy(&storage[1], text.data(), text.size());
    const std::vector<std::int32_t> before = storage;
    deliver(who, record_call{text}, MIVO_RECORD_NOTICE, storage.data(), [&] {
        if (storage != before) contract_.breach(who, "the panel wrote into the host's record of code 6");
    });
}

void session::raw_code(panel_id who, int code, std::intptr_t data) {
    deliver(who, raw_call{code, data}, code, reinterpret_cast<void*>(data), [] {});
}

bool session::route(std::int32_t device, std::int32_t source, std::int32_t destination, std::string& error,
                    const std::function<void()>& checked) {
    sync_time();
    if (!world_.route(device, source, destination, error)) return false;
    if (checked) checked();
    run_loop();
    return true;
}

// ---- the host's loop

void session::run_loop() {
    int delivered = 0;
    report_queue& pending = world_.pending();
    while (!pending.empty()) {
        if (++delivered > most_reports_in_a_row) {
            contract_.breach(0, "more than " + std::to_string(most_reports_in_a_row) +
                                    " router reports in a row: the panels keep asking for more (stopped)");
            pending.clear();
            return;
        }
        // Taken out first: delivering it may queue more.
        pending.take_front(delivering_);
        deliver_report(delivering_.who, delivering_.device, delivering_.index, delivering_.text);
    }
}

void session::advance_to(std::int64_t until) {
    std::int64_t at = 0;
    panel_id who = 0;
    std::int32_t id = 0;
    while (world_.next_tick(until, at, who, id)) {
        if (at > world_.now()) world_.set_now(at);
        timer_tick(who, id);
    }
    if (until > world_.now()) world_.set_now(until);
    sync_time();
}

void session::advance(std::int64_t milliseconds) { advance_to(world_.now() + milliseconds); }

// ---- the panel's messages

void* session::from_panel(panel_id who, void* data, int code) {
    if (std::this_thread::get_id() != thread_) {
        note_foreign_call(who, code);
        return nullptr;
    }
    const bool has_text = code == MIVO_COMMAND && data != nullptr;
    const std::size_t length = has_text ? module_text_length(data) : 0;
    const code_scope host_side(false);
    panel_record* rec = record(who);
    if (rec == nullptr) return nullptr;
    sync_time();
    const std::string* text = nullptr;
    if (has_text) {
        // A text to be kept is copied into its place among the unread at
        // once, from the bytes its length was read from.
        std::string& copy = keeps_next_text(*rec) ? rec->unread.next_slot() : command_text_;
        copy_text(copy, std::string_view(static_cast<const char*>(data), length));
        text = &copy;
    }
    if (rec->phase == panel_phase::destroyed || calling_ != who || rec->closed) {
        if (!sent_out_of_turn(*rec, code, text)) return nullptr;
    }
    if (code == MIVO_COMMAND) return on_command(*rec, text);
    if (code == MIVO_HAND_BACK) {
        on_hand_back(*rec, data);
        return nullptr;
    }
    trace_.emit(who, send_event{code, nullptr});
    contract_.breach(who, "sent code " + std::to_string(code) + "; a panel sends only 0 and 5");
    return nullptr;
}

bool session::sent_out_of_turn(const panel_record& rec, int code, const std::string* text) {
    const panel_id who = rec.who;
    if (rec.phase == panel_phase::destroyed) {
        trace_.emit(who, late_send_event{code, text != nullptr ? text->c_str() : nullptr});
        contract_.breach(who,
                         "called the host after the panel's destructor returned (code " + std::to_string(code) + ")");
        return false;
    }
    if (calling_ == 0) {
        contract_.breach(who, "called the host outside any call of the host into the panel");
    } else if (calling_ != who) {
        contract_.breach(who, "called its host during the host's call into panel #" + std::to_string(calling_));
    }
    if (rec.closed) contract_.breach(who, "sent a message after the close notice AS: " + shown_message(text, code));
    return true;
}

void* session::on_command(panel_record& rec, const std::string* sent) {
    const panel_id who = rec.who;
    if (sent == nullptr) {
        trace_.emit(who, send_event{MIVO_COMMAND, nullptr});
        contract_.breach(who, "sent code 0 with a null text");
        return nullptr;
    }
    const std::string& text = *sent;
    if (keeps_next_text(rec)) {
        rec.unread.push_next_slot();  // copied there by from_panel
    } else {
        ++rec.unread_not_kept;
    }
    trace_.emit(who, send_event{MIVO_COMMAND, text.c_str()});
    const read_command* read = nullptr;
    std::string problem;
    const command_reading reading = commands_.read(text, read, problem);
    if (reading != command_reading::ok) {
        command_refused(who, reading, text, problem);
        return nullptr;
    }
    const read_command& command = *read;
    if (rec.closed) return nullptr;  // after "AS" nothing is carried out
    if (command.word == "AS") {
        rec.closed = true;
        return nullptr;
    }
    const host_reply reply = world_.perform(who, command);
    if (command.form->reply == mivo_reply_none) return nullptr;
    const char* given =
        reply.present ? contract_.give(who, command.form->word, command.form->reply, reply.text) : nullptr;
    trace_.emit(who, reply_event{command.word, given});
    return const_cast<char*>(given);
}

void session::command_refused(panel_id who, command_reading reading, const std::string& text,
                              const std::string& problem) {
    if (reading == command_reading::malformed) {
        contract_.breach(who, "malformed command text " + echoed_quoted(text) + ": " + problem);
    } else {
        contract_.breach(who, problem + " in " + echoed_quoted(text));
    }
}

void session::on_hand_back(panel_record& rec, void* data) {
    // A breach is recorded inside take_back(), so it comes before the hand-back in the trace; the
    // hand-back is traced whether or not it was accepted.
    const std::string text = contract_.take_back(rec.who, data);
    trace_.emit(rec.who, handback_event{text});
}

void session::note_foreign_call(panel_id who, int code) {
    std::uint64_t none = 0;
    const std::uint64_t first =
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(who)) << 32 | static_cast<std::uint32_t>(code);
    foreign_first_.compare_exchange_strong(none, first);
    foreign_calls_.fetch_add(1);
}

void session::settle_foreign_calls() {
    const unsigned calls = foreign_calls_.exchange(0);
    if (calls == 0) return;
    const std::uint64_t first = foreign_first_.exchange(0);
    const panel_id who = static_cast<int>(static_cast<std::uint32_t>(first >> 32));
    const int code = static_cast<int>(static_cast<std::uint32_t>(first));
    contract_.breach(who, "called the host from another thread (code " + std::to_string(code) +
                              ", refused: nothing performed)");
}

void session::host_destroyed_by_panel(panel_id who) {
    contract_.breach(who, "called the destructor of the host's object (ignored)");
}

}  // namespace mivo_host_emu
