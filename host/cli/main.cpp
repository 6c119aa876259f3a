// mivo_host: a host for panel modules, on the desk of a panel developer.
#include "cli/cli.h"

int main(int argc, char** argv) { return mivo_host_emu::run_cli(argc, argv); }
