// The battery as check runs it: the chosen cases, each in a child process,
// their results printed, their reproducers and the reports written.
#ifndef MIVO_HOST_BATTERY_RUN_H
#define MIVO_HOST_BATTERY_RUN_H

#include <cstdio>

#include "check/cases/battery.h"

namespace mivo_host_emu {

// Runs the chosen cases, each in a child process, `jobs` at once, and prints
// each one's result in the cases' order as soon as it and those before it
// have ended (on a terminal, a live line for those running). Returns the
// exit code: 0 when every case passed, 2 otherwise.
int run_battery(const battery_options& options, std::FILE* out);

}  // namespace mivo_host_emu

#endif
