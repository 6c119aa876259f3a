// Writing and shrinking reproducers.
#include "check/cases/reproducer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <vector>

#include "check/cases/case_child.h"
#include "formats/scenario_writer.h"
#include "formats/text_file.h"
#include "play/leak_meter.h"
#include "process/child_process.h"
#include "process/file_claim.h"
#include "process/interruption.h"

namespace mivo_host_emu {
namespace {

using step_list = std::vector<std::string>;

// The kind of call a crash or hang happened in ("code 2 (button event) into",
// "the host's loop"): without the panel's number and without the place in a
// scenario (" at file:line") that a replay adds.
std::string call_kind(const std::string& doing) {
    return doing.substr(0, std::min(doing.find(" panel #"), doing.find(" at ")));
}

// How a crash ended the case ("the module crashed (signal 11)"), without
// what the host was doing, the step, or when a thread of the module did it
// after the last call (" 300 ms after its last call into panel #1").
std::string crash_kind(const std::string& detail) {
    std::size_t end = std::min(detail.find(" during "), detail.find(" (step "));
    const std::size_t after = detail.find(" ms after its last call");
    if (after < end) end = detail.find_last_of(' ', after - 1);
    return detail.substr(0, end);
}

// The scenario: comments, the panel's start, then the steps as the case's
// child wrote them.
std::string scenario_text(const std::vector<std::string>& comments, const step_list& steps) {
    scenario_writer writer;
    for (const std::string& each : comments) writer.comment(each);
    writer.start("");
    std::string text = writer.text();
    for (const std::string& step : steps) text += step + "\n";
    return text;
}

// A path as the user can paste it from any folder: absolute.
std::string pasted_path(const std::string& path) {
    std::error_code failed;
    const std::filesystem::path whole = std::filesystem::absolute(path, failed);
    return failed ? path : whole.lexically_normal().generic_string();  // forward slashes on both targets
}

// The command line that replays `path` with every option the case ran with:
// the world, the layouts and the time a call may take (the per-call limit,
// or the case's time when that is shorter), as this platform starts the
// program, with absolute paths, so that it runs as printed from any folder.
std::string replay_line(const battery_options& options, const std::string& path, bool leaks = false) {
    std::string line = program_command() + " play";
    if (leaks) line += " --leaks --trace=none";
    if (!options.paths.router_path.empty())
        line += " " + shell_word("--router=" + pasted_path(options.paths.router_path));
    if (!options.paths.layout_dir.empty())
        line += " " + shell_word("--layouts=" + pasted_path(options.paths.layout_dir));
    line += " --timeout=" + std::to_string(std::min(options.call_timeout_ms, options.timeout_ms));
    if (options.strict) line += " --strict";
    return line + " " + shell_word(pasted_path(options.paths.module_path)) + " " + shell_word(pasted_path(path));
}

}  // namespace

step_list merged_waits(const step_list& steps) {
    step_list merged;
    long long waited = -1;  // the time of the waits in a row so far (-1: none)
    const auto flush = [&] {
        if (waited >= 0) merged.push_back("wait " + std::to_string(waited));
        waited = -1;
    };
    for (const std::string& step : steps) {
        const bool wait = step.rfind("wait ", 0) == 0 && step.find_first_not_of("0123456789", 5) == std::string::npos &&
                          step.size() > 5 && step.size() <= 15;
        if (!wait) {
            flush();
            merged.push_back(step);
            continue;
        }
        const long long ms = std::stoll(step.substr(5));
        waited = std::min<long long>((waited < 0 ? 0 : waited) + ms, INT32_MAX);
    }
    flush();
    return merged;
}

namespace {

// Replays candidate step lists in child processes, within the bounds.
class shrinker {
public:
    shrinker(const case_result& failed, const battery_options& options, const std::string& trial_path)
        : failed_(failed),
          options_(options),
          trial_path_(trial_path),
          deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(options.shrink_seconds)) {}

    bool spent() const { return trials_ >= options_.shrink_replays || left_ms() <= 0 || interruption_asked(); }
    int trials() const { return trials_; }

    // Whether `steps`, replayed, fails as the case did. The replay's time is
    // the case's, cut to what is left of the budget.
    bool fails(const step_list& steps) {
        if (interruption_asked()) return false;
        ++trials_;
        if (!write_whole_file(trial_path_, scenario_text({}, steps))) return false;
        battery_options replay = options_;
        replay.timeout_ms = static_cast<int>(std::max(1LL, std::min<long long>(options_.timeout_ms, left_ms())));
        const case_outcome outcome = run_case_in_child(case_request{"replay", trial_path_, ""}, replay);
        if (outcome.how == case_outcome::ending::interrupted) {  // the user stopped it: no answer, no replay counted
            --trials_;
            return false;
        }
        case_result result = read_case_output(outcome, replay.timeout_ms, replay.strict);
        drop_sanitizer_report(result);
        if (result.status == case_status::hung && result.call_hang.empty() && replay.timeout_ms < options_.timeout_ms)
            return false;  // stopped by the budget, not by the case's time
        return same_failure(failed_, result);
    }

