// Fatal signal (natively) and unhandled exception (Windows) reporting.
#include "process/crash_guard.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <initializer_list>
#include <new>

#include <csignal>
#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#include <unistd.h>
#endif

namespace mivo_host_emu {
namespace {

char activity[256] = "starting";
int crash_exit_code = 2;
volatile bool module_running = false;

// Who failed, for the crash line.
const char* culprit() { return module_running ? "the module crashed" : "the host failed (a fault of mivo_host)"; }

// A failed allocation: in the module it throws as usual, and the module's own
// code deals with it; in the host the run cannot go on.
void on_out_of_memory() {
    if (module_running) throw std::bad_alloc();
    char line[400];
    const int length = std::snprintf(line, sizeof line, "mivo_host: the host ran out of memory during %s\n", activity);
    std::fwrite(line, 1, static_cast<std::size_t>(length > 0 ? length : 0), stderr);
    std::fflush(stderr);
    std::_Exit(crash_exit_code);
}

#if defined(_WIN32)

LONG WINAPI on_unhandled(EXCEPTION_POINTERS* info) {
    char line[400];
    const unsigned long code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
    const int length = std::snprintf(line, sizeof line, "mivo_host: %s (exception 0x%08lX) during %s\n", culprit(),
                                     code, activity);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length > 0 ? length : 0), &written, nullptr);
    ExitProcess(static_cast<UINT>(crash_exit_code));
    return EXCEPTION_EXECUTE_HANDLER;
}

void on_abort(int) {
    char line[400];
    const int length = std::snprintf(line, sizeof line, "mivo_host: %s (abort) during %s\n", culprit(), activity);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length > 0 ? length : 0), &written, nullptr);
    ExitProcess(static_cast<UINT>(crash_exit_code));
}

#else

void write_text(const char* text) {
    const std::size_t length = std::strlen(text);
    if (write(STDERR_FILENO, text, length) < 0) return;
}

void on_signal(int number) {
    char digits[16];
    int at = 15;
    digits[at] = '\0';
    int value = number;
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && at > 0);
    write_text("mivo_host: ");
    write_text(culprit());
    write_text(" (signal ");
    write_text(digits + at);
    write_text(") during ");
    write_text(activity);
    write_text("\n");
    _exit(crash_exit_code);
}

#endif

}  // namespace

void set_in_module(bool running) { module_running = running; }
bool in_module() { return module_running; }

const char* current_activity() { return activity; }

void set_activity(const char* text) {
    std::strncpy(activity, text, sizeof activity - 1);
    activity[sizeof activity - 1] = '\0';
}

#if defined(_WIN32)

void install_crash_guard(int exit_code) {
    crash_exit_code = exit_code;
    std::set_new_handler(on_out_of_memory);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(on_unhandled);
    std::signal(SIGABRT, on_abort);
}

#else

void install_crash_guard(int exit_code) {
    crash_exit_code = exit_code;
    std::set_new_handler(on_out_of_memory);
    static char alternate_stack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);
    struct sigaction action{};
    action.sa_handler = on_signal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(number, &action, nullptr);
}

#endif

}  // namespace mivo_host_emu
