// The CLI11 application of mivo_host: --help, --version, the sub-commands
// with the options their front ends declare, usage errors as exit code 2.
#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "check/check_command.h"
#include "formats/text_safety.h"
#include "formats/version.h"
#include "play/play_command.h"
#include "process/child_process.h"
#include "process/crash_guard.h"
#include "process/exit_codes.h"
#include "process/sanitizer_runtime.h"
#include "run/run_command.h"
#include "scaffold/scaffold_command.h"
#include "serve/serve_command.h"

namespace mivo_host_emu {
namespace {

const char* description =
    "Loads a panel module by path and acts as its host: a simulated router,\n"
    "timers, panels and controls, with every message checked against the contract.";

const char* exit_codes =
    "exit codes: 0 success, 1 an expectation unmet, 2 a contract breach, a crash, a hang,\n"
    "bad usage or a bad input file, 130 check interrupted by Ctrl-C.\n"
    "mivo_host COMMAND --help shows a command's options.";

// Help as CLI11 writes it, but an option with an optional value is shown as
// "--trace [=FORMAT]" rather than with its default in braces.
class help_formatter : public CLI::Formatter {
public:
    std::string make_option_name(const CLI::Option* option, bool is_positional) const override {
        std::string name = CLI::Formatter::make_option_name(option, is_positional);
        const std::size_t open = name.find('{');
        if (open != std::string::npos) name.erase(open, name.find('}', open) + 1 - open);
        return name;
    }
};

// CLI11's messages hold the arguments they are about (each already bounded
// by the system's limit on a command line): their bytes are shown safely, and
// the message is cut only when very long.
constexpr std::size_t cli11_message_limit = 400;

// A sub-command as the program hands it over: its options as CLI11 reads
// them, the module it runs (null: none) and its front end, which returns the
// exit code.
struct front_end {
    CLI::App* command;
    const std::string* module;
    std::function<int()> run;
};

int usage_error(const CLI::App& app, const std::string& message) {
    std::string command = program_command();  // a command that runs as printed
    for (const CLI::App* given : app.get_subcommands()) command += " " + given->get_name();
    std::fprintf(stderr, "mivo_host: %s (%s --help shows the usage)\n", message.c_str(), command.c_str());
    return exit_failure;
}

// "--name=" with nothing after the "=": CLI11 would take the next argument as
// the value; an empty value is an error of its own.
bool empty_value_given(int argc, char** argv, std::string& option) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") return false;
        if (argument.size() > 3 && argument.compare(0, 2, "--") == 0 && argument.back() == '=') {
            option = argument.substr(0, argument.size() - 1);
            return true;
        }
    }
    return false;
}

bool is_command(const CLI::App& app, const std::string& name) {
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
        if (command->get_name() == name) return true;
    return false;
}

// The arguments as CLI11 reads them: "--trace FORMAT" (space) joined into
// "--trace=FORMAT" when FORMAT is one of the formats, since a flag with an
// optional value takes it only after "=". Another word after "--trace" stays
// an operand. The program's name is left out.
std::vector<std::string> arguments_of(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            arguments.insert(arguments.end(), argv + i, argv + argc);
            break;
        }
        const bool format_follows =
            i + 1 < argc && (std::string(argv[i + 1]) == "readable" || std::string(argv[i + 1]) == "jsonl" ||
                             std::string(argv[i + 1]) == "none");
        if (argument == "--trace" && format_follows) {
            arguments.push_back(argument + "=" + argv[++i]);
        } else {
            arguments.push_back(argument);
        }
    }
    return arguments;
}

}  // namespace

int run_cli(int argc, char** argv) {
    install_crash_guard(exit_failure);                 // the host's own faults are reported from the start
    note_program_start(argc > 0 ? argv[0] : nullptr);  // for the commands it prints
    CLI::App app(description, "mivo_host");
    app.formatter(std::make_shared<help_formatter>());
    app.footer(exit_codes);
    app.set_version_flag("--version", std::string("mivo_host ") + host_version(), "print the version and exit");
    app.require_subcommand(1);
    app.allow_windows_style_options(false);  // "/path" is a path, on every target
    play_options play;
    check_options check;
    run_options run;
    serve_command_options serve;
    case_options one_case;
    new_options scaffold;
    const front_end front_ends[] = {
        {add_play_command(app, play), &play.paths.module_path, [&play] { return run_play_command(play); }},
        {add_check_command(app, check), &check.battery.paths.module_path,
         [&check] { return run_check_command(check); }},
        {add_run_command(app, run), &run.paths.module_path, [&run] { return run_run_command(run); }},
        {add_serve_command(app, serve), &serve.paths.module_path, [&serve] { return run_serve_command(serve); }},
        {add_new_command(app, scaffold), nullptr, [&scaffold] { return run_new_command(scaffold); }},
        {add_case_command(app, one_case), nullptr, [&one_case] { return run_case_command(one_case); }},
    };
    if (argc > 1 && argv[1][0] != '-' && !is_command(app, argv[1]))
        return usage_error(app, "unknown command '" + echoed(argv[1]) + "'");
    std::string empty_option;
    if (empty_value_given(argc, argv, empty_option)) return usage_error(app, empty_option + " has an empty value");
    try {
        std::vector<std::string> arguments = arguments_of(argc, argv);
        std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them last first
        app.parse(arguments);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return usage_error(app, echoed(e.what(), cli11_message_limit));
    }
    const front_end* given = std::find_if(std::begin(front_ends), std::end(front_ends),
                                          [](const front_end& each) { return static_cast<bool>(*each.command); });
    if (given == std::end(front_ends)) return usage_error(app, "no command given");
    // A sanitized module needs its runtime loaded first: the program starts again with it.
    std::string error;
    if (given->module != nullptr && !start_with_sanitizer_runtime(*given->module, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return exit_failure;
    }
    return given->run();
}

}  // namespace mivo_host_emu
