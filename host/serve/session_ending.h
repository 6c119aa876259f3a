// How serve's session ends when the module fails it: a crash or another end
// of the process the module makes (the crash guard's end hook), or a call
// that does not return in time (its hang handler). Either way the recording
// is closed as a reproducer, the page is told (the breach, the step, the
// reproducer) through the feed's "ended" event, and after a hang the panel
// object is abandoned: serve stays up, refusing actions, until it is ended.
//
// The hooks run on the crash path (a signal handler, or the watchdog's
// thread while the session's thread is stuck in the module): they use fixed
// buffers and plain system calls; a thread of its own hands the ending to
// the feed and, after a crash, to the requests still waiting for their
// answer, and a crash waits for that at most a second before the process ends.
#ifndef MIVO_HOST_SESSION_ENDING_H
#define MIVO_HOST_SESSION_ENDING_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "process/crash_guard.h"
#include "serve/event_hub.h"
#include "serve/recording_file.h"
#include "world/session.h"
#include "world/session_recorder.h"

namespace mivo_host_emu {

class session_ending {
public:
    session_ending(event_hub& feed, recording_file& file);
    ~session_ending();
    session_ending(const session_ending&) = delete;
    session_ending& operator=(const session_ending&) = delete;

    // Sets the crash guard's end hook and hang handler to this one's;
    // `on_abandon` runs on the watchdog's thread once the panel is abandoned,
    // `on_crash` with the ending's words ("CAUSE during ACTIVITY at PLACE")
    // on the ending's own thread, before the process ends, after a crash or
    // another end of the process the module made.
    void install(std::function<void()> on_abandon, std::function<void(const char*)> on_crash);
    // The session and its recorder the hooks read the time of (and whose
    // calls into the module are stopped after a hang); null: none (the
    // session's thread, before its first call into the module and after its last).
    void watch(session* host, const session_recorder* recorder);
    // A call into the module is not returning while serve is asked to end:
    // told as a hang of `milliseconds` from the ending thread.
    void hung_at_end(int milliseconds);
    // The module hung: the panel object is left where it is and nothing calls into it again.
    bool abandoned() const { return abandoned_; }

private:
    static void on_end(const run_ending& ending, const void* context);
    static void on_hang(const run_ending& ending, const void* context);
    // Closes the recording and leaves the ending for the feed; crash path.
    void failed(const char* cause, const char* during);
    void hand_to_feed();

    event_hub& feed_;
    recording_file& file_;
    std::atomic<session*> host_{nullptr};
    std::atomic<const session_recorder*> recorder_{nullptr};
    char text_[1400] = "";       // "CAUSE during ACTIVITY at PLACE"
    std::atomic<int> stage_{0};  // 0: none; 1: failed, for the feed; 2: on the feed
    std::atomic<bool> abandoned_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> crashed_{false};
    std::function<void()> on_abandon_;
    std::function<void(const char*)> on_crash_;
    std::thread feeder_;
};

}  // namespace mivo_host_emu

#endif
