// The session of `mivo_host serve`: one panel object of a module on the real
// clock, run by the thread that calls `run`, which is the only thread that
// ever calls into the panel. Requests from the HTTP side are actions
// (serve/actions.h) handed to that thread through the job queue; each
// result goes back through a callback, so the HTTP side never waits. After every action and every timer tick the new
// state goes to the live feed; the trace goes there as it happens
// (serve/feed_sink.h) and the recording takes what happened.
//
// The HTTP side sees only actions, results and the feed.
#ifndef MIVO_HOST_LIVE_SESSION_H
#define MIVO_HOST_LIVE_SESSION_H

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "serve/actions.h"
#include "serve/event_hub.h"
#include "setup/setup.h"
#include "world/trace.h"

namespace mivo_host_emu {

struct live_setup {
    std::FILE* trace_copy = nullptr;                 // where the trace is copied too; not owned, may be null
    trace_format copy_format = trace_format::jsonl;  // the copy's format: readable or jsonl
    std::string recorded_with;                       // the recording's first comment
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
    // From any thread: performs `what` on the session's thread and hands its
    // result to `done` there (or at once on the calling thread, refused, when
    // the session has ended).
    void perform(const action& what, std::function<void(action_result)> done);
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