    // Tries the last step alone first (the one the case failed in, which
    // often is all it takes: one replay, where a hang costs a call's limit
    // each); then drops chunks of steps, halving the chunk down to single
    // steps; a drop stays when the rest still fails. True when it ran to its end.
    bool shrink(step_list& steps) {
        if (steps.size() > 1) {
            if (spent()) return false;
            step_list last{steps.back()};
            if (fails(last)) {
                steps.swap(last);
                return true;
            }
        }
        for (std::size_t chunk = steps.size() / 2; chunk >= 1; chunk /= 2) {
            for (std::size_t at = 0; at < steps.size();) {
                if (spent()) return false;
                step_list fewer(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(at));
                const std::size_t after = std::min(steps.size(), at + chunk);
                fewer.insert(fewer.end(), steps.begin() + static_cast<std::ptrdiff_t>(after), steps.end());
                if (fails(fewer)) steps.swap(fewer);
                else at += chunk;
            }
            if (chunk == 1) break;
        }
        // Waits in a row read as one, when the one fails the same way.
        if (spent()) return false;
        step_list merged = merged_waits(steps);
        if (merged.size() < steps.size() && fails(merged)) steps.swap(merged);
        return true;
    }

private:
    long long left_ms() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now())
            .count();
    }

    const case_result& failed_;
    const battery_options& options_;
    std::string trial_path_;
    std::chrono::steady_clock::time_point deadline_;
    int trials_ = 0;
};

// The first line of `path` (empty when it cannot be read).
std::string first_line(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    return line;
}

// The reproducers' files this process took, each held until it ends: a
// second check in the same folder (of another module, or of the same one at
// the same time) takes other names, and a rerun of the same check takes
// its own earlier files again.
class reproducer_names {
public:
    // The file of the reproducer whose first line is `first`, in `dir`:
    // BASE.scenario, or BASE-2.scenario, BASE-3.scenario... the first that
    // is free, or is a reproducer with the same first line (the same case
    // of the same module) that no running check holds. Empty when none can be had.
    std::string take(const std::string& dir, const std::string& base, const std::string& first) {
        std::lock_guard<std::mutex> hold(lock_);
        for (int n = 1; n <= most_tries; ++n) {
            const std::string path = dir + "/" + base + (n == 1 ? "" : "-" + std::to_string(n)) + ".scenario";
            file_claim claim;
            const file_claim::taken how = claim.take(path);
            if (how == file_claim::taken::failed) return "";
            if (how == file_claim::taken::held) continue;
            if (how == file_claim::taken::existing && first_line(path) != first) continue;
            claims_.push_back(std::move(claim));
            return path;
        }
        return "";
    }

private:
    static constexpr int most_tries = 1000;
    std::mutex lock_;
    std::vector<file_claim> claims_;
};

reproducer_names& taken_names() {
    static reproducer_names names;
    return names;
}

}  // namespace

bool same_failure(const case_result& original, const case_result& replay) {
    if (replay.status != original.status) return false;
    switch (original.status) {
    case case_status::failed: {
        const std::vector<breach_count>& found = original.strict_failure ? original.warnings : original.breaches;
        const std::vector<breach_count>& again = original.strict_failure ? replay.warnings : replay.breaches;
        if (found.empty()) return breach_kind(replay.detail) == breach_kind(original.detail);
        const std::string kind = breach_kind(found.front().message);
        for (const breach_count& each : again) {
            if (breach_kind(each.message) == kind) return true;
        }
        return false;
    }
    case case_status::crashed:
        return crash_kind(replay.detail) == crash_kind(original.detail) &&
               call_kind(replay.doing) == call_kind(original.doing);
    case case_status::hung:  // in one call past its limit, or past the case's time; in the same kind of call
        return replay.call_hang.empty() == original.call_hang.empty() &&
               call_kind(replay.doing) == call_kind(original.doing);
    default: return true;
    }
}

