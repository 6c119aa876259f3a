// The exit codes of every sub-command of mivo_host, by name. The ground
// floor's own header: every front end, and the child processes of the check
// battery, end with one of these.
#ifndef MIVO_HOST_EXIT_CODES_H
#define MIVO_HOST_EXIT_CODES_H

namespace mivo_host_emu {

constexpr int exit_ok = 0;
constexpr int exit_unmet = 1;          // an expectation of a scenario was not met, or a step could not run
constexpr int exit_failure = 2;        // a contract breach, a crash, a hang, bad usage or a bad input file
constexpr int exit_interrupted = 130;  // check stopped by Ctrl-C (as a shell reports SIGINT)

}  // namespace mivo_host_emu

#endif
