// The check sub-command and the battery's hidden "__case".
#include "check/check_command.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "cli.h"
#include "command_options.h"
#include "process/crash_guard.h"

namespace mivo_host_emu {
namespace {

// The options of check, also taken by __case (the battery hands them on).
void add_battery_options(CLI::App& command, battery_options& battery) {
    add_world_options(command, battery.paths);
    add_count_option(command, "--seeds", battery.seeds, 0, "random cases to run");
    add_count_option(command, "--events", battery.events, 1, "events per random case");
    add_count_option(command, "--timeout", battery.timeout_ms, 1, "milliseconds allowed for each case");
    command.add_flag("--verbose", battery.verbose, "show every case's output");
}

}  // namespace

CLI::App* add_check_command(CLI::App& app, check_options& options) {
    CLI::App* command = app.add_subcommand("check", "run the check battery, each case in a child process");
    add_module_operand(*command, options.battery.paths);
    add_battery_options(*command, options.battery);
    return command;
}

int run_check_command(const check_options& options) {
    host_setup setup;
    std::string error;  // a bad router file or layout directory fails here, not in every case
    if (!prepare_world(options.battery.paths, setup, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return exit_breach;
    }
    return run_battery(options.battery, stdout);
}

CLI::App* add_case_command(CLI::App& app, case_options& options) {
    CLI::App* command = app.add_subcommand("__case", "");
    command->group("");  // hidden: the battery's own
    command->add_option("CASE", options.name)->required()->type_name("");
    add_module_operand(*command, options.check.battery.paths);
    add_battery_options(*command, options.check.battery);
    return command;
}

int run_case_command(const case_options& options) {
    install_crash_guard(case_crashed);
    const int code = run_case(options.name, options.check.battery);
    std::fflush(stdout);
    return code;
}

}  // namespace mivo_host_emu
