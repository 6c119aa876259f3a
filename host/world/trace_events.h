// The events of the trace: one type per thing that can happen between the
// host and a panel object, or in the world, holding its fields and nothing
// already formatted. The session, the world, the contract's books and the
// front ends emit them; `trace` hands them to its sinks, which render them.
//
// Every text is borrowed from the emitter and valid only while the event is
// being handed on: a sink that keeps an event copies what it needs. A `const
// char*` field may be null (the trace shows null); a string_view never is.
// `kind` is the event's name in a JSON line.
#ifndef MIVO_HOST_TRACE_EVENTS_H
#define MIVO_HOST_TRACE_EVENTS_H

#include <cstdint>
#include <string_view>
#include <variant>

#include "mivo_codes.h"

namespace mivo_host_emu {

// ---- the panel object's life (host to panel)

// The export is called with a host (or null) and the layout directory text.
struct create_event {
    static constexpr const char* kind = "create";
    bool with_host;
    std::string_view path;
};
// The export returned: a panel object or null.
struct created_event {
    static constexpr const char* kind = "created";
    bool made;
};
struct destroy_event {
    static constexpr const char* kind = "destroy";
};
struct destroyed_event {
    static constexpr const char* kind = "destroyed";
};

// ---- calls into the panel: the code and the record as the host built it

struct status_call {
    static constexpr const char* kind = "call";
    static constexpr int code = MIVO_ROUTER_STATUS;
    std::int32_t device;
    std::int32_t index;
    std::string_view text;
};
struct button_call {
    static constexpr const char* kind = "call";
    static constexpr int code = MIVO_BUTTON_EVENT;
    std::string_view panel;
    std::string_view control;
    std::string_view command;
};
struct request_call {
    static constexpr const char* kind = "call";
    static constexpr int code = MIVO_COMMAND_REQUEST;
    const char* text;
};
struct tick_call {
    static constexpr const char* kind = "call";
    static constexpr int code = MIVO_TIMER_TICK;
    std::int32_t id;
};
// The host gives an answer of code 3 back to the panel.
struct release_call {
    static constexpr const char* kind = "call";
    static constexpr int code = MIVO_RELEASE_ANSWER;
    std::string_view answer;
};
struct record_call {
    static constexpr const char* kind = "call";
    static constexpr int code = MIVO_RECORD_NOTICE;
    std::string_view text;
};
struct value_call {
    static constexpr const char* kind = "call";
    static constexpr int code = MIVO_VALUE_NOTICE;
    std::int32_t value;
};
// Any code with a pointer-sized value as its data.
struct raw_call {
    static constexpr const char* kind = "call";
    int code;
    std::intptr_t data;
};

// ---- the panel's side

// The result of a command request: the answer text, or null.
struct answer_event {
    static constexpr const char* kind = "answer";
    const char* answer;
};
// A message of the panel the host reads: code 0 with its text (null when the
// panel sent none), or another code, whose data is not shown.
struct send_event {
    static constexpr const char* kind = "send";
    int code;
    const char* text;
};
// A message after the panel's destructor returned: shown, never read; `text`
// is the command text of a code 0 when there is one.
struct late_send_event {
    static constexpr const char* kind = "send";
    int code;
    const char* text;
};
// The host's reply to a command text (null: no reply).
struct reply_event {
    static constexpr const char* kind = "reply";
    std::string_view word;
    const char* reply;
};
// The panel handed back a reply (code 5); its text, empty when unknown.
struct handback_event {
    static constexpr const char* kind = "handback";
    std::string_view reply;
};

// A text the module wrote to the platform's debug output, on the host's
// thread: during the host's call into the event's panel object, or outside
// any call (panel 0).
struct debug_event {
    static constexpr const char* kind = "debug";
    std::string_view text;
};

// ---- the world and the checks

// Something the world did that has no event of its own (what it refused is a refusal_event).
struct note_event {
    static constexpr const char* kind = "world";
    std::string_view note;
};
// A command of the panel the world refused or could not carry out as asked
// (contract_log::refused, its one owner): a warning of check and play.
struct refusal_event {
    static constexpr const char* kind = "refusal";
    std::string_view where;
    std::string_view message;
};
// A control's value for a command changed.
struct state_event {
    static constexpr const char* kind = "state";
    std::string_view panel;
    std::string_view control;
    std::string_view command;
    std::string_view value;
};
// A crosspoint was set.
struct route_event {
    static constexpr const char* kind = "router";
    std::int32_t device;
    std::int32_t destination;
    std::int32_t source;
    std::string_view label;
};
enum class timer_change { started, restarted, stopped };
// A timer started (again) with its interval, or stopped.
struct timer_event {
    static constexpr const char* kind = "timer";
    std::int32_t id;
    timer_change change;
    std::int64_t interval;  // milliseconds; not shown when stopped
};
// A contract breach; `where` is the scenario line or empty.
struct breach_event {
    static constexpr const char* kind = "breach";
    std::string_view where;
    std::string_view message;
};
// An expectation of a scenario was not met at `where`.
struct unmet_event {
    static constexpr const char* kind = "unmet";
    std::string_view where;
    std::string_view message;
};

// ---- a scenario being played

// A scenario file begins (the trace's header of it).
struct scenario_event {
    static constexpr const char* kind = "scenario";
    std::string_view file;
};
// A step is performed next: its place ("file:line") and its line as written.
struct step_event {
    static constexpr const char* kind = "step";
    std::string_view where;
    std::string_view text;
};
// An expectation held at `where`.
struct met_event {
    static constexpr const char* kind = "met";
    std::string_view where;
};
// An event of a scenario could not be performed (no live panel, no such control, ...).
struct not_run_event {
    static constexpr const char* kind = "not_run";
    std::string_view where;
    std::string_view message;
};
// A scenario ended, the panels it left alive ended too: its counts.
struct result_event {
    static constexpr const char* kind = "result";
    std::string_view file;
    const char* status;  // "passed", "unmet", "breached", "refused" (a warning under --strict) or "bad_input"; a report
                         // adds "leaked"
    int met;
    int total;    // expectations
    int not_run;  // event steps that could not be performed
    int breaches;
    int warnings = 0;  // commands the world refused
};

using trace_body = std::variant<create_event, created_event, destroy_event, destroyed_event, status_call, button_call,
                                request_call, tick_call, release_call, record_call, value_call, raw_call, answer_event,
                                send_event, late_send_event, reply_event, handback_event, note_event, refusal_event,
                                state_event, route_event, timer_event, breach_event, unmet_event, scenario_event,
                                step_event, met_event, not_run_event, result_event, debug_event>;

// One event as the trace hands it on: when (virtual time, or the console's
// clock, in milliseconds), which panel object (0: none), and what.
struct trace_event {
    std::int64_t time;
    int panel;
    trace_body body;
};

// The summary of a scenario's result, "FILE: M of N expectations met[, K
// steps not run], B contract breaches[, W warnings]" and `ending`, with a line end, into
// `buffer` (at most `size` bytes; fixed buffers only, so a crash report can
// use it). Returns what snprintf returns.
int write_result_summary(char* buffer, unsigned size, const result_event& result, const char* ending = "");

// The event's name in a JSON line.
const char* kind_of(const trace_event& event);

// The plain name of a host-to-panel code ("button event"; "no message" for a
// code the contract does not give the host).
const char* code_name(int code);

}  // namespace mivo_host_emu

#endif
