// The exploration loop: the corpus of tapes, the runs, what is kept.
#include "check/explorer.h"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "check/case_child.h"
#include "check/choices.h"
#include "formats/text_file.h"
#include "process/child_process.h"
#include "process/interruption.h"

namespace mivo_host_emu {

const char* const explore_case_name = "explore";
const char* const explore_case_description = "runs that keep and mutate the event sequences reaching new behaviour";

namespace {

// A fresh tape's events, the fresh events after a mutated one (a run goes
// on from where a kept tape led), and the most a run holds.
constexpr std::size_t fresh_rows = 64;
constexpr std::size_t fresh_tail = 16;
constexpr std::size_t most_rows_bound = 192;
// One run in this many starts from a fresh tape once the corpus has some.
constexpr std::size_t fresh_one_in = 10;
// The newest tapes, which half the runs start from.
constexpr std::size_t newest = 8;
// The most kinds of failure kept.
constexpr std::size_t most_failures = 8;

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The corpus, the behaviours seen, and the choice of the next tape.
class corpus {
public:
    explicit corpus(unsigned seed, std::size_t most_rows) : mutator_(seed), most_rows_(most_rows) {}

    choice_tape next() {
        if (tapes_.empty() || mutator_.below(fresh_one_in) == 0) return mutator_.fresh_tape(fresh_rows);
        const choice_tape& chosen = tapes_[mutator_.below(4) == 0 ? newest_one() : rarest_weighted()].tape;
        const choice_tape& other = tapes_[rarest_weighted()].tape;
        choice_tape tape = mutator_.mutate(chosen, other, most_rows_);
        for (std::size_t i = 0; i < fresh_tail && tape.size() < most_rows_; ++i) tape.push_back(mutator_.fresh_row());
        return tape;
    }

    // Takes a run's behaviours; keeps its tape when one of them is new, up
    // to the event of the last new one (the events after it did not matter).
    bool take(const choice_tape& tape, const case_result& run) {
        std::size_t last = 0;
        std::vector<std::uint64_t> firsts;
        for (std::size_t i = 0; i < run.behaviours.size(); ++i) {
            if (++runs_showing_[run.behaviours[i]] > 1) continue;
            firsts.push_back(run.behaviours[i]);
            last = std::max(last, i < run.behaviour_events.size() ? run.behaviour_events[i] : tape.size());
        }
        if (firsts.empty()) return false;
        const auto end = tape.begin() + static_cast<std::ptrdiff_t>(std::min(tape.size(), last + 1));
        tapes_.push_back(kept_tape{choice_tape(tape.begin(), end), firsts});
        return true;
    }

    std::size_t kept() const { return tapes_.size(); }
    std::size_t behaviours() const { return runs_showing_.size(); }

private:
    // A tape kept, and the behaviours no run showed before it.
    struct kept_tape {
        choice_tape tape;
        std::vector<std::uint64_t> firsts;
    };

    std::size_t newest_one() { return tapes_.size() - 1 - mutator_.below(std::min(newest, tapes_.size())); }

    // A kept tape, chosen the more often the fewer runs showed the rarest
    // of its first behaviours: what few runs reach is where to look next.
    std::size_t rarest_weighted() {
        std::vector<double> weights(tapes_.size());
        double all = 0;
        for (std::size_t i = 0; i < tapes_.size(); ++i) {
            std::size_t fewest = static_cast<std::size_t>(-1);
            for (const std::uint64_t each : tapes_[i].firsts) fewest = std::min(fewest, runs_showing_[each]);
            weights[i] = 1.0 / static_cast<double>(fewest);
            all += weights[i];
        }
        double point = all * static_cast<double>(mutator_.below(1u << 20)) / static_cast<double>(1u << 20);
        for (std::size_t i = 0; i < weights.size(); ++i) {
            if (point < weights[i]) return i;
            point -= weights[i];
        }
        return weights.size() - 1;
    }

