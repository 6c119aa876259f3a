// The check sub-command and the battery's hidden "__case".
#include "check/check_command.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <algorithm>

#include "check/battery_run.h"
#include "check/drivers/command_dictionary.h"
#include "check/explore/corpus_folder.h"
#include "check/explore/explorer.h"
#include "process/usable_cpus.h"
#include "process/exit_codes.h"
#include "process/loader.h"
#include "setup/command_options.h"

namespace mivo_host_emu {
namespace {

// The options of check that a case's child process needs too (the battery
// hands them on).
void add_battery_options(CLI::App& command, battery_options& battery) {
    // What is registered here is accepted by both check and __case, while an option added in
    // add_check_command alone is unknown to a child started by command line.
    add_world_options(command, battery.paths);
    add_count_option(command, "--seed", battery.first_seed, 1, "the seed of the first random case");
    add_count_option(command, "--seeds", battery.seeds, 0, "random cases to run");
    add_count_option(command, "--events", battery.events, 1, "events per random case");
    // A replay while shrinking gets this limit cut to what is left of the shrink budget, and at
    // least 1: with 10000 here and 1500 ms left, the replay's limit is 1500.
    add_count_option(command, "--timeout", battery.timeout_ms, 1, "milliseconds allowed for each case");
    // The replay command in a reproducer passes the smaller of this and --timeout: 5000 here with
    // --timeout=2000 prints --timeout=2000.
    add_count_option(command, "--call-timeout", battery.call_timeout_ms, 1,
                     "milliseconds each call into the panel may take; a longer one is a hang");
    add_path_option(command, "--trace-dir", battery.trace_dir, "DIR", "write each case's trace to DIR/CASE.trace");
    command
        .add_option("--dict", battery.dict_path,
                    "a dictionary of words the requests take: one a line, bare or quoted (\"...\" with \\xNN)")
        ->type_name("FILE")
        ->check(not_empty_value());
    command.add_flag("--verbose", battery.verbose, "show every case's output");
    // Replays while shrinking keep this setting, because a case that failed only by its warnings
    // is matched by the kind of its first warning.
    command.add_flag("--strict", battery.strict,
                     "fail each case with a warning (a command the host refused), with a reproducer as for a breach");
    // The least value is 1, which leaves 0 to mean that no exploration was asked for;
    // run_check_command relies on that.
    add_count_option(command, "--explore", battery.explore_seconds, 1, "");
    command.get_option("--explore")
        ->type_name("SECONDS")
        ->description(
            "end with the case explore: SECONDS of runs that keep and mutate the event sequences reaching "
            "new behaviour, --jobs of them at once");
    add_path_option(command, "--corpus", battery.corpus_dir, "DIR",
                    "keep the runs of explore that showed new behaviour in DIR, as scenario files, and start "
                    "from those it holds (DIR may be shared by explorations at once)");
    add_path_option(command, "--scenarios", battery.scenarios_dir, "DIR",
                    "start explore from the scenario files of DIR: their steps are a run's first events");
    // The directory is held in two forms: reproducers are written through its `full` path and
    // named to the user by its `shown` one.
    add_path_option(command, "--reproducers", battery.reproducer_dir, "DIR",
                    "where failed random cases leave their reproducers (default mivo_host-failures)");
}

}  // namespace

// Only registers: the values reach `options` when the app parses, and the callback below keeps a
// reference to it, so `options` must outlive the parsing.
CLI::App* add_check_command(CLI::App& app, check_options& options) {
    CLI::App* command = app.add_subcommand("check", "run the check battery, each case in a child process");
    add_module_operand(*command, options.battery.paths);
    // get_option throws when the name is not registered, so the operand has to be added before
    // this line.
    command->get_option("MODULE")->required(false);  // --list needs none; checked below
    add_battery_options(*command, options.battery);
    command->add_flag("--list", options.list, "list the cases, each with its description, and exit");
    // Without allow_extra_args(false) a repeatable option takes the words after its value too, and
    // in "--case NAME MODULE" the module would be read as a second case.
    command->add_option("--case", options.battery.cases, "run only the case NAME (repeatable)")
        ->type_name("NAME")
        ->allow_extra_args(false)
        ->check(not_empty_value());
    command->add_flag("--only-failed", options.battery.only_failed, "print only the cases that did not pass");
    add_path_option(*command, "--report", options.battery.report_path, "FILE", "write the results as JSON to FILE");
    add_path_option(*command, "--junit", options.battery.junit_path, "FILE",
                    "write the results as JUnit XML to FILE, for a CI server");
    // Set before parsing, so that a --jobs given by the user overwrites it.
    options.battery.jobs = usable_cpus();
    add_count_option(*command, "--jobs", options.battery.jobs, 1,
                     "cases run at once, each in its own child process, and the workers of explore; unless told, "
                     "as many as the CPUs this process may use (its affinity, and its control group's CPU quota)");
    // Both shrink limits hold at once and the first one reached stops the shrinking. They are
    // missing from __case because the parent does the shrinking and its children only replay. The
    // single replay of a leak's reproducer is not bound by them.
    add_count_option(*command, "--shrink-seconds", options.battery.shrink_seconds, 1,
                     "the most seconds shrinking one reproducer may take");
    add_count_option(*command, "--shrink-replays", options.battery.shrink_replays, 1,
                     "the most replays shrinking one reproducer may take");
    add_path_option(*command, "--coverage", options.battery.coverage_dir, "DIR",
                    "write an HTML report of the panel's lines and branches the cases reached to DIR/index.html "
                    "(a module built with counters: mivo_add_panel's COVERAGE; with gcovr)");
    // Runs once the arguments are parsed, when --list is known; the exception then ends the parse
    // as a missing required operand would.
    command->callback([&options] {
        if (!options.list && options.battery.paths.module_path.empty()) throw CLI::RequiredError("MODULE");
    });
    return command;
}

int run_check_command(const check_options& options) {
    // Comes before every check below, so listing works without a module.
    if (options.list) {
        list_cases(options.battery, stdout);
        return exit_ok;
    }
    const battery_options& battery = options.battery;
    if ((!battery.corpus_dir.empty() || !battery.scenarios_dir.empty()) && battery.explore_seconds == 0) {
        std::fprintf(stderr, "mivo_host: --corpus and --scenarios are the case explore's: give --explore=SECONDS\n");
        return exit_failure;
    }
    host_setup setup;
    std::string error;               // a bad router file or layout directory fails here, not in every case
    std::vector<std::string> words;  // a bad dictionary or scenario fails here too
    std::vector<corpus_entry> scenarios;
    // The conditions stop at the first that fails, so `error` tells of one problem. What they load
    // is dropped on return: run_battery is handed the options alone.
    if (!prepare_world(battery.paths, setup, error) ||
        (!battery.dict_path.empty() && !read_dictionary_file(battery.dict_path, words, error)) ||
        (!battery.scenarios_dir.empty() && !read_scenario_folder(battery.scenarios_dir.shown, scenarios, error)) ||
        (!battery.corpus_dir.empty() && !corpus_folder(battery.corpus_dir.shown).open(error))) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return exit_failure;
    }
    return run_battery(options.battery, stdout);
}

