// The session of `mivo_host serve`: one panel object of a module on the real
// clock, run by a thread of its own, the only thread that ever calls into
// the panel (never one of the HTTP side). Requests are actions
// (serve/actions.h) handed to that thread through the job queue; each result
// goes back through a callback, so the HTTP side never waits. After the
// actions queued together, and after every timer tick, the new state goes to
// the live feed while a page reads it; the trace goes there as it happens
// (serve/feed_sink.h) and the recording file takes each line as it is written.
//
// A call into the module that hangs leaves the session's thread behind:
// the panel object is abandoned (serve/session_ending), every action is
// refused from then on (those waiting too), and the end does not wait for that thread.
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
#include "serve/module_build.h"
#include "serve/recording_file.h"
#include "setup/setup.h"
#include "world/trace.h"

namespace mivo_host_emu {

struct live_setup {
    std::FILE* trace_copy = nullptr;                 // where the trace is copied too; not owned, may be null
    trace_format copy_format = trace_format::jsonl;  // the copy's format: readable or jsonl
    std::string recorded_with;                       // the recording's first comment
    recording_file* file = nullptr;                  // where the recording goes; not owned, never null
    module_build* build = nullptr;                   // the module, loaded; not owned, never null
};

class live_session {
public:
    live_session(const host_setup& setup, live_setup options, event_hub& feed);
    ~live_session();
    live_session(const live_session&) = delete;
    live_session& operator=(const live_session&) = delete;

    // Starts the session's thread, which makes the panel object and runs
    // until `stop`, then ends the panel through its destructor.
    void start();
    // Waits for the session's end and returns the exit code: 0, or 2 when
    // the module breached the contract, a layout was bad, or the module hung
    // (now, or in the end: a call that has not returned `grace_ms` after
    // `stop` is a hang). After a hang the session's thread is left running.
    int wait_end(int grace_ms);
    // Whether the session's thread was left in a hung call.
    bool abandoned() const;
    // From any thread: performs `what` on the session's thread and hands its
    // result to `done` there (or, refused, at once on the calling thread when
    // the session has ended, or on the watchdog's when the panel is abandoned).
    void perform(const action& what, std::function<void(action_result)> done);
    // From any thread: the feed is told the state again soon (a page began
    // to read it, and the session builds a state only while one does).
    void refresh();
    // From any thread: the session ends after the action it is performing.
    void stop();

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace mivo_host_emu

#endif