    tape_mutator mutator_;
    std::size_t most_rows_;
    std::vector<kept_tape> tapes_;
    std::unordered_map<std::uint64_t, std::size_t> runs_showing_;  // each behaviour seen: how many runs showed it
};

bool module_failed(const case_result& result) { return result.status != case_status::ok; }

// Whether a run's failure is of a kind already kept.
bool known_failure(const std::vector<explored_failure>& found, const case_result& result) {
    return std::any_of(found.begin(), found.end(),
                       [&](const explored_failure& each) { return same_failure(each.result, result); });
}

std::string with_commas(long long value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

}  // namespace

exploration explore(const battery_options& options, const std::function<void(const std::string&)>& show) {
    exploration done;
    done.ran = true;
    std::error_code error;
    std::filesystem::create_directories(options.reproducer_dir.full, error);
    // The tape file is this process's own, so that two batteries in one directory do not meet.
    const std::string tape_path =
        options.reproducer_dir.full + "/" + explore_case_name + ".tape-" + std::to_string(process_id());
    const std::size_t most_rows =
        std::max<std::size_t>(1, std::min<std::size_t>(most_rows_bound, static_cast<std::size_t>(options.events)));
    corpus kept(static_cast<unsigned>(options.first_seed), most_rows);
    module_dictionary(options.paths.module_path);
    const clock_type::time_point start = clock_type::now();
    const auto deadline = start + std::chrono::seconds(options.explore_seconds);
    bool ended = false;
    while (!ended && clock_type::now() < deadline && !interruption_asked()) {
        const choice_tape tape = kept.next();
        if (!write_whole_file(tape_path, tape_text(tape))) {
            done.failures.push_back(explored_failure{});
            done.failures.back().result.status = case_status::failed;
            done.failures.back().result.detail = tape_path + ": cannot write the tape";
            break;
        }
        ++done.runs;
        show(std::string(explore_case_name) + ": run " + std::to_string(done.runs) + ", " +
             std::to_string(kept.kept()) + " kept, " + std::to_string(kept.behaviours()) + " behaviours");
        const case_outcome outcome = run_case_in_child(case_request{explore_case_name, "", tape_path}, options);
        if (outcome.how == case_outcome::ending::interrupted) break;  // the user stopped check: no result
        case_result result = read_case_output(outcome, options.timeout_ms, options.strict);
        done.branches = std::max(done.branches, result.branches);
        kept.take(tape, result);
        if (!module_failed(result)) continue;
        // A crash, a hang or a failure that is no breach (a bad input file, say) ends it.
        ended = result.status != case_status::failed || (result.breaches.empty() && !result.strict_failure);
        if (!known_failure(done.failures, result) && done.failures.size() < most_failures)
            done.failures.push_back(explored_failure{result, reproducer{}, seconds_since(start), done.runs});
        else drop_sanitizer_report(result);
    }
    done.seconds = seconds_since(start);
    std::filesystem::remove(tape_path, error);
    done.kept = kept.kept();
    done.behaviours = kept.behaviours();
    for (std::size_t i = 0; i < done.failures.size(); ++i) {
        explored_failure& each = done.failures[i];
        if (each.run == 0) continue;  // no run: nothing to replay
        const battery_case named{std::string(explore_case_name) + "-" + std::to_string(i + 1), explore_case_description,
                                 0};
        show("shrinking a reproducer of " + named.name);
        each.repro = write_reproducer(named, each.result, options);
        keep_report_beside(each.result, named.name, each.repro, options);
    }
    return done;
}

std::string found_detail(const explored_failure& found) {
    char after[32];
    std::snprintf(after, sizeof after, "%.1f", found.after);
    return found.result.detail + "; found in run " + with_commas(found.run) + " after " + after + " s";
}

std::string exploration_summary(const exploration& done) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", done.seconds);
    std::string line = with_commas(done.runs) + " run" + plural(done.runs) + " in " + seconds + " s, " +
                       with_commas(static_cast<long long>(done.kept)) + " sequence" +
                       plural(static_cast<long long>(done.kept)) + " kept, " +
                       with_commas(static_cast<long long>(done.behaviours)) + " behaviour" +
                       plural(static_cast<long long>(done.behaviours));
    if (done.branches > 0)
        line += " (the module's hit counters: up to " + with_commas(static_cast<long long>(done.branches)) +
                " branches a run)";
    else line += " (behaviour alone: the module has no hit counters)";
    return line;
}

}  // namespace mivo_host_emu
