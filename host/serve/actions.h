// What the page asks of the session: each action a type of its own with the
// fields it takes, and the result the HTTP side answers with. serve.cpp reads
// them from the JSON bodies; serve/live_actions performs them.
#ifndef MIVO_HOST_SERVE_ACTIONS_H
#define MIVO_HOST_SERVE_ACTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace mivo_host_emu {

// The operator picks item `item` of a selector.
struct pick_action {
    std::string panel;
    std::string control;
    std::int32_t item = 0;
};
// A press of a control, with the button's own command unless one is given.
struct press_action {
    std::string panel;
    std::string control;
    std::optional<std::string> command;
};
// A router status report with any text.
struct status_action {
    std::int32_t device = 0;
    std::int32_t index = 0;
    std::string text;
};
// The router switched from elsewhere.
struct route_action {
    std::int32_t device = 0;
    std::int32_t source = 0;
    std::int32_t destination = 0;
};
// A command request; no text is a null text.
struct request_action {
    std::optional<std::string> text;
};
// The panel ended through its destructor; a new panel object made.
struct end_action {};
struct start_action {};
// The panel ended through its destructor, the module file loaded again (as
// it is now) and a new panel object made; the world and the trace are kept.
struct reload_action {};
// Reading the state (JSON) and the recording so far (a scenario).
struct state_query {};
struct recording_query {};

using action = std::variant<pick_action, press_action, status_action, route_action, request_action, end_action,
                            start_action, reload_action, state_query, recording_query>;

struct action_result {
    bool ok = true;
    std::string error;                // one line, when not ok; the panel was not called
    std::string body;                 // JSON (state, answer), or the recording's closing lines
    std::uint64_t recorded_size = 0;  // a recording: how much of its file comes before `body`
    int status = 0;                   // when not ok: the HTTP status of the answer (0: the route's own)
};

inline action_result refused(const std::string& reason) {
    action_result result;
    result.ok = false;
    result.error = reason;
    return result;
}

inline action_result answered(const std::string& body) {
    action_result result;
    result.body = body;
    return result;
}

}  // namespace mivo_host_emu

#endif
