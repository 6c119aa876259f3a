// The new sub-command: the name checked as CLI11 checks any operand, then the
// project written from the installed template.
#include "scaffold/scaffold_command.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "formats/text_safety.h"
#include "process/exit_codes.h"
#include "scaffold/scaffold.h"
#include "setup/command_options.h"

namespace mivo_host_emu {

CLI::App* add_new_command(CLI::App& app, new_options& options) {
    CLI::App* command = app.add_subcommand("new", "write a new panel project from the installed template");
    // CLI11 takes an empty string from a validator as acceptance and any other as the error text,
    // which is how name_problem answers too.
    const CLI::Validator panel_name([](std::string& name) { return name_problem(name); }, "", "");
    // The option is bound to the field by reference and filled during parsing, so `options` has to
    // outlive the parse.
    command->add_option("NAME", options.name, "the panel's name: its class, module, target and layout file")
        ->required()
        ->type_name("")
        ->check(panel_name);
    command->add_option("DIR", options.dir, "the project's folder, new or empty (default: NAME)")
        ->type_name("")
        ->check(not_empty_value());
    return command;
}

int run_new_command(const new_options& options) {
    const std::string dir = options.dir.empty() ? options.name : options.dir;
    std::string error;
    if (!write_project(options.name, dir, installed_template(), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return exit_failure;
    }
    std::printf("wrote %s: the panel project %s; configure it with -DCMAKE_PREFIX_PATH=%s\n", echoed(dir).c_str(),
                options.name.c_str(), echoed(installed_prefix()).c_str());
    return exit_ok;
}

}  // namespace mivo_host_emu
