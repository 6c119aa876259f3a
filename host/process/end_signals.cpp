// Natively a thread in sigwait; on Windows a console control handler.
#include "process/end_signals.h"

#include <utility>

#if defined(_WIN32)
#include <windows.h>

#include <condition_variable>
#include <mutex>
#else
#include <pthread.h>
#include <signal.h>
#endif

namespace mivo_host_emu {

#if defined(_WIN32)

namespace {

// The handler runs on a thread of the system's; it wakes the waiting thread.
std::mutex asked_lock;
std::condition_variable asked_change;
bool end_asked = false;
bool end_closing = false;

BOOL WINAPI on_console_event(DWORD) {
    {
        std::lock_guard<std::mutex> hold(asked_lock);
        end_asked = true;
    }
    asked_change.notify_all();
    return TRUE;
}

}  // namespace

end_signals::end_signals() { SetConsoleCtrlHandler(on_console_event, TRUE); }

void end_signals::wait(std::function<void()> on_end) {
    on_end_ = std::move(on_end);
    waiter_ = std::thread([this] {
        std::unique_lock<std::mutex> hold(asked_lock);
        asked_change.wait(hold, [] { return end_asked || end_closing; });
        if (!end_asked) return;
        asked_ = true;
        hold.unlock();
        on_end_();
    });
}

void end_signals::stop() {
    {
        std::lock_guard<std::mutex> hold(asked_lock);
        end_closing = true;
    }
    asked_change.notify_all();
    if (waiter_.joinable()) waiter_.join();
    SetConsoleCtrlHandler(on_console_event, FALSE);
    on_end_ = nullptr;
}

#else

namespace {

sigset_t ending_signals() {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    return ending;
}

}  // namespace

end_signals::end_signals() {
    const sigset_t ending = ending_signals();
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

void end_signals::wait(std::function<void()> on_end) {
    on_end_ = std::move(on_end);
    waiter_ = std::thread([this] {
        const sigset_t ending = ending_signals();
        int got = 0;
        sigwait(&ending, &got);
        if (closing_) return;
        asked_ = true;
        on_end_();
    });
}

void end_signals::stop() {
    closing_ = true;
    // A SIGTERM of our own to the waiting thread ends its sigwait; once an
    // end was asked it has returned already.
    if (waiter_.joinable()) {
        if (!asked_) pthread_kill(waiter_.native_handle(), SIGTERM);
        waiter_.join();
    }
    on_end_ = nullptr;
}

#endif

}  // namespace mivo_host_emu
