// The command line of mivo_host: sub-commands, options, exit codes.
#ifndef MIVO_HOST_CLI_H
#define MIVO_HOST_CLI_H

namespace mivo_host_emu {

// Exit codes of every sub-command.
constexpr int exit_ok = 0;
constexpr int exit_unmet = 1;   // an expectation of a scenario was not met
constexpr int exit_breach = 2;  // a contract breach, bad usage or a bad input file

int run_cli(int argc, char** argv);

}  // namespace mivo_host_emu

#endif
