// The command line of mivo_host: the sub-commands and the exit codes. Each
// front end declares its own sub-command's options (play/play_command.h,
// check/check_command.h, run/run_command.h); this reads the command line
// with them and hands the one sub-command given to its front end.
#ifndef MIVO_HOST_CLI_H
#define MIVO_HOST_CLI_H

namespace mivo_host_emu {

// Exit codes of every sub-command.
constexpr int exit_ok = 0;
constexpr int exit_unmet = 1;   // an expectation of a scenario was not met
constexpr int exit_breach = 2;  // a contract breach, a crash, a hang, bad usage or a bad input file

int run_cli(int argc, char** argv);

}  // namespace mivo_host_emu

#endif
