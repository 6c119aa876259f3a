// The end of a long-running front end asked from outside: SIGINT and SIGTERM
// sent by another process (or a terminal) natively, Ctrl+C and the console
// closing on Windows. One thread of its own takes them and calls the front
// end back. Natively the crash guard's handler hands them over (a SIGINT or
// SIGTERM the process sent itself, on any thread, is the module's end,
// told by the guard); one at a time (a single end_signals lives at once).
// A write to a peer that went away is then a failed write, not the end
// (SIGPIPE is ignored).
#ifndef MIVO_HOST_END_SIGNALS_H
#define MIVO_HOST_END_SIGNALS_H

#include <atomic>
#include <functional>
#include <thread>

namespace mivo_host_emu {

class end_signals {
public:
    end_signals();
    ~end_signals() { stop(); }
    end_signals(const end_signals&) = delete;
    end_signals& operator=(const end_signals&) = delete;

    // Starts waiting: `on_end` runs on the waiting thread when an end is asked, once.
    void wait(std::function<void()> on_end);
    // Stops waiting (when no end was asked) and joins the waiting thread;
    // after it `on_end` is never called. Called before what `on_end` uses ends.
    void stop();
    // Whether an end was asked.
    bool asked() const { return asked_; }

private:
    std::function<void()> on_end_;
    std::atomic<bool> asked_{false};
    std::atomic<bool> closing_{false};
    std::thread waiter_;
};

}  // namespace mivo_host_emu

#endif
