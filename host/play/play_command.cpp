// The play sub-command: its options, then every scenario checked and played.
#include "play/play_command.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <vector>

#include "process/exit_codes.h"
#include "formats/scenario_file.h"
#include "play/leak_meter.h"
#include "play/play_junit.h"
#include "play/play_report.h"
#include "play/player.h"
#include "process/crash_guard.h"
#include "process/sanitizer_report.h"
#include "world/session.h"

namespace mivo_host_emu {
namespace {

// The records of a run that follow its steps (the JSON and the JUnit
// report), told together; either may be absent.
struct run_records : play_progress {
    // A null pointer means that this report was not asked for; the methods below pass over it.
    std::unique_ptr<play_report> report;
    std::unique_ptr<play_junit> junit;

    // An absent record counts as success. The JSON report goes first, and if it fails the JUnit
    // one is not begun.
    bool begin(std::size_t index) { return (!report || report->begin(index)) && (!junit || junit->begin(index)); }
    void at_step(int line, const play_result& so_far, const std::vector<breach_record>& breaches) override {
        if (report) report->at_step(line, so_far, breaches);
        if (junit) junit->at_step(line, so_far, breaches);
    }
    // `leak` is empty unless the scenario leaked; both records get the same text.
    bool end(const play_result& result, const std::vector<breach_record>& breaches, const std::string& leak) {
        return (!report || report->end(result, breaches, leak)) && (!junit || junit->end(result, breaches, leak));
    }
    bool any() const { return report || junit; }