void keep_report_beside(case_result& result, const std::string& case_name, const reproducer& made,
                        const battery_options& options) {
    if (result.sanitizer_report.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(options.reproducer_dir.full, error);
    // The reproducer's name is this process's own (taken_names): so is the report's beside it.
    const std::string name =
        (made.path.empty() ? case_name : std::filesystem::path(made.path).stem().string()) + ".sanitizer.txt";
    if (keep_sanitizer_report(result, options.reproducer_dir.full + "/" + name))
        result.sanitizer_report = options.reproducer_dir.shown + "/" + name;
}

std::string shrink_note(const reproducer& made, const battery_options& options) {
    if (made.path.empty() || made.finished) return "";
    if (made.interrupted)
        return made.trials == 0 ? "not shrunk: check was interrupted"
                                : "not shrunk to the end: check was interrupted after " + std::to_string(made.trials) +
                                      " replay" + plural(made.trials);
    if (!made.reproduces) return "not shrunk: its replay did not fail the same way";
    return "not shrunk to the end: its budget (" + std::to_string(options.shrink_replays) + " replay" +
           plural(options.shrink_replays) + ", " + std::to_string(options.shrink_seconds) + " s) ran out after " +
           std::to_string(made.trials) + " replay" + plural(made.trials);
}

namespace {

// A reproducer's file: `full` to write (empty when none can be had), `shown`
// as the user names it from where check started (in the folder as they gave it).
struct reproducer_file {
    std::string full;
    std::string shown;
};

// The name of a case's files, before a number that makes it this process's own.
std::string file_stem(const battery_case& which) { return which.file_stem.empty() ? which.name : which.file_stem; }

// The file of the reproducer of `which` headed `header`, in its directory
// (made if missing), under a name this process holds (reproducer_names).
reproducer_file take_reproducer_file(const battery_case& which, const std::string& header,
                                     const battery_options& options) {
    std::error_code error;
    std::filesystem::create_directories(options.reproducer_dir.full, error);
    const std::string headed = scenario_text({header}, {});
    reproducer_file file;
    file.full = taken_names().take(options.reproducer_dir.full, file_stem(which), headed.substr(0, headed.find('\n')));
    const std::string name =
        file.full.empty() ? file_stem(which) + ".scenario" : std::filesystem::path(file.full).filename().string();
    file.shown = options.reproducer_dir.shown + "/" + name;
    return file;
}

}  // namespace

reproducer write_leak_reproducer(const battery_case& which, const case_result& failed, const battery_options& options) {
    const auto started = std::chrono::steady_clock::now();
    reproducer made;
    made.of = failed.steps.size();
    made.repeated = static_cast<std::size_t>(leak_repeats);
    made.steps = made.repeated;
    const step_list steps(made.repeated, failed.leak_step);
    const std::string header = "A reproducer of the check case " + which.name + " of " + options.paths.module_path;
    const reproducer_file file = take_reproducer_file(which, header, options);
    const std::string& path = file.shown;
    const std::string replay = "Steps: one repeated " + std::to_string(made.repeated) +
                               " times. Replay: " + replay_line(options, file.full, true);
    if (file.full.empty() || !write_whole_file(file.full, scenario_text({header, "unreplayed", replay}, steps))) {
        made.error = path + ": cannot write the reproducer";
        return made;
    }
    made.path = path;
    // Replayed once, as play --leaks plays it: the same step must leak.
    const case_outcome outcome = run_case_in_child(case_request{"replay", file.full, "", true}, options);
    if (outcome.how == case_outcome::ending::interrupted) {  // the user stopped check: the file stays unreplayed
        made.interrupted = true;
        return made;
    }
    const case_result replayed = read_case_output(outcome, options.timeout_ms, options.strict);
    made.trials = 1;
    made.reproduces = replayed.status == failed.status && replayed.leak_step == failed.leak_step;
    made.finished = made.reproduces;
    const std::string how = made.reproduces ? std::string(status_name(failed.status)) + ": " + failed.detail
                                            : "its replay with --leaks did not leak: " + failed.detail;
    if (!write_whole_file(file.full, scenario_text({header, how, replay}, steps)))
        made.error = path + ": cannot write the reproducer";
    made.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return made;
}

reproducer write_reproducer(const battery_case& which, const case_result& failed, const battery_options& options) {
    const auto started = std::chrono::steady_clock::now();
    reproducer made;
    made.of = failed.steps.size();
    std::error_code error;
    // Steps after the one in which the case first breached, crashed or hung never mattered.
    const std::size_t kept = failed.status == case_status::failed ? failed.steps_before_breach : made.of;
    step_list steps = failed.steps.lines(kept);
    const std::string header = "A reproducer of the check case " + which.name + " of " + options.paths.module_path;
    const reproducer_file file = take_reproducer_file(which, header, options);
    const std::string& full = file.full;
    const std::string& path = file.shown;
    if (full.empty() || !write_whole_file(full, scenario_text({header, "unshrunk"}, steps))) {
        made.error = path + ": cannot write the reproducer";
        return made;
    }
    made.path = path;
    // The trial file is this process's own, so that two batteries in one directory do not meet.
    const std::string trial_path =
        options.reproducer_dir.full + "/" + file_stem(which) + ".trial-" + std::to_string(process_id()) + ".scenario";
    shrinker trials(failed, options, trial_path);
    made.reproduces = trials.fails(steps);
    made.finished = made.reproduces && trials.shrink(steps);
    made.interrupted = !made.finished && interruption_asked();
    std::filesystem::remove(trial_path, error);
    made.trials = trials.trials();
    made.steps = steps.size();
    const std::string said = failure_line(which, failed.detail);
    const std::string how = made.reproduces || made.interrupted ? std::string(status_name(failed.status)) + ": " + said
                                                                : "its replay did not fail the same way: " + said;
    std::vector<std::string> comments{header, how};
    const std::string note = shrink_note(made, options);
    if (!note.empty()) comments.push_back("The steps are " + note + ".");
    comments.push_back("Steps: " + std::to_string(made.steps) + " of " + std::to_string(made.of) +
                       ". Replay: " + replay_line(options, full));
    if (!write_whole_file(full, scenario_text(comments, steps))) made.error = path + ": cannot write the reproducer";
    made.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return made;
}

}  // namespace mivo_host_emu
