// Natively a SIGINT and SIGTERM handler; on Windows a console control handler.
#include "process/interruption.h"

#include <atomic>

#include "process/exit_codes.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#endif

namespace mivo_host_emu {
namespace {

enum asked_by { not_asked = 0, by_ctrl_c = 1, by_termination = 2, by_hang_up = 3 };

// Written by the handler, read by every thread: lock-free, so safe in a signal handler.
std::atomic<int> asked{not_asked};
static_assert(std::atomic<int>::is_always_lock_free, "the handler's flag must be lock-free");

#if defined(_WIN32)

BOOL WINAPI on_console_event(DWORD event) {
    asked = event == CTRL_C_EVENT ? by_ctrl_c : by_termination;
    return TRUE;
}

#else

void on_signal(int number) { asked = number == SIGINT ? by_ctrl_c : number == SIGHUP ? by_hang_up : by_termination; }

#endif

}  // namespace

void watch_for_interruption() {
#if defined(_WIN32)
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESTART;  // a write of the results under way is not cut by it
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);  // the terminal closed: as SIGTERM
#endif
}

bool interruption_asked() { return asked != not_asked; }

const char* interruption_words() {
    switch (asked.load()) {
    case by_ctrl_c: return "Ctrl-C (SIGINT)";
    case by_termination: return "SIGTERM";
    case by_hang_up: return "SIGHUP";
    default: return "";
    }
}

int interruption_exit_code() { return asked == by_ctrl_c ? exit_interrupted : exit_failure; }

}  // namespace mivo_host_emu
