// The exploration loop: the corpus of tapes, the runs, what is kept.
#include "check/explorer.h"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "check/case_child.h"
#include "check/choices.h"
#include "check/command_dictionary.h"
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

// The words of the exploration's runs: the dictionary file's, and those the
// runs traced in the module's compares, written as a dictionary file of
// its own the runs read (check/battery.h's case_dictionary) as soon as a
// run found a new one. Owns that file.
class explored_words {
public:
    explored_words(const battery_options& options, const std::string& path) : path_(path), options_(options) {}
    ~explored_words() {
        std::error_code error;
        if (written_) std::filesystem::remove(path_, error);
    }
    explored_words(const explored_words&) = delete;
    explored_words& operator=(const explored_words&) = delete;

    // Reads the dictionary file given, when there is one.
    bool start(std::string& error) {
        return options_.dict_path.empty() || read_dictionary_file(options_.dict_path, given_, error);
    }
    // Takes a run's words and names; false with `error` when the file cannot be written.
    bool take(const case_result& run, std::string& error) {
        names_.insert(run.names.begin(), run.names.end());
        traces_compares_ = traces_compares_ || run.traces_compares;
        std::vector<std::string> found;
        if (!read_dictionary_text(run.traced_words, "the run's words", found, error)) return false;
        bool grown = false;
        for (std::string& word : found) {
            if (traced_.size() >= command_dictionary::most_words || !seen_.insert(word).second) continue;
            traced_.push_back(std::move(word));
            grown = true;
        }
        if (!grown) return true;
        std::string text = "# the words given, then those traced in the module's compares\n";
        for (const std::string& word : given_) text += dictionary_line(word) + "\n";
        for (const std::string& word : traced_) text += dictionary_line(word) + "\n";
        if (!write_whole_file(path_, text)) {
            error = path_ + ": cannot write the words of the exploration";
            return false;
        }
        written_ = true;
        options_.dict_path = path_;
        return true;
    }
    // The options the runs take: the dictionary file is this one once a word was traced.
    const battery_options& options() const { return options_; }
    void sum_up(exploration& done) const {
        done.names_tried = names_.size();
        done.words_given = given_.size();
        done.words_traced = traced_;
        done.traces_compares = traces_compares_;
    }

private:
    std::string path_;
    battery_options options_;
    bool written_ = false;
    bool traces_compares_ = false;
    std::vector<std::string> given_;
    std::vector<std::string> traced_;
    std::unordered_set<std::string> seen_;
    std::unordered_set<std::size_t> names_;
};

// A failure of the exploration itself (a file it cannot write), as a failure found.
void fail_exploration(exploration& done, const std::string& why) {
    done.failures.push_back(explored_failure{});
    done.failures.back().result.status = case_status::failed;
    done.failures.back().result.detail = why;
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
    explored_words words(options, options.reproducer_dir.full + "/" + explore_case_name + ".dict-" +
                                      std::to_string(process_id()));
    std::string error_text;
    bool ended = !words.start(error_text) || case_dictionary(options, error_text) == nullptr;
    if (ended) fail_exploration(done, error_text);
    const clock_type::time_point start = clock_type::now();
    const auto deadline = start + std::chrono::seconds(options.explore_seconds);
    while (!ended && clock_type::now() < deadline && !interruption_asked()) {
        const choice_tape tape = kept.next();
        if (!write_whole_file(tape_path, tape_text(tape))) {
            fail_exploration(done, tape_path + ": cannot write the tape");
            break;
        }
        ++done.runs;
        show(std::string(explore_case_name) + ": run " + std::to_string(done.runs) + ", " +
             std::to_string(kept.kept()) + " kept, " + std::to_string(kept.behaviours()) + " behaviours");
        const case_outcome outcome = run_case_in_child(case_request{explore_case_name, "", tape_path}, words.options());
        if (outcome.how == case_outcome::ending::interrupted) break;  // the user stopped check: no result
        case_result result = read_case_output(outcome, options.timeout_ms, options.strict);
        done.branches = std::max(done.branches, result.branches);
        done.counted = done.counted || result.counts_branches;
        kept.take(tape, result);
        if (!words.take(result, error_text)) {
            fail_exploration(done, error_text);
            break;
        }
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
    words.sum_up(done);
    for (std::size_t i = 0; i < done.failures.size(); ++i) {
        explored_failure& each = done.failures[i];
        if (each.run == 0) continue;  // no run: nothing to replay
        const battery_case named{explore_case_name, explore_case_description, 0,
                                 std::string(explore_case_name) + "-" + std::to_string(i + 1)};
        show("shrinking a reproducer of " + named.file_stem);
        each.repro = write_reproducer(named, each.result, options);
        keep_report_beside(each.result, named.file_stem, each.repro, options);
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
    else if (done.counted) line += " (the module's hit counters)";  // its only run ended before it told them
    else line += " (behaviour alone: the module has no hit counters)";
    line += "; " + with_commas(static_cast<long long>(done.names_tried)) + " request name" +
            plural(static_cast<long long>(done.names_tried)) + " tried";
    if (done.words_given == 0 && !done.traces_compares) {
        line +=
            ", none from a dictionary (give one with --dict=FILE; natively an EXPLORE build traces the words "
            "its code compares with)";
        return line;
    }
    line += ", with " + with_commas(static_cast<long long>(done.words_given)) + " word" +
            plural(static_cast<long long>(done.words_given)) + " given";
    if (done.traces_compares)
        line += " and " + with_commas(static_cast<long long>(done.words_traced.size())) +
                " traced in the module's compares";
    return line;
}

}  // namespace mivo_host_emu
