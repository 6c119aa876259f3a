// The command line of mivo_host: the sub-commands. Each front end declares
// its own sub-command's options (play/play_command.h, check/check_command.h,
// run/run_command.h, serve/serve_command.h); this reads the command line with
// them and hands the one sub-command given to its front end. The exit codes
// are process/exit_codes.h.
#ifndef MIVO_HOST_CLI_H
#define MIVO_HOST_CLI_H

namespace mivo_host_emu {

int run_cli(int argc, char** argv);

}  // namespace mivo_host_emu

#endif
