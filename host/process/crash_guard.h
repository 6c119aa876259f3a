// Turns a crash into one line on standard error and an exit code, instead of
// a dump: the line says what the host was doing and where in its input (a
// scenario's file:line), and whether the module or the host itself failed
// (the host's own code includes its handling of a panel's call into it). The
// host running out of memory is a line of its own. A front end may add an
// epilogue (its summary so far) after the line. With a call timeout, a call
// into the module that does not return in time ends the run the same way,
// as a hang. It keeps fixed buffers; it allocates nothing when it fires.
//
// The other ends of the process made while the module runs are the module's
// too, each told in its own words: an exit (exit, and quick_exit where there
// is one), a signal that would end the process which the process sends
// itself or the system sends for what it did (SIGTERM, SIGINT, SIGHUP,
// SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
// SIGXFSZ, SIGIO, SIGSTKFLT, SIGPWR, the realtime ones; one sent from outside
// ends the process as it would have, or is handed to a front end that takes
// it), and a fork: the copy ends at once, never running code of the host,
// and the original ends at its next return into the host. A timer's signal
// (SIGALRM, SIGVTALRM, SIGPROF) or one the process sent itself is the
// module's even outside a call: the host never makes them.
//
// Threads: every thread the host starts marks itself (mark_host_thread; the
// thread calling into the module is marked at its first call). Once the
// module was called, a thread that is not marked is one the module started:
// its crash or its end of the process is the module's, "a thread of the
// module crashed (signal 11) 300 ms after its last call into panel #1". Each
// marked thread has an alternate stack for the fault handlers, so that a
// stack overflow is told too. Natively on Linux the handlers of the fault
// signals cannot be changed from the first call into the module on (a
// seccomp filter fails the module's sigaction with EPERM), so that a module
// resetting SIGSEGV to its default still crashes into the guard. An _exit (or _Exit, or ExitProcess) made
// by the module runs no code of this process, so it is not caught here: only
// a parent process can tell it (the check battery does). The lines are
// written unbuffered on a descriptor of the guard's own, taken when it is
// installed, never behind the module's use of standard output or error.
#ifndef MIVO_HOST_CRASH_GUARD_H
#define MIVO_HOST_CRASH_GUARD_H

#include <cstddef>