CLI::App* add_case_command(CLI::App& app, case_options& options) {
    CLI::App* command = app.add_subcommand("__case", "");
    command->group("");  // hidden: the battery's own
    // Required for a replay as well: the reproducer code passes "replay" as the name beside the
    // file. Positionals fill in the order they are added, so CASE comes before MODULE.
    command->add_option("CASE", options.request.name)->required()->type_name("");
    add_module_operand(*command, options.check.battery.paths);
    add_battery_options(*command, options.check.battery);
    command->add_option("--replay", options.request.replay, "replay FILE instead of a case")->type_name("FILE");
    command->add_option("--tape", options.request.tape, "one exploration run of the tape FILE")->type_name("FILE");
    command->add_flag("--leaks", options.request.leaks, "replay as play --leaks does");
    command->add_option("--lead", options.request.lead, "the exploration run begins with the events of FILE")
        ->type_name("FILE");
    command->add_option("--explore-worker", options.request.worker, "be worker N of an exploration")->type_name("N");
    command->add_option("--explore-summary", options.request.summary, "where the worker writes what it did")
        ->type_name("FILE");
    return command;
}

int run_case_command(const case_options& options) {
    // Workers count from 1, as 0 is the request's default and means an ordinary case or replay. A
    // worker leaves before become_case_child is called here.
    if (options.request.worker > 0) return run_explore_worker(options.request, options.check.battery);
    // Has to precede run_case, or a crash in the case would not reach the parent as marker lines.
    // The exit code is taken before the counts are written, so writing them cannot change it.
    become_case_child();
    const int code = run_case(options.request, options.check.battery);
    write_module_counts();
    std::fflush(stdout);
    return code;
}

}  // namespace mivo_host_emu
