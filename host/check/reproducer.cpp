// Writing and shrinking reproducers.
#include "check/reproducer.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <vector>

#include "check/case_child.h"
#include "formats/scenario_writer.h"
#include "formats/text_file.h"
#include "process/child_process.h"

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
// what the host was doing or the step.
std::string crash_kind(const std::string& detail) {
    return detail.substr(0, std::min(detail.find(" during "), detail.find(" (step ")));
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

// `word` as a shell reads it back: as it is when it holds only safe
// characters, else in single quotes.
std::string shell_word(const std::string& word) {
    const bool safe = !word.empty() && word.find_first_not_of(
                                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                           "0123456789_-+=./:,@%") == std::string::npos;
    if (safe) return word;
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The command line that replays `path` with every option the case ran with:
// the world, the layouts and the time a call may take (a call never had
// longer than its case), as this platform starts the program.
std::string replay_line(const battery_options& options, const std::string& path) {
    std::string line = program_command() + " play";
    if (!options.paths.router_path.empty()) line += " " + shell_word("--router=" + options.paths.router_path);
    if (!options.paths.layout_dir.empty()) line += " " + shell_word("--layouts=" + options.paths.layout_dir);
    line += " --timeout=" + std::to_string(options.timeout_ms);
    return line + " " + shell_word(options.paths.module_path) + " " + shell_word(path);
}

// Replays candidate step lists in child processes, within the bounds.
class shrinker {
public:
    shrinker(const case_result& failed, const battery_options& options, const std::string& trial_path)
        : failed_(failed),
          options_(options),
          trial_path_(trial_path),
          deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(most_shrink_seconds)) {}

    bool spent() const { return trials_ >= most_shrink_trials || std::chrono::steady_clock::now() >= deadline_; }
    int trials() const { return trials_; }

    // Whether `steps`, replayed, fails as the case did.
    bool fails(const step_list& steps) {
        ++trials_;
        if (!write_whole_file(trial_path_, scenario_text({}, steps))) return false;
        const case_outcome outcome = run_case_in_child(case_request{"replay", trial_path_, ""}, options_);
        return same_failure(failed_, read_case_output(outcome, options_.timeout_ms));
    }

    // Drops chunks of steps, halving the chunk down to single steps; a drop
    // stays when the rest still fails.
    void shrink(step_list& steps) {
        for (std::size_t chunk = steps.size() / 2; chunk >= 1 && !spent(); chunk /= 2) {
            for (std::size_t at = 0; at < steps.size() && !spent();) {
                step_list fewer(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(at));
                const std::size_t after = std::min(steps.size(), at + chunk);
                fewer.insert(fewer.end(), steps.begin() + static_cast<std::ptrdiff_t>(after), steps.end());
                if (fails(fewer)) steps.swap(fewer);
                else at += chunk;
            }
            if (chunk == 1) break;
        }
    }

private:
    const case_result& failed_;
    const battery_options& options_;
    std::string trial_path_;
    std::chrono::steady_clock::time_point deadline_;
    int trials_ = 0;
};

}  // namespace

std::string breach_kind(const std::string& message) {
    std::string out;
    for (std::size_t at = 0; at < message.size(); ++at) {
        const char c = message[at];
        const bool word_start = at == 0 || message[at - 1] == ' ' || message[at - 1] == '(';
        const std::size_t close = (c == '"' || c == '\'') && word_start ? message.find(c, at + 1) : std::string::npos;
        if (close != std::string::npos) {
            out += c;
            out += c;
            at = close;
        } else if (c >= '0' && c <= '9') {
            if (out.empty() || out.back() != '#') out += '#';
        } else {
            out += c;
        }
    }
    return out;
}

bool same_failure(const case_result& original, const case_result& replay) {
    if (replay.status != original.status) return false;
    switch (original.status) {
    case case_status::failed: {
        if (original.breaches.empty()) return breach_kind(replay.detail) == breach_kind(original.detail);
        const std::string kind = breach_kind(original.breaches.front().message);
        for (const breach_count& each : replay.breaches) {
            if (breach_kind(each.message) == kind) return true;
        }
        return false;
    }
    case case_status::crashed:
        return crash_kind(replay.detail) == crash_kind(original.detail) &&
               call_kind(replay.doing) == call_kind(original.doing);
    case case_status::hung: return call_kind(replay.doing) == call_kind(original.doing);
    default: return true;
    }
}

reproducer write_reproducer(const battery_case& which, const case_result& failed, const battery_options& options) {
    reproducer made;
    made.of = failed.steps.size();
    std::error_code error;
    std::filesystem::create_directories(options.reproducer_dir, error);
    const std::string path = options.reproducer_dir + "/" + which.name + ".scenario";
    // Steps after the one in which the case first breached, crashed or hung never mattered.
    const std::size_t kept = failed.status == case_status::failed ? failed.steps_before_breach : made.of;
    step_list steps(failed.steps.begin(), failed.steps.begin() + static_cast<std::ptrdiff_t>(kept));
    const std::string header = "A reproducer of the check case " + which.name + " of " + options.paths.module_path;
    if (!write_whole_file(path, scenario_text({header, "unshrunk"}, steps))) {
        made.error = path + ": cannot write the reproducer";
        return made;
    }
    made.path = path;
    // The trial file is this process's own, so that two batteries in one directory do not meet.
    const std::string trial_path =
        options.reproducer_dir + "/" + which.name + ".trial-" + std::to_string(process_id()) + ".scenario";
    shrinker trials(failed, options, trial_path);
    made.reproduces = trials.fails(steps);
    if (made.reproduces) trials.shrink(steps);
    std::filesystem::remove(trial_path, error);
    made.trials = trials.trials();
    made.steps = steps.size();
    const std::string how = made.reproduces ? std::string(status_name(failed.status)) + ": " + failed.detail
                                            : "its replay did not fail the same way: " + failed.detail;
    const std::string counts = "Steps: " + std::to_string(made.steps) + " of " + std::to_string(made.of) +
                               ". Replay: " + replay_line(options, path);
    if (!write_whole_file(path, scenario_text({header, how, counts}, steps)))
        made.error = path + ": cannot write the reproducer";
    return made;
}

}  // namespace mivo_host_emu