namespace mivo_host_emu {

// Installs the handlers; a crash then ends the process with `exit_code`.
// Takes the guard's own copy of standard error as it is now.
void install_crash_guard(int exit_code);
// Text written before every line of the guard (a parent's marker); copied.
void set_line_lead(const char* text);
// Writes `text` unbuffered on the guard's own descriptor (for a watchdog of
// a front end); allocates nothing.
void write_plainly(const char* text, unsigned length);
// What the host is doing now ("the host's loop"). Not copied (it is set
// after every call): the text lives as long as the program (a literal).
void set_activity(const char* text);
// The same without formatting anything (it runs for every call): a call of
// `code` into panel object `who`, "code 2 (button event) into panel #1", or
// `what` done to it, "the export for panel #1". The texts are not copied:
// they live as long as the program (literals).
void set_call_activity(int code, const char* code_name, int who);
void set_panel_activity(const char* what, int who);
// The activity last set (for a watchdog that names what a hung host was doing).
const char* current_activity();
// The calling thread is one of the host's: its faults are the host's (or the
// module's while it calls into the module), and it gets an alternate stack
// for the fault handlers. Called first thing by every thread the host starts.
void mark_host_thread();
// The calling thread (one that must go on while another thread ends the
// process: serve's transport, which tells the page) takes none of the
// signals that end the process; another thread takes them. Natively only.
void keep_thread_from_end_signals();
// A front end that ends on SIGINT or SIGTERM from outside (serve): such an
// end is handed to `taker` (in the signal handler: it may only do what a
// handler may, post a semaphore) instead of ending the process; one the
// process sent itself is still the module's end. Null: none again. Natively only.
using outside_end_taker = void (*)(int signal_number);
void take_outside_ends(outside_end_taker taker);
// Whether the module's code is running now (a call into a panel object).
// Inline, as it is set at every crossing between the host and the module:
// only the marks are set here; what else there is to do (the exit hooks made
// at the first call into the module, the end of a process the module forked)
// is done out of line while guard_marks::pending says so.
namespace guard_marks {
extern volatile bool module_running;
extern volatile bool pending;
#if !defined(_WIN32)
// The module's code runs on this thread. A plain thread variable (no
// constructor to run first), so that setting it is one store.
extern __thread bool module_here;
#endif
void set_in_module_rarely(bool running);
}  // namespace guard_marks
inline void set_in_module(bool running) {
    if (guard_marks::pending) return guard_marks::set_in_module_rarely(running);
    guard_marks::module_running = running;
#if !defined(_WIN32)
    guard_marks::module_here = running;
#endif
}
inline bool in_module() { return guard_marks::module_running; }

// Where in its input the host is ("demo.scenario:12"), or empty; copied.
void set_place(const char* text);
// The same as a file and a line, shown "file:line"; `file` is not copied and
// stays valid until the place is set again. Inline: it is set for every step.
namespace guard_marks {
extern volatile bool place_is_line;
extern const char* volatile place_file;
extern volatile int place_line;
}  // namespace guard_marks
inline void set_place_line(const char* file, int line) {
    guard_marks::place_file = file;
    guard_marks::place_line = line;
    guard_marks::place_is_line = true;
}
// The place last set.
const char* current_place();
// Writes the front end's summary so far into `buffer` (at most `size`
// bytes, NUL-terminated); called after the crash or hang line. Null: none.
using epilogue_writer = void (*)(char* buffer, unsigned size, const void* context);
void set_epilogue(epilogue_writer writer, const void* context);

// Starts the watchdog of calls into the module: a call that has not returned
// after `milliseconds` ends the process with the crash guard's exit code and
// a line naming the call and the place. Without it, calls are not timed.
void start_call_watchdog(int milliseconds);
// A call into a panel object begins / has returned (the session's call guard).
void set_calling_module(bool calling);
// Whether a timed call into the module is running now. Read from another
// thread, it also makes what the calling thread did before the call visible
// there (the watchdog's record of the call is an atomic).
bool timed_call_running();

// How the run is ending when a crash or a hang ends it: which of the two,
// the cause the crash line gives ("signal 11", "no return within 500 ms")
// and the activity ("code 2 (button event) into panel #1").
struct run_ending {
    bool hung = false;
    const char* cause = "";
    const char* during = "";
};
// Called last when a crash or a hang ends the run, after the line and the
// epilogue: a front end's own record of the end (play's report). It may do
// only what the crash path may: fixed buffers and write_end_file. Null: none.
using end_hook = void (*)(const run_ending& ending, const void* context);
void set_end_hook(end_hook hook, const void* context);

// For a front end that outlives a hung call (serve): with a handler set, a
// call that has not returned in time is handed to it (on the watchdog's
// thread, with `hung` set) instead of ending the run; the process goes on
// and the call is no longer timed. Null: a hang ends the run.
using hang_handler = void (*)(const run_ending& ending, const void* context);
void set_hang_handler(hang_handler handler, const void* context);

// Ends the run as a crash whose cause is `what` (a sanitizer's report:
// "heap-use-after-free ... in f file.cpp:12"), as a fatal signal does: the
// line says "the module crashed (WHAT)" while the module runs, "a thread of
// the module crashed (WHAT)" on a thread the module started, else the host
// failed; then the epilogue, the end hook and the guard's exit code.
[[noreturn]] void end_as_fault(const char* what);

// Ends the process with `exit_code` at once: no exit hook, no destructor
// (for a front end that leaves a call into the module behind, still running).
[[noreturn]] void end_at_once(int exit_code);

// A piece of a file written by write_end_file.
struct end_piece {
    const char* data;
    std::size_t size;
};
// Writes the pieces in turn as the whole of the file `path` with plain
// system calls (open, write, close), allocating nothing: for an end hook.
// False when the file cannot be written.
bool write_end_file(const char* path, const end_piece* pieces, std::size_t count);
// The same, added at the end of the file `path`, which must exist.
bool append_end_file(const char* path, const end_piece* pieces, std::size_t count);
// Copies the file `from` to `to` (made, or emptied first) with plain system
// calls; the folder `folder`, when not empty, is made first if it is
// missing. False when it cannot.
bool copy_end_file(const char* from, const char* to, const char* folder);

}  // namespace mivo_host_emu

#endif
