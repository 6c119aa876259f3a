// The user's interruption of a batch front end (check): Ctrl-C (SIGINT),
// SIGTERM or SIGHUP (the terminal closed) natively; Ctrl+C, Ctrl+Break or
// the console closing on Windows.
// A handler only notes it; the front end looks (`interruption_asked`)
// between its steps, and the child runner ends a running child as soon as
// it is noted (child_process.h, `stop_when`), so that the front end can
// write what it has and end with `interruption_exit_code`. Unlike
// end_signals, it blocks nothing and starts no thread: a front end that
// forks its children keeps the default signal mask for them.
#ifndef MIVO_HOST_INTERRUPTION_H
#define MIVO_HOST_INTERRUPTION_H

namespace mivo_host_emu {

// Sets the handlers; from now on an interruption no longer ends the process.
void watch_for_interruption();
// Whether the user asked this process to stop.
bool interruption_asked();
// How it was asked, for the line saying so: "Ctrl-C (SIGINT)", "SIGTERM", "SIGHUP"; empty when not asked.
const char* interruption_words();
// The exit code it asks for: 130 for Ctrl-C (SIGINT), else 2.
int interruption_exit_code();

}  // namespace mivo_host_emu

#endif