    // The crash guard's end hook: each record's own.
    static void write_on_end(const run_ending& ending, const void* context) {
        // `context` is the address given to set_end_hook. Each record's hook casts its context
        // back to its own type, so it has to get its own pointer, not this one.
        const auto* records = static_cast<const run_records*>(context);
        if (records->report) play_report::write_on_end(ending, records->report.get());
        if (records->junit) play_junit::write_on_end(ending, records->junit.get());
    }
};

}  // namespace

CLI::App* add_play_command(CLI::App& app, play_options& options) {
    CLI::App* command = app.add_subcommand("play", "replay scenario files and check their expectations");
    add_module_operand(*command, options.paths);
    // The callback runs for each file name as it is parsed and keeps `scenario_files` in step with
    // `scenarios`: the run uses one index for both. It holds `options` by reference, so that
    // object must still exist when the command line is parsed.
    command->add_option("SCENARIO", options.scenarios, "scenario files, played in turn")
        ->required()
        ->type_name("")
        ->each([&options](const std::string& given) { options.scenario_files.push_back(user_path(given).full); });
    add_world_options(*command, options.paths);
    add_trace_options(*command, options.trace);
    add_count_option(*command, "--timeout", options.timeout_ms, 1,
                     "milliseconds each call into the panel may take; a longer one is a hang");
    add_path_option(*command, "--report", options.report, "FILE", "write the results as one JSON document to FILE");
    add_path_option(*command, "--junit", options.junit, "FILE",
                    "write the results as JUnit XML to FILE, for a CI server");
    command->add_flag("--leaks", options.leaks,
                      "measure the heap across the steps repeated at the end of each scenario; a byte or more "
                      "per step fails");
    command->add_flag("--strict", options.strict,
                      "fail a scenario with a warning (a command the host refused) as a breach does: exit code 2");
    return command;
}

int run_play_command(const play_options& options) {
    set_activity("the check of the scenario files");
    // Sized once and never grown: the check fills entry i through a pointer, and the play of
    // scenario i gets the same entry.
    std::vector<scenario_outline> outlines(options.scenarios.size());
    for (std::size_t i = 0; i < options.scenarios.size(); ++i) {
        const std::string& path = options.scenarios[i];
        input_error error;  // every file is checked before anything runs
        // One bad file ends the command here, before the module is started and before either
        // report is written.
        if (!check_scenario(path, error, &outlines[i])) {
            std::fprintf(stderr, "%s\n", error.message.c_str());
            return exit_failure;
        }
    }
    front_end_start started;
    if (!start_front_end(options.paths, options.trace, options.timeout_ms, started)) return exit_failure;
    const host_setup& setup = started.setup;
    const trace_format format = format_of(options.trace, trace_format::readable);
    run_records records;
    if (!options.report.empty())
        records.report = std::make_unique<play_report>(options.report, options.paths.module_path, options.scenarios);
    if (!options.junit.empty())
        records.junit = std::make_unique<play_junit>(options.junit, options.paths.module_path, options.scenarios);
    // Set before the first scenario begins, so an ending in any of them reaches the reports. The
    // hook keeps the bare address of the local `records`, which must not move while the hook is
    // set.
    if (records.any()) set_end_hook(&run_records::write_on_end, &records);
    play_settings settings;
    settings.keep_unmet = records.any();
    settings.strict = options.strict;
    // Null without a report; leak_watch accepts that as having nobody to pass the steps on to.
    settings.progress = records.any() ? &records : nullptr;
    // These gather over all scenarios. A failed scenario does not stop the ones after it; the exit
    // code is chosen once, at the end.
    bool breached = false, unmet = false, bad_input = false, leaked = false;
    for (std::size_t i = 0; i < options.scenarios.size(); ++i) {
        const std::string& path = options.scenarios[i];
        // Made anew for each scenario, so the lines of one file cannot start a measurement in the
        // next.
        repeated_tail tail;
        input_error unread;
        // Read again from the root: a module may have changed the working directory meanwhile.
        if (options.leaks && !find_repeated_tail(options.scenario_files[i], tail, unread)) {
            std::fprintf(stderr, "%s\n", unread.message.c_str());
            return exit_failure;
        }
        // Holds a reference to `tail`, which therefore has to be declared before it. It stands
        // between the player and the reports and passes each step on, so --leaks does not cost the
        // reports their progress.
        leak_watch watch(tail, settings.progress);
        // A copy for each scenario: the progress and the opened path set below do not carry over
        // to the next.
        play_settings played = settings;
        if (options.leaks) played.progress = &watch;
        played.opened = options.scenario_files[i];
        // Called before the session exists, so the JUnit report already names this scenario as
        // failed if the process dies while the session is being set up.
        if (!records.begin(i)) return exit_failure;
        trace out(format, started.trace.file());
        session host(setup.module, setup.world, setup.layout_dir, out, stderr);
        // `path` is the name as given, for messages, while `played.opened` holds the path from the
        // root that is actually read.
        const play_result result = play_scenario_file(path, host, stderr, played, &outlines[i]);
        // Judged before the records are ended, because a leak changes what they say of the
        // scenario. Only a real leak is handed to them; a note or "no leak" goes to standard error
        // alone.
        const leak_verdict verdict = options.leaks ? judge_leak(path, tail, watch) : leak_verdict{};
        if (!records.end(result, host.contract().breaches(), verdict.leaked ? verdict.line : std::string()))
            return exit_failure;
        const std::size_t breaches = host.contract().breaches().size();
        // Errors the session counted itself weigh as much as those the player found in the
        // scenario.
        bad_input = bad_input || result.bad_input || host.input_errors() > 0;
        char summary[600];
        write_result_summary(summary, sizeof summary, result_event_of(path, result, breaches));
        std::fputs(summary, stderr);
        if (options.leaks) {
            std::fprintf(stderr, "%s\n", verdict.line.c_str());
            // The sanitizer is asked only after the meter found a leak; an empty answer prints
            // nothing.
            const std::string stacks = verdict.leaked ? check_sanitizer_leaks() : std::string();
            if (!stacks.empty())
                std::fprintf(stderr, "mivo_host: the sanitizer's report of the leaks: %s\n", stacks.c_str());
            leaked = leaked || verdict.leaked;
        }
        // Warnings count as a breach only under --strict; otherwise they leave the exit code
        // alone.
        breached = breached || breaches > 0 || (options.strict && result.warnings > 0);
        unmet = unmet || result.unmet > 0 || result.not_run > 0;
    }
    // The hook is taken away while `records` still exists, since it would otherwise be left with
    // the address of a dead local.
    set_end_hook(nullptr, nullptr);
    started.trace.close();
    // The graver result wins: if one scenario has an unmet expectation and another a breach, the
    // command returns exit_failure, not exit_unmet.
    if (breached || bad_input || leaked) return exit_failure;
    return unmet ? exit_unmet : exit_ok;
}

}  // namespace mivo_host_emu
