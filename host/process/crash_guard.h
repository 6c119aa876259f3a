// Turns a crash into one line on standard error and an exit code, instead of
// a dump: the line says what the host was doing, and whether the module or
// the host itself failed (the host's own code includes its handling of a
// panel's call into it). The host running out of memory is a line of its own.
// It keeps a fixed buffer with the current activity; it allocates nothing
// when it fires.
#ifndef MIVO_HOST_CRASH_GUARD_H
#define MIVO_HOST_CRASH_GUARD_H

namespace mivo_host_emu {

// Installs the handlers; a crash then ends the process with `exit_code`.
void install_crash_guard(int exit_code);
// What the host is doing now ("code 2 (button event) into panel #1"); copied.
void set_activity(const char* text);
// The activity last set (for a watchdog that names what a hung host was doing).
const char* current_activity();
// Whether the module's code is running now (a call into a panel object).
void set_in_module(bool running);
bool in_module();

}  // namespace mivo_host_emu

#endif
