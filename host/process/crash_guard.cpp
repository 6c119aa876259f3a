// Fatal signal (natively) and unhandled exception (Windows) reporting.
#include "process/crash_guard.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <thread>

#include <csignal>
#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace mivo_host_emu {
namespace {

char activity[256] = "starting";
char place[256] = "";
// The activity and the place as numbers and static texts, set for every
// call and step without formatting; shown (into activity or place) only
// when the line is written or a watchdog asks.
enum class held_as { text, call, panel };
volatile held_as activity_form = held_as::text;
const char* volatile activity_what = "";  // call: the code's name; panel: what is done to the panel object
volatile int activity_code = 0;
volatile int activity_who = 0;
volatile bool place_is_line = false;
const char* volatile place_file = "";
volatile int place_line = 0;
char line_lead[64] = "";
int crash_exit_code = 2;
volatile bool module_running = false;
epilogue_writer epilogue = nullptr;
const void* epilogue_context = nullptr;
end_hook ending_hook = nullptr;
const void* ending_context = nullptr;
bool ending_hung = false;  // set by the watchdog before it ends the run
// Set from the front end's thread while the watchdog may already look.
std::atomic<hang_handler> on_hang{nullptr};
std::atomic<const void*> on_hang_context{nullptr};

// The call into the module that runs now, numbered from 1; 0 when none
// runs. The watchdog times a number it keeps seeing, so that a call costs
// no reading of the clock.
std::atomic<unsigned long long> call_running{0};
unsigned long long calls_made = 0;
int call_timeout_ms = 0;

// Writes the held activity and place into their texts.
void show_activity() {
    if (activity_form == held_as::call) {
        std::snprintf(activity, sizeof activity, "code %d (%s) into panel #%d", activity_code, activity_what,
                      activity_who);
    } else if (activity_form == held_as::panel) {
        std::snprintf(activity, sizeof activity, "%s panel #%d", activity_what, activity_who);
    }
    if (place_is_line) std::snprintf(place, sizeof place, "%s:%d", place_file, place_line);
}

// Who failed, for the crash line.
const char* culprit() { return module_running ? "the module crashed" : "the host failed (a fault of mivo_host)"; }

// The guard's own copy of standard error, taken at installation.
#if defined(_WIN32)
HANDLE guard_out = INVALID_HANDLE_VALUE;
#else
int guard_out = -1;
#endif

// Writes all of `text` with plain system calls (what the crash path may
// use); false when a write fails.
#if defined(_WIN32)
bool write_all(HANDLE out, const char* text, std::size_t length) {
    DWORD done = 0;
    return WriteFile(out, text, static_cast<DWORD>(length), &done, nullptr) != 0 && done == length;
}
#else
bool write_all(int out, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t done = write(out, text, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        text += done;
        length -= static_cast<std::size_t>(done);
    }
    return true;
}
#endif

void write_error(const char* text, std::size_t length) {
#if defined(_WIN32)
    write_all(guard_out != INVALID_HANDLE_VALUE ? guard_out : GetStdHandle(STD_ERROR_HANDLE), text, length);
#else
    write_all(guard_out >= 0 ? guard_out : STDERR_FILENO, text, length);
#endif
}

[[noreturn]] void end_now() {
#if defined(_WIN32)
    ExitProcess(static_cast<UINT>(crash_exit_code));
#else
    _exit(crash_exit_code);
#endif
}

// Writes "mivo_host: WHAT during ACTIVITY[ at PLACE]" (after the line lead),
// the epilogue, and ends the process. Uses only fixed buffers.
[[noreturn]] void end_run(const char* what) {
    show_activity();
    char line[900];
    int length = std::snprintf(line, sizeof line, "%smivo_host: %s during %s%s%s\n", line_lead, what, activity,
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
    end_now();
}

// "WHO (WHAT)" for end_run.
[[noreturn]] void end_run(const char* who, const char* what) {
    char text[400];
    std::snprintf(text, sizeof text, "%s (%s)", who, what);
    end_run(text);
}

// A failed allocation: in the module it throws as usual, and the module's own
// code deals with it; in the host the run cannot go on.
void on_out_of_memory() {
    if (module_running) throw std::bad_alloc();
    show_activity();
    char line[400];
    const int length =
        std::snprintf(line, sizeof line, "%smivo_host: the host ran out of memory during %s\n", line_lead, activity);
    write_error(line, static_cast<std::size_t>(length > 0 ? length : 0));
    end_now();
}

long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The watchdog's thread: looks at the running call a few times a timeout.
void watch_calls() {
    const auto pause = std::chrono::milliseconds(call_timeout_ms < 200 ? call_timeout_ms / 4 + 1 : 50);
    unsigned long long seen = 0;  // the call running at the last look
    long long seen_at = 0;        // when it was first seen (it began at most a pause before)
    for (;;) {
        std::this_thread::sleep_for(pause);
        // Acquire: the activity written before the call's number was stored is seen whole.
        const unsigned long long running = call_running.load(std::memory_order_acquire);
        const long long now = now_ms();
        if (running != seen) {
            seen = running;
            seen_at = now;
        }
        if (running == 0 || now - seen_at <= call_timeout_ms) continue;
        char what[64];
        std::snprintf(what, sizeof what, "no return within %d ms", call_timeout_ms);
        const hang_handler handler = on_hang.load();
        if (handler != nullptr) {
            call_running.store(0);  // told once: not again until the next call
            char cause[128];
            std::snprintf(cause, sizeof cause, "the module hung (%s)", what);
            run_ending ending;
            ending.hung = true;
            ending.cause = cause;
            show_activity();
            ending.during = activity;
            handler(ending, on_hang_context.load());
            continue;
        }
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

// SIGTERM raised while the module runs is its end; else the default one.
void on_end_signal(int number) {
    if (!module_running) {
        std::signal(number, SIG_DFL);
        std::raise(number);
        return;
    }
    end_run("the module ended the process with signal 15 (SIGTERM)");
}

#else

void on_signal(int number) {
    char what[32];
    std::snprintf(what, sizeof what, "signal %d", number);
    end_run(culprit(), what);
}

// The signals that end a process by default without a fault; the module's
// own (raised by this process, or by the system for what it did) while it
// runs are told as its end.
struct end_signal {
    int number;
    const char* name;
};
const end_signal end_signal_names[] = {
    {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGPIPE, "SIGPIPE"}, {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}};

void on_end_signal(int number, siginfo_t* info, void*) {
    const bool own = info == nullptr || info->si_code > 0 || info->si_pid == getpid();
    if (!module_running || !own) {
        signal(number, SIG_DFL);  // the end it would have had; it comes when this handler returns
        raise(number);
        return;
    }
    const char* name = "";
    for (const end_signal& each : end_signal_names) {
        if (each.number == number) name = each.name;
    }
    char what[96];
    std::snprintf(what, sizeof what, "the module ended the process with signal %d (%s)", number, name);
    end_run(what);
}

#endif

// ---- the ends of the process that are no fault

int guard_process = 0;                // the process the guard was installed in
volatile bool module_forked = false;  // the module forked this process while it ran
bool exit_hooks_made = false;

// An exit made while the module runs; `code` when the platform tells it.
void on_exit_while_running(int code, bool code_known) {
    if (!module_running) return;
    char what[96];
    if (code_known) {
        std::snprintf(what, sizeof what, "the module ended the process with exit code %d", code);
    } else {
        std::snprintf(what, sizeof what, "the module ended the process with exit");
    }
    end_run(what);
}

#if defined(__GLIBC__)
void on_exit_hook(int code, void*) { on_exit_while_running(code, true); }
void on_quick_exit_hook() {
    if (module_running) end_run("the module ended the process with quick_exit");
}
#else
void on_exit_hook() { on_exit_while_running(0, false); }
#endif

// Made on the first call into the module, after it was loaded: the hooks
// then run before the destructors of the module's own statics.
void make_exit_hooks() {
    if (exit_hooks_made) return;
    exit_hooks_made = true;
#if defined(__GLIBC__)
    on_exit(on_exit_hook, nullptr);
    at_quick_exit(on_quick_exit_hook);
#else
    std::atexit(on_exit_hook);
#endif
}

#if !defined(_WIN32)
// A fork while the module runs: the copy ends at once, with no line (the
// original tells it); the original ends at its next return into the host.
void on_fork_in_copy() {
    if (module_running) _exit(crash_exit_code);
}
void on_fork_in_original() {
    if (module_running) module_forked = true;
}
#endif

int this_process() {
#if defined(_WIN32)
    return static_cast<int>(GetCurrentProcessId());
#else
    return static_cast<int>(getpid());
#endif
}

}  // namespace

void set_in_module(bool running) {
    if (running) {
        make_exit_hooks();
    } else {
        // The original that forked ends here (a copy made by fork() ended in
        // its fork handler).
        if (module_forked) end_run("the module forked the process (its copy was ended)");
    }
    module_running = running;
}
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

const char* current_activity() {
    show_activity();
    return activity;
}

const char* current_place() {
    show_activity();
    return place;
}

void set_hang_handler(hang_handler handler, const void* context) {
    on_hang_context.store(context);
    on_hang.store(handler);
}

void set_activity(const char* text) {
    activity_form = held_as::text;
    keep(activity, text);
}

void set_call_activity(int code, const char* code_name, int who) {
    activity_code = code;
    activity_what = code_name;
    activity_who = who;
    activity_form = held_as::call;
}

void set_panel_activity(const char* what, int who) {
    activity_what = what;
    activity_who = who;
    activity_form = held_as::panel;
}

void set_place(const char* text) {
    place_is_line = false;
    keep(place, text);
}

void set_place_line(const char* file, int line) {
    place_file = file;
    place_line = line;
    place_is_line = true;
}

void set_line_lead(const char* text) { keep(line_lead, text); }

void write_plainly(const char* text, unsigned length) { write_error(text, length); }

void set_epilogue(epilogue_writer writer, const void* context) {
    epilogue_context = context;
    epilogue = writer;
}

void set_end_hook(end_hook hook, const void* context) {
    ending_context = context;
    ending_hook = hook;
}

namespace {

// Opens `path` for writing with plain system calls: emptied, or at its end.
#if defined(_WIN32)
HANDLE open_end_file(const char* path, bool append) {
    HANDLE file = CreateFileA(path, append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, append ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file;
}
bool is_open(HANDLE file) { return file != INVALID_HANDLE_VALUE; }
bool close_file(HANDLE file) { return CloseHandle(file) != 0; }
#else
int open_end_file(const char* path, bool append) {
    return open(path, append ? (O_WRONLY | O_APPEND) : (O_WRONLY | O_CREAT | O_TRUNC), 0644);
}
bool is_open(int file) { return file >= 0; }
bool close_file(int file) { return close(file) == 0; }
#endif

bool write_pieces(const char* path, const end_piece* pieces, std::size_t count, bool append) {
    const auto file = open_end_file(path, append);
    if (!is_open(file)) return false;
    bool written = true;
    for (std::size_t i = 0; i < count && written; ++i) written = write_all(file, pieces[i].data, pieces[i].size);
    return close_file(file) && written;
}

}  // namespace

bool append_end_file(const char* path, const end_piece* pieces, std::size_t count) {
    return write_pieces(path, pieces, count, true);
}

bool copy_end_file(const char* from, const char* to, const char* folder) {
#if defined(_WIN32)
    if (folder[0] != '\0') CreateDirectoryA(folder, nullptr);
    return CopyFileA(from, to, FALSE) != 0;
#else
    if (folder[0] != '\0') mkdir(folder, 0755);
    const int in = open(from, O_RDONLY);
    if (in < 0) return false;
    const int out = open_end_file(to, false);
    bool copied = out >= 0;
    char buffer[8192];
    while (copied) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        copied = write_all(out, buffer, static_cast<std::size_t>(got));
    }
    close(in);
    return (out < 0 || close(out) == 0) && copied;
#endif
}

bool write_end_file(const char* path, const end_piece* pieces, std::size_t count) {
    return write_pieces(path, pieces, count, false);
}

void end_as_fault(const char* what) { end_run(culprit(), what); }

void end_at_once(int exit_code) {
#if defined(_WIN32)
    ExitProcess(static_cast<UINT>(exit_code));
#else
    _exit(exit_code);
#endif
}

void start_call_watchdog(int milliseconds) {
    if (call_timeout_ms != 0 || milliseconds <= 0) return;
    call_timeout_ms = milliseconds;
    std::thread(watch_calls).detach();
}

bool timed_call_running() { return call_running.load(std::memory_order_acquire) != 0; }

void set_calling_module(bool calling) {
    // A copy made without fork() (no fork handler ran) ends as a call into
    // the module returns, at the latest 64 calls after it was made: asking
    // the process number is a system call, too dear for every call.
    static unsigned calls_returned = 0;
    if (!calling && guard_process != 0 && ++calls_returned % 64 == 0 && this_process() != guard_process) end_now();
    if (call_timeout_ms != 0) call_running.store(calling ? ++calls_made : 0, std::memory_order_release);
}

#if defined(_WIN32)

void install_crash_guard(int exit_code) {
    crash_exit_code = exit_code;
    guard_process = this_process();
    const HANDLE self = GetCurrentProcess();
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (DuplicateHandle(self, GetStdHandle(STD_ERROR_HANDLE), self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        if (guard_out != INVALID_HANDLE_VALUE) CloseHandle(guard_out);
        guard_out = copy;
    }
    std::set_new_handler(on_out_of_memory);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(on_unhandled);
    std::signal(SIGABRT, on_abort);
    std::signal(SIGTERM, on_end_signal);
}

#else

void install_crash_guard(int exit_code) {
    crash_exit_code = exit_code;
    guard_process = this_process();
    const int copy = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (copy >= 0) {
        if (guard_out >= 0) close(guard_out);
        guard_out = copy;
    }
    static bool fork_handlers_made = false;
    if (!fork_handlers_made) {
        fork_handlers_made = true;
        pthread_atfork(nullptr, on_fork_in_original, on_fork_in_copy);
    }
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
    struct sigaction ending {};
    ending.sa_sigaction = on_end_signal;
    ending.sa_flags = SA_ONSTACK | SA_SIGINFO;
    sigemptyset(&ending.sa_mask);
    for (const end_signal& each : end_signal_names) sigaction(each.number, &ending, nullptr);
}

#endif

}  // namespace mivo_host_emu
