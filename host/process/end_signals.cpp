// Natively a thread waiting for the crash guard's handler of SIGINT and
// SIGTERM; on Windows a console control handler.
#include "process/end_signals.h"

#include <utility>

#include "process/crash_guard.h"

#if defined(_WIN32)
#include <windows.h>

#include <condition_variable>
#include <mutex>
#else
#include <semaphore.h>
#include <signal.h>

#include <cerrno>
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
        mark_host_thread();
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

// The crash guard's handler of SIGINT and SIGTERM posts here when one comes
// from outside (one the process sent itself is the module's end, told by
// the guard); the waiting thread takes it. A semaphore: posting it is what a
// signal handler may do.
sem_t end_posted;
bool end_posted_made = false;

void on_outside_end(int) { sem_post(&end_posted); }

}  // namespace

end_signals::end_signals() {
    if (!end_posted_made) end_posted_made = sem_init(&end_posted, 0, 0) == 0;
    while (sem_trywait(&end_posted) == 0) {  // a post left by an end_signals before this one
    }
    take_outside_ends(on_outside_end);
    signal(SIGPIPE, SIG_IGN);
}

void end_signals::wait(std::function<void()> on_end) {
    on_end_ = std::move(on_end);
    waiter_ = std::thread([this] {
        mark_host_thread();
        while (sem_wait(&end_posted) != 0 && errno == EINTR) {
        }
        if (closing_) return;
        asked_ = true;
        on_end_();
    });
}

void end_signals::stop() {
    closing_ = true;
    // An end asked after this is still taken, and goes nowhere (as while it
    // was waited for, once asked): the front end is ending already. A post of
    // our own ends the wait; once an end was asked it has returned already.
    if (waiter_.joinable()) {
        if (!asked_) sem_post(&end_posted);
        waiter_.join();
    }
    on_end_ = nullptr;
}

#endif

}  // namespace mivo_host_emu
