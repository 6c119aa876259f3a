// Fatal signal (natively) and unhandled exception (Windows) reporting.
#include "process/crash_guard.h"

#include "process/child_process.h"
#include "process/module_files.h"
#include "process/whole_write.h"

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
#include <sys/mman.h>
#include <sys/stat.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__)) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define MIVO_LOCKS_FAULT_HANDLERS 1
#include <cstddef>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#endif

namespace mivo_host_emu {

namespace guard_marks {
volatile bool place_is_line = false;
const char* volatile place_file = "";
volatile int place_line = 0;
volatile bool module_running = false;
volatile bool pending = true;  // until the exit hooks are made, and again once the module forked
#if !defined(_WIN32)
__thread bool module_here = false;
#endif
}  // namespace guard_marks

namespace {

using guard_marks::module_running;
#if !defined(_WIN32)
using guard_marks::module_here;
#endif

char activity[256] = "";
char place[256] = "";
// The activity and the place as numbers and static texts, set for every
// call and step without formatting; shown (into activity or place) only
// when the line is written or a watchdog asks.
enum class held_as { text, call, panel };
volatile held_as activity_form = held_as::text;
// text: the whole activity; call: the code's name; panel: what is done to the panel object
const char* volatile activity_what = "starting";
volatile int activity_code = 0;
volatile int activity_who = 0;
using guard_marks::place_file;
using guard_marks::place_is_line;
using guard_marks::place_line;
char line_lead[64] = "";
int crash_exit_code = 2;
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

// The module's calls as a thread of its own sees them: whether one was made
// yet, and when the last returned and into which panel object (set as each
// returns, from a clock that costs no system call).
std::atomic<bool> module_called{false};
std::atomic<long long> last_return_ms{0};
std::atomic<int> last_return_who{0};

long long coarse_now_ms() {
#if defined(_WIN32)
    return static_cast<long long>(GetTickCount64());
#else
    timespec now{};
#if defined(CLOCK_MONOTONIC_COARSE)
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
#else
    clock_gettime(CLOCK_MONOTONIC, &now);
#endif
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
#endif
}

// ---- the host's own threads

// Every thread the host starts is marked; a thread that is not, once the
// module was called, is one the module started: its faults are the module's.
#if defined(_WIN32)
DWORD host_thread_slot = TLS_OUT_OF_INDEXES;
void make_host_thread_slot() {
    if (host_thread_slot == TLS_OUT_OF_INDEXES) host_thread_slot = TlsAlloc();
}
void note_host_thread() {
    make_host_thread_slot();
    if (host_thread_slot != TLS_OUT_OF_INDEXES) TlsSetValue(host_thread_slot, reinterpret_cast<void*>(1));
}
bool on_host_thread() { return host_thread_slot == TLS_OUT_OF_INDEXES || TlsGetValue(host_thread_slot) != nullptr; }
#else
thread_local bool host_thread_here = false;  // trivial: read in a signal handler without any call
void note_host_thread() { host_thread_here = true; }
bool on_host_thread() { return host_thread_here; }
#endif
thread_local bool thread_made_ready = false;  // the thread calling into the module was marked

// Whether the module's code runs on this thread now: another thread of the
// host's (serve's transport) fails as the host while the module runs. On
// Windows, where a thread's own variable may be made at its first use, the
// process's.
#if defined(_WIN32)
bool module_running_here() { return module_running; }
#else
bool module_running_here() { return module_running && module_here; }
#endif

// Whether the code running now is on a thread the module started.
bool on_module_thread() { return module_called.load(std::memory_order_relaxed) && !on_host_thread(); }

// " N ms after its last call into panel #W" when no call into the module
// runs now, for the line of what a thread of the module did; else "".
void write_after_last_call(char* out, std::size_t size) {
    out[0] = '\0';
    if (module_running || !module_called.load(std::memory_order_relaxed)) return;
    const long long after = coarse_now_ms() - last_return_ms.load(std::memory_order_relaxed);
    std::snprintf(out, size, " %lld ms after its last call into panel #%d", after < 0 ? 0 : after,
                  last_return_who.load(std::memory_order_relaxed));
}

#if !defined(_WIN32)
// The alternate stack the fault handlers run on (a stack overflow leaves
// none): each thread that calls into the module or that the host starts has
// one of at least this size.
constexpr std::size_t alternate_stack_size = 64 * 1024;

// A thread's alternate stack given by the guard, and the one it had before,
// put back at the thread's end before the memory is released. Mapped, not
// taken from the heap, so that a thread's start changes no heap figure (the
// battery's leak case measures the heap while the host's threads start).
class thread_stack {
public:
    thread_stack() = default;
    thread_stack(const thread_stack&) = delete;
    thread_stack& operator=(const thread_stack&) = delete;
    ~thread_stack() {
        if (own_ == nullptr) return;
        sigaltstack(&before_, nullptr);
        munmap(own_, alternate_stack_size);
    }

