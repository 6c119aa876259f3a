// Fatal signal (natively) and unhandled exception (Windows) reporting.
#include "process/crash_guard.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <thread>

#include <csignal>
#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace mivo_host_emu {
namespace {

char activity[256] = "starting";
char place[256] = "";
int crash_exit_code = 2;
volatile bool module_running = false;
epilogue_writer epilogue = nullptr;
const void* epilogue_context = nullptr;
end_hook ending_hook = nullptr;
const void* ending_context = nullptr;
bool ending_hung = false;  // set by the watchdog before it ends the run

// The start of the call into the module that runs now, in milliseconds of
// the steady clock plus one; 0 when none runs.
std::atomic<long long> call_started{0};
int call_timeout_ms = 0;

// Who failed, for the crash line.
const char* culprit() { return module_running ? "the module crashed" : "the host failed (a fault of mivo_host)"; }

void write_error(const char* text, std::size_t length) {
#if defined(_WIN32)
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
#else
    if (write(STDERR_FILENO, text, length) < 0) return;
#endif
}

// Writes "mivo_host: WHO (WHAT) during ACTIVITY[ at PLACE]", the epilogue,
// and ends the process. Uses only fixed buffers.
[[noreturn]] void end_run(const char* who, const char* what) {
    char line[800];
    int length = std::snprintf(line, sizeof line, "mivo_host: %s (%s) during %s%s%s\n", who, what, activity,
                               place[0] != '\0' ? " at " : "", place);
    if (length < 0) length = 0;
    if (static_cast<std::size_t>(length) >= sizeof line) length = sizeof line - 1;
    write_error(line, static_cast<std::size_t>(length));
    if (epilogue != nullptr) {
        char summary[800];
        summary[0] = '\0';
        epilogue(summary, sizeof summary, epilogue_context);
        write_error(summary, std::strlen(summary));
    }
    if (ending_hook != nullptr) {
        run_ending ending;
        ending.hung = ending_hung;
        ending.cause = what;
        ending.during = activity;
        ending_hook(ending, ending_context);
    }
#if defined(_WIN32)
    ExitProcess(static_cast<UINT>(crash_exit_code));
#else
    _exit(crash_exit_code);
#endif
}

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

long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The watchdog's thread: looks at the running call a few times a timeout.
void watch_calls() {
    const auto pause = std::chrono::milliseconds(call_timeout_ms < 200 ? call_timeout_ms / 4 + 1 : 50);
    for (;;) {
        std::this_thread::sleep_for(pause);
        const long long started = call_started.load();
        if (started == 0 || now_ms() + 1 - started <= call_timeout_ms) continue;
        char what[64];
        std::snprintf(what, sizeof what, "no return within %d ms", call_timeout_ms);
        ending_hung = true;
        end_run("the module hung", what);
    }
}

#if defined(_WIN32)

LONG WINAPI on_unhandled(EXCEPTION_POINTERS* info) {
    char what[32];
    const unsigned long code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
    std::snprintf(what, sizeof what, "exception 0x%08lX", code);
    end_run(culprit(), what);
}

void on_abort(int) { end_run(culprit(), "abort"); }

#else

void on_signal(int number) {
    char what[32];
    std::snprintf(what, sizeof what, "signal %d", number);
    end_run(culprit(), what);
}

#endif

}  // namespace

void set_in_module(bool running) { module_running = running; }
bool in_module() { return module_running; }

namespace {

// Copies `text` into `buffer`, cut to fit; only the bytes needed (this runs for every call and step).
template <std::size_t size>
void keep(char (&buffer)[size], const char* text) {
    const std::size_t length = strnlen(text, size - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

}  // namespace

const char* current_activity() { return activity; }

void set_activity(const char* text) { keep(activity, text); }

void set_place(const char* text) { keep(place, text); }

void set_epilogue(epilogue_writer writer, const void* context) {
    epilogue_context = context;
    epilogue = writer;
}

void set_end_hook(end_hook hook, const void* context) {
    ending_context = context;
    ending_hook = hook;
}

bool write_end_file(const char* path, const end_piece* pieces, std::size_t count) {
#if defined(_WIN32)
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool written = true;
    for (std::size_t i = 0; i < count && written; ++i) {
        DWORD done = 0;
        written = WriteFile(file, pieces[i].data, static_cast<DWORD>(pieces[i].size), &done, nullptr) != 0 &&
                  done == pieces[i].size;
    }
    return CloseHandle(file) != 0 && written;
#else
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) return false;
    bool written = true;
    for (std::size_t i = 0; i < count && written; ++i) {
        std::size_t done = 0;
        while (written && done < pieces[i].size) {
            const ssize_t now = write(file, pieces[i].data + done, pieces[i].size - done);
            written = now > 0;
            if (written) done += static_cast<std::size_t>(now);
        }
    }
    return close(file) == 0 && written;
#endif
}

void start_call_watchdog(int milliseconds) {
    if (call_timeout_ms != 0 || milliseconds <= 0) return;
    call_timeout_ms = milliseconds;
    std::thread(watch_calls).detach();
}

void set_calling_module(bool calling) {
    if (call_timeout_ms != 0) call_started.store(calling ? now_ms() + 1 : 0);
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
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(number, &action, nullptr);
}

#endif

}  // namespace mivo_host_emu
