// The session of `mivo_host serve`: one panel object of a module on the real
// clock, run by the thread that calls `run`, which is the only thread that
// ever calls into the panel. Requests from the HTTP server's threads are
// actions handed to that thread; each waits for its result. After every
// action and every timer tick the new state and the trace records go to the
// live feed, and the recording takes what happened.
//
// This is the one place of the front end that knows the session, the world
// and the trace; the HTTP side sees only actions, results and the feed.
#ifndef MIVO_HOST_LIVE_SESSION_H
#define MIVO_HOST_LIVE_SESSION_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "serve/event_hub.h"
#include "setup/setup.h"
#include "world/trace.h"

namespace mivo_host_emu {

enum class action_kind { state, recording, pick, press, status, route, request, end, start };

// What the operator (or the world) does; which fields count depends on the kind.
struct action {
    action_kind kind = action_kind::state;
    std::string panel;    // pick, press
    std::string control;  // pick, press
    std::int32_t item = 0;         // pick
    bool has_command = false;      // press: a command other than the button's own
    std::string command;           // press
    std::int32_t device = 0;       // status, route
    std::int32_t index = 0;        // status
    std::int32_t source = 0;       // route
    std::int32_t destination = 0;  // route
    bool has_text = false;         // request: false for a null text
    std::string text;              // status, request
};

struct action_result {
    bool ok = true;
    std::string error;  // one line, when not ok; the panel was not called
    std::string body;   // JSON (state, answer) or the recording's text
};

struct live_setup {
    std::FILE* trace_copy = nullptr;   // where the trace is copied too; not owned, may be null
    trace_format copy_format = trace_format::jsonl;  // the copy's format: readable or jsonl
    std::string recorded_with;         // the recording's first comment
};

class live_session {
public:
    live_session(const host_setup& setup, live_setup options, event_hub& feed);
    ~live_session();
    live_session(const live_session&) = delete;
    live_session& operator=(const live_session&) = delete;

    // Makes the panel object and runs the session on the calling thread until
    // `stop`; then ends the panel through its destructor. Returns the exit
    // code: 0, or 2 when the module breached the contract or a layout was bad.
    int run();
    // From any thread: performs `what` on the session's thread and returns its result.
    action_result perform(const action& what);
    // From any thread: `run` ends after the action it is performing.
    void stop();
    // After `run` returned: the whole session as a scenario.
    std::string final_recording() const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace mivo_host_emu

#endif