    void give() {
        stack_t now{};
        if (own_ != nullptr || sigaltstack(nullptr, &now) != 0) return;
        if ((now.ss_flags & SS_DISABLE) == 0 && now.ss_size >= alternate_stack_size) return;  // one of its own
        own_ = mmap(nullptr, alternate_stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (own_ == MAP_FAILED) {
            own_ = nullptr;
            return;
        }
        before_ = now;
        before_.ss_flags &= SS_DISABLE;
        stack_t stack{};
        stack.ss_sp = own_;
        stack.ss_size = alternate_stack_size;
        if (sigaltstack(&stack, nullptr) != 0) {
            munmap(own_, alternate_stack_size);
            own_ = nullptr;
        }
    }

private:
    void* own_ = nullptr;
    stack_t before_{};
};
thread_local thread_stack stack_of_thread;
#endif

// Copies `text` into `buffer`, cut to fit; only the bytes needed (it runs for every step).
template <std::size_t size>
void keep(char (&buffer)[size], const char* text) {
    const std::size_t length = strnlen(text, size - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// Writes the held activity and place into their texts.
void show_activity() {
    if (activity_form == held_as::text) {
        keep(activity, activity_what);
    } else if (activity_form == held_as::call) {
        std::snprintf(activity, sizeof activity, "code %d (%s) into panel #%d", activity_code, activity_what,
                      activity_who);
    } else if (activity_form == held_as::panel) {
        std::snprintf(activity, sizeof activity, "%s panel #%d", activity_what, activity_who);
    }
    if (place_is_line) std::snprintf(place, sizeof place, "%s:%d", place_file, place_line);
}

// Who failed, for the crash line.
const char* culprit() {
    return module_running_here() ? "the module crashed" : "the host failed (a fault of mivo_host)";
}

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
bool write_all(int out, const char* text, std::size_t length) { return write_whole(out, text, length); }
#endif

// In a child of the check battery the lines go on its channel to the parent.
void write_error(const char* text, std::size_t length) {
    if (write_to_parent(text, length)) return;
#if defined(_WIN32)
    write_all(guard_out != INVALID_HANDLE_VALUE ? guard_out : GetStdHandle(STD_ERROR_HANDLE), text, length);
#else
    write_all(guard_out >= 0 ? guard_out : STDERR_FILENO, text, length);
#endif
}

// Ends the process without running anything more of it: on Windows not
// ExitProcess, which calls every DLL's detach (the crashed module's too) and
// can fault again in it, turning exit code 2 into the fault's.
[[noreturn]] void end_now() {
#if defined(_WIN32)
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(crash_exit_code));
    ExitProcess(static_cast<UINT>(crash_exit_code));  // never reached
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

// A crash whose cause is `what` ("signal 11"): on a thread of the module's,
// "a thread of the module crashed (WHAT)" and when after its last call;
// else the module's or the host's by what this thread runs.
[[noreturn]] void end_as_crash(const char* what) {
    if (on_module_thread()) {
        char after[96];
        write_after_last_call(after, sizeof after);
        char text[500];
        std::snprintf(text, sizeof text, "a thread of the module crashed (%s)%s", what, after);
        end_run(text);
    }
    end_run(culprit(), what);
}

// A failed allocation: in the module it throws as usual, and the module's own
// code deals with it; in the host the run cannot go on.
void on_out_of_memory() {
    if (module_running_here()) throw std::bad_alloc();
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
    note_host_thread();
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
    end_as_crash(what);
}

void on_abort(int) { end_run(culprit(), "abort"); }

// Natively the fault handlers are locked from the first call; not here.
void lock_fault_handlers() {}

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

void on_signal(int number, siginfo_t* info, void*) {
    // A bus error in the pages of a loaded module file is the file's: it was cut or changed under the running host.
    if (number == SIGBUS && info != nullptr && fault_in_module_file(info->si_addr))
        end_run("the module file was cut short or changed under the running host (signal 7)");
    char what[32];
    std::snprintf(what, sizeof what, "signal %d", number);
    end_as_crash(what);
}

// The signals that are a fault (or the module's abort): each ends the run as a crash.
const int fault_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

// The signals that end a process by default without a fault. `caused`: the
// system sends it for what the process did (a write to a closed pipe, a
// timer, a limit); `host_may_cause`: the host's own writes and use can
// cause it, so that, sent by the system on a thread of the host's outside
// a call into the module, it is the host's (the end it would have had).
struct end_signal {
    int number;
    const char* name;
    bool caused;
    bool host_may_cause;
};
const end_signal end_signal_names[] = {
    {SIGTERM, "SIGTERM", false, false},     {SIGINT, "SIGINT", false, false},   {SIGHUP, "SIGHUP", false, false},
    {SIGQUIT, "SIGQUIT", false, false},     {SIGUSR1, "SIGUSR1", false, false}, {SIGUSR2, "SIGUSR2", false, false},
    {SIGPIPE, "SIGPIPE", true, true},       {SIGALRM, "SIGALRM", true, false},  {SIGVTALRM, "SIGVTALRM", true, false},
    {SIGPROF, "SIGPROF", true, false},      {SIGXCPU, "SIGXCPU", true, true},   {SIGXFSZ, "SIGXFSZ", true, true},
    {SIGIO, "SIGIO", true, false},
#if defined(SIGSTKFLT)
    {SIGSTKFLT, "SIGSTKFLT", false, false},
#endif
#if defined(SIGPWR)
    {SIGPWR, "SIGPWR", false, false},
#endif
};

const end_signal* end_signal_of(int number) {
    for (const end_signal& each : end_signal_names) {
        if (each.number == number) return &each;
    }
    return nullptr;  // a realtime signal
}

// Who gets an end asked from outside instead of the end it would have had
// (a front end that ends on it, serve); in the process that set it only.
std::atomic<outside_end_taker> outside_taker{nullptr};
std::atomic<int> outside_taker_process{0};

// Whether this process sent signal `number` itself, or the system sent it
// for what the process did.
bool sent_by_this_process(const siginfo_t* info, const end_signal* known) {
    if (info == nullptr) return true;
    const int code = info->si_code;
    if (code > 0) return known != nullptr && known->caused;  // the system's: a terminal's or the process's doing
    if (code == SI_TIMER || code == SI_MESGQ || code == SI_ASYNCIO || code == SI_SIGIO) return true;
    return info->si_pid == getpid();  // kill, raise, sigqueue
}

// A signal that would end the process: the module's end when the process
// sent it (or the system for what the module did) while the module runs,
// on a thread of the module, or when the host never causes it; else the
// end it would have had, or, asked from outside, the front end's end.
void on_end_signal(int number, siginfo_t* info, void*) {
    const end_signal* known = end_signal_of(number);
    const bool own = sent_by_this_process(info, known);
    const bool system_sent = info != nullptr && info->si_code > 0;
    const bool hosts = system_sent && known != nullptr && known->host_may_cause && on_host_thread();
    if (own && (module_running || on_module_thread() || !hosts)) {
        char name[24];
        if (known != nullptr) {
            std::snprintf(name, sizeof name, "%s", known->name);
        } else {
            std::snprintf(name, sizeof name, "SIGRTMIN+%d", number - SIGRTMIN);
        }
        char after[96];
        write_after_last_call(after, sizeof after);
        char what[200];
        std::snprintf(what, sizeof what, "%s ended the process with signal %d (%s)%s",
                      on_module_thread() ? "a thread of the module" : "the module", number, name, after);
        end_run(what);
    }
    const outside_end_taker taker = outside_taker.load();
    if (!own && taker != nullptr && outside_taker_process.load() == getpid() &&
        (number == SIGINT || number == SIGTERM)) {
        taker(number);
        return;
    }
    signal(number, SIG_DFL);  // the end it would have had; it comes when this handler returns
    raise(number);
}

#if defined(MIVO_LOCKS_FAULT_HANDLERS)
// Keeps the handlers of the fault signals the guard's: from the first call
// into the module, a change of one (the module's sigaction or signal) fails
// with EPERM, so that a module resetting SIGSEGV to its default still
// crashes into the guard. A filter of the system's calls (seccomp) on the
// thread that calls into the module and every thread it starts after (the
// module's threads); without it (an older kernel) nothing is locked.
void lock_fault_handlers() {
#if defined(__x86_64__)
    constexpr unsigned arch = AUDIT_ARCH_X86_64;
#else
    constexpr unsigned arch = AUDIT_ARCH_I386;
#endif
    constexpr unsigned at_arch = offsetof(seccomp_data, arch);
    constexpr unsigned at_number = offsetof(seccomp_data, nr);
    constexpr unsigned at_signal = offsetof(seccomp_data, args[0]);
    constexpr unsigned at_action = offsetof(seccomp_data, args[1]);
    constexpr unsigned deny = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
    // A jump is counted from the instruction after it; the last one denies.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, at_arch),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, at_number),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rt_sigaction, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        // A null new action only asks.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, at_action),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, at_action + 4),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, at_signal),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SIGSEGV, 7, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SIGBUS, 6, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SIGILL, 5, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SIGFPE, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SIGABRT, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SIGTRAP, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SIGSYS, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, deny),
    };
    sock_fprog filter{};
    filter.len = static_cast<unsigned short>(sizeof program / sizeof program[0]);
    filter.filter = program;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return;
    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0);
}
#else
void lock_fault_handlers() {}
#endif

#endif

// ---- the ends of the process that are no fault

long guard_process = 0;               // the process the guard was installed in
volatile bool module_forked = false;  // the module forked this process while it ran
bool exit_hooks_made = false;

// An exit made while the module runs; `code` when the platform tells it.
void on_exit_while_running(int code, bool code_known) {
    const bool module_thread = on_module_thread();
    if (!module_running && !module_thread) return;
    char after[96];
    write_after_last_call(after, sizeof after);
    const char* who = module_thread ? "a thread of the module" : "the module";
    char what[200];
    if (code_known) {
        std::snprintf(what, sizeof what, "%s ended the process with exit code %d%s", who, code, after);
    } else {
        std::snprintf(what, sizeof what, "%s ended the process with exit%s", who, after);
    }
    end_run(what);
}

#if defined(__GLIBC__)
void on_exit_hook(int code, void*) { on_exit_while_running(code, true); }
void on_quick_exit_hook() {
    if (module_running) end_run("the module ended the process with quick_exit");
    if (on_module_thread()) end_run("a thread of the module ended the process with quick_exit");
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
    if (!module_running) return;
    module_forked = true;
    guard_marks::pending = true;
}
#endif

}  // namespace

void guard_marks::set_in_module_rarely(bool running) {
    if (running) {
        make_exit_hooks();
    } else {
        // The original that forked ends here (a copy made by fork() ended in
        // its fork handler).
        if (module_forked) end_run("the module forked the process (its copy was ended)");
    }
    module_running = running;
#if !defined(_WIN32)
    module_here = running;
#endif
    pending = !exit_hooks_made || module_forked;
}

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
    activity_what = text;
    activity_form = held_as::text;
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
    return open(path, O_CLOEXEC | (append ? (O_WRONLY | O_APPEND) : (O_WRONLY | O_CREAT | O_TRUNC)), 0644);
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
    const int in = open(from, O_RDONLY | O_CLOEXEC);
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

void end_as_fault(const char* what) { end_as_crash(what); }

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

void mark_host_thread() {
    note_host_thread();
#if !defined(_WIN32)
    stack_of_thread.give();
#endif
}

#if !defined(_WIN32)
void keep_thread_from_end_signals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const end_signal& each : end_signal_names) sigaddset(&ending, each.number);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) sigaddset(&ending, number);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
}
#else
void keep_thread_from_end_signals() {}
#endif

void set_calling_module(bool calling) {
    if (calling && !thread_made_ready) {
        // The first call from this thread: it is the host's, with its alternate stack.
        thread_made_ready = true;
        mark_host_thread();
        if (!module_called.load(std::memory_order_relaxed)) lock_fault_handlers();
    }
    if (calling) {
        module_called.store(true, std::memory_order_relaxed);
    } else {
        last_return_who.store(activity_who, std::memory_order_relaxed);
        last_return_ms.store(coarse_now_ms(), std::memory_order_relaxed);
    }
    // A copy made without fork() (no fork handler ran) ends as a call into
    // the module returns, at the latest 64 calls after it was made: asking
    // the process number is a system call, too dear for every call.
    static unsigned calls_returned = 0;
    if (!calling && guard_process != 0 && ++calls_returned % 64 == 0 && process_id() != guard_process) end_now();
    if (call_timeout_ms != 0) call_running.store(calling ? ++calls_made : 0, std::memory_order_release);
}

#if defined(_WIN32)

void install_crash_guard(int exit_code) {
    crash_exit_code = exit_code;
    guard_process = process_id();
    const HANDLE self = GetCurrentProcess();
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (DuplicateHandle(self, GetStdHandle(STD_ERROR_HANDLE), self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        if (guard_out != INVALID_HANDLE_VALUE) CloseHandle(guard_out);
        guard_out = copy;
    }
    std::set_new_handler(on_out_of_memory);
    note_host_thread();
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(on_unhandled);
    std::signal(SIGABRT, on_abort);
    std::signal(SIGTERM, on_end_signal);
}

void take_outside_ends(outside_end_taker) {}

#else

namespace {

// Sets the guard's handler of a default-ending signal, unless the process
// was started with it ignored (nohup, a background job): that stays.
void take_end_signal(int number) {
    struct sigaction before {};
    if (sigaction(number, nullptr, &before) != 0) return;
    if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_IGN) return;
    struct sigaction ending {};
    ending.sa_sigaction = on_end_signal;
    ending.sa_flags = SA_ONSTACK | SA_SIGINFO | SA_RESTART;
    sigemptyset(&ending.sa_mask);
    sigaction(number, &ending, nullptr);
}

}  // namespace

void install_crash_guard(int exit_code) {
    crash_exit_code = exit_code;
    guard_process = process_id();
    const int copy = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, host_descriptor_floor());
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
    note_host_thread();
    static char alternate_stack[alternate_stack_size];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = on_signal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (const int number : fault_signals) sigaction(number, &action, nullptr);
    for (const end_signal& each : end_signal_names) take_end_signal(each.number);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) take_end_signal(number);
}

void take_outside_ends(outside_end_taker taker) {
    outside_taker_process.store(taker != nullptr ? getpid() : 0);
    outside_taker.store(taker);
    if (taker == nullptr) return;
    take_end_signal(SIGINT);
    take_end_signal(SIGTERM);
}

#endif

}  // namespace mivo_host_emu
