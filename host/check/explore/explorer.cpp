// The exploration loop: the corpus of tapes, the runs, what is kept.
#include "check/explore/explorer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "check/cases/case_child.h"
#include "check/drivers/choices.h"
#include "check/drivers/command_dictionary.h"
#include "check/explore/corpus_folder.h"
#include "formats/text_file.h"
#include "process/child_process.h"
#include "process/exit_codes.h"
#include "process/interruption.h"

namespace mivo_host_emu {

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
using progress_line = std::function<void(const std::string&)>;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The corpus, the behaviours seen, and the choice of the next run.
class corpus {
public:
    explicit corpus(unsigned seed, std::size_t most_rows) : mutator_(seed), most_rows_(most_rows) {}

    // A kept run's lead, its tape mutated.
    explore_input next() {
        if (tapes_.empty() || mutator_.below(fresh_one_in) == 0)
            return explore_input{{}, mutator_.fresh_tape(fresh_rows)};
        const std::size_t way = mutator_.below(4);
        const std::size_t at = way == 0                      ? newest_one()
                               : way == 1 && !given_.empty() ? given_[mutator_.below(given_.size())]
                                                             : rarest_weighted();
        const kept_tape& chosen = tapes_[at];
        const choice_tape& other = tapes_[rarest_weighted()].input.tape;
        explore_input next{chosen.input.lead, mutator_.mutate(chosen.input.tape, other, most_rows_)};
        for (std::size_t i = 0; i < fresh_tail && next.tape.size() < most_rows_; ++i)
            next.tape.push_back(mutator_.fresh_row());
        return next;
    }

    // Takes a run's behaviours; keeps its input when one of them is new, its
    // tape up to the event of the last new one (the events after it did not
    // matter; the events of the lead count as the tape's first), and always
    // a user's scenario (`given`), without the run's tape: a quarter of the
    // runs go on from one of those, which reach what random runs seldom do.
    bool take(const explore_input& input, const case_result& run, bool given) {
        const choice_tape& tape = input.tape;
        std::size_t last = 0;
        std::vector<std::uint64_t> firsts;
        for (std::size_t i = 0; i < run.behaviours.size(); ++i) {
            if (++runs_showing_[run.behaviours[i]] > 1) continue;
            firsts.push_back(run.behaviours[i]);
            last = std::max(last, i < run.behaviour_events.size() ? run.behaviour_events[i] : tape.size());
        }
        if (given) given_.push_back(tapes_.size());
        else if (firsts.empty()) return false;
        // A user's scenario alone: the runs from it draw fresh events right after its steps.
        const std::size_t rows = given ? 0 : std::min(tape.size(), last + 1);
        const auto end = tape.begin() + static_cast<std::ptrdiff_t>(rows);
        tapes_.push_back(kept_tape{explore_input{input.lead, choice_tape(tape.begin(), end)}, firsts});
        return true;
    }

    choice_tape fresh_tape() { return mutator_.fresh_tape(fresh_rows); }
    std::size_t kept() const { return tapes_.size(); }
    std::size_t behaviours() const { return runs_showing_.size(); }
    std::vector<std::uint64_t> seen() const {
        std::vector<std::uint64_t> all;
        for (const auto& each : runs_showing_) all.push_back(each.first);
        return all;
    }

private:
    // A run kept, and the behaviours no run showed before it.
    struct kept_tape {
        explore_input input;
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
    std::vector<std::size_t> given_;                               // the kept runs that began with a user's scenario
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
// its own the runs read (check/cases/battery.h's case_dictionary) as soon as a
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
    // Gives the runs the names of requests the user's scenarios ask (words
    // given, as a dictionary file's); false with `error` when the file cannot be written.
    bool give(const std::vector<corpus_entry>& scenarios, std::string& error) {
        bool grown = false;
        for (const corpus_entry& each : scenarios) {
            for (const std::string& name : each.names) {
                if (std::find(given_.begin(), given_.end(), name) != given_.end()) continue;
                given_.push_back(name);
                grown = true;
            }
        }
        return !grown || write(error);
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
        return !grown || write(error);
    }
    // The options the runs take: the dictionary file is this one once a word was traced.
    const battery_options& options() const { return options_; }
    const std::unordered_set<std::size_t>& names() const { return names_; }
    void sum_up(exploration& done) const {
        done.names_tried = names_.size();
        done.words_given = given_.size();
        done.words_traced = traced_;
        done.traces_compares = traces_compares_;
    }

private:
    bool write(std::string& error) {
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

// The same, once for each text (each worker tells its own).
void fail_once(exploration& done, const std::string& why) {
    const bool told = std::any_of(done.failures.begin(), done.failures.end(),
                                  [&](const explored_failure& each) { return each.result.detail == why; });
    if (!told) fail_exploration(done, why);
}

// The files a run's child reads, this process's own (so that two batteries
// in one folder do not meet): the tape, and the lead as a scenario.
struct run_files {
    std::string tape;
    std::string lead;
};

run_files own_run_files(const battery_options& options) {
    const std::string stem = options.reproducer_dir.full + "/" + explore_case_name;
    const std::string id = std::to_string(process_id());
    return run_files{stem + ".tape-" + id, stem + ".lead-" + id + ".scenario"};
}

// Runs `input` in a child; false with `error` when its files cannot be written.
bool run_input(const explore_input& input, const run_files& files, const battery_options& options,
               case_outcome& outcome, std::string& error) {
    case_request request{explore_case_name, "", files.tape};
    if (!write_whole_file(files.tape, tape_text(input.tape))) {
        error = files.tape + ": cannot write the tape";
        return false;
    }
    if (!input.lead.empty()) {
        std::string lead = "start\n";
        for (const std::string& line : input.lead) lead += line + "\n";
        if (!write_whole_file(files.lead, lead)) {
            error = files.lead + ": cannot write the steps the run begins with";
            return false;
        }
        request.lead = files.lead;
    }
    outcome = run_case_in_child(request, options);
    return true;
}

// What one worker's exploration found besides its figures, for an
// exploration of several workers to merge.
struct explored_alone {
    exploration done;
    std::vector<std::uint64_t> behaviours;
    std::vector<std::size_t> names;
};

// The runs of files waiting: failures first, then the rest in the order found.
void queue_entries(std::vector<corpus_entry> found, std::deque<corpus_entry>& waiting) {
    for (auto each = found.rbegin(); each != found.rend(); ++each) {
        if (each->failure) waiting.push_front(std::move(*each));
    }
    for (corpus_entry& each : found) {
        if (!each.failure) waiting.push_back(std::move(each));
    }
}

// How many runs between two looks into the corpus folder for others' files.
constexpr int look_every = 50;

// One exploration in this process, with the generator's seed `seed`; the
// failures' reproducers are not written.
explored_alone explore_here(const battery_options& options, unsigned seed, const progress_line& show) {
    explored_alone alone;
    exploration& done = alone.done;
    done.ran = true;
    std::error_code error;
    std::filesystem::create_directories(options.reproducer_dir.full, error);
    const run_files files = own_run_files(options);
    const std::size_t most_rows =
        std::max<std::size_t>(1, std::min<std::size_t>(most_rows_bound, static_cast<std::size_t>(options.events)));
    corpus kept(seed, most_rows);
    explored_words words(options, options.reproducer_dir.full + "/" + explore_case_name + ".dict-" +
                                      std::to_string(process_id()));
    std::string error_text;
    bool ended = !words.start(error_text) || case_dictionary(options, error_text) == nullptr;
    std::deque<corpus_entry> waiting;
    std::vector<corpus_entry> given;
    if (!ended && !options.scenarios_dir.empty()) {
        ended = !read_scenario_folder(options.scenarios_dir.full, given, error_text) || !words.give(given, error_text);
        queue_entries(std::move(given), waiting);
    }
    std::unique_ptr<corpus_folder> folder;
    if (!ended && !options.corpus_dir.empty()) {
        folder.reset(new corpus_folder(options.corpus_dir.full));
        done.corpus = options.corpus_dir.shown;
        ended = !folder->open(error_text);
    }
    if (ended) fail_exploration(done, error_text);
    const std::string about = std::filesystem::path(options.paths.module_path).filename().string();
    const clock_type::time_point start = clock_type::now();
    const auto deadline = start + std::chrono::seconds(options.explore_seconds);
    while (!ended && clock_type::now() < deadline && !interruption_asked()) {
        if (folder && done.runs % look_every == 0) queue_entries(folder->news(), waiting);
        corpus_entry from;
        const bool read = !waiting.empty();
        if (read) {
            from = std::move(waiting.front());
            waiting.pop_front();
        }
        explore_input input = read ? from.input : kept.next();
        if (read && input.tape.empty()) input.tape = kept.fresh_tape();  // a user's scenario: the runs go on from it
        ++done.runs;
        show(std::string(explore_case_name) + ": run " + std::to_string(done.runs) + ", " +
             std::to_string(kept.kept()) + " kept, " + std::to_string(kept.behaviours()) + " behaviours");
        case_outcome outcome;
        if (!run_input(input, files, words.options(), outcome, error_text)) {
            fail_exploration(done, error_text);
            break;
        }
        if (outcome.how == case_outcome::ending::interrupted) break;  // the user stopped check: no result
        case_result result = read_case_output(outcome, options.timeout_ms, options.strict);
        if (read) ++done.from_files;
        done.branches = std::max(done.branches, result.branches);
        done.counted = done.counted || result.counts_branches;
        const bool fresh = kept.take(input, result, read && from.scenario) && !read;
        if (!words.take(result, error_text)) {
            fail_exploration(done, error_text);
            break;
        }
        const bool failed = module_failed(result);
        std::string file = read ? from.path : "";
        // A failure is kept with the steps that failed, also one of a file's
        // run (its tape went on from there with this worker's words).
        if (folder && (failed ? !known_failure(done.failures, result) : fresh)) {
            file = folder->keep(corpus_file_text(input, result.steps.lines(result.steps.size()), about), failed,
                                error_text);
            if (file.empty()) {
                fail_exploration(done, error_text);
                break;
            }
            if (!failed) ++done.written;
        }
        if (!failed) continue;
        // A crash, a hang or a failure that is no breach (a bad input file, say) ends it.
        ended = result.status != case_status::failed || (result.breaches.empty() && !result.strict_failure);
        if (!known_failure(done.failures, result) && done.failures.size() < most_failures)
            done.failures.push_back(explored_failure{result, reproducer{}, seconds_since(start), done.runs, file});
        else drop_sanitizer_report(result);
    }
    done.seconds = seconds_since(start);
    std::filesystem::remove(files.tape, error);
    std::filesystem::remove(files.lead, error);
    done.kept = kept.kept();
    done.behaviours = kept.behaviours();
    words.sum_up(done);
    alone.behaviours = kept.seen();
    alone.names.assign(words.names().begin(), words.names().end());
    return alone;
}

// A worker's summary: one fact a line, "WORD VALUE".
std::string summary_text(const explored_alone& alone) {
    const exploration& done = alone.done;
    std::string text = "runs " + std::to_string(done.runs) + "\nwritten " + std::to_string(done.written) +
                       "\nfrom_files " + std::to_string(done.from_files) + "\nbranches " +
                       std::to_string(done.branches) + "\ncounted " + std::to_string(done.counted ? 1 : 0) +
                       "\ncompares " + std::to_string(done.traces_compares ? 1 : 0) + "\ngiven " +
                       std::to_string(done.words_given) + "\n";
    char number[32];
    for (const std::uint64_t each : alone.behaviours) {
        std::snprintf(number, sizeof number, "%llx", static_cast<unsigned long long>(each));
        text += std::string("behaviour ") + number + "\n";
    }
    for (const std::size_t each : alone.names) text += "name " + std::to_string(each) + "\n";
    for (const std::string& word : done.words_traced) text += "word " + dictionary_line(word) + "\n";
    for (const explored_failure& each : done.failures) {
        if (each.run == 0) text += "problem " + each.result.detail + "\n";
        else if (!each.file.empty()) {
            std::snprintf(number, sizeof number, "%.3f", each.after);
            text += "failure " + std::to_string(each.run) + " " + number + " " + each.file + "\n";
        }
    }
    return text;
}

// The last step of a worker's summary: a failure, run again here for its
// result (a worker does not shrink).
void take_failure(const std::string& fact, const battery_options& options, const run_files& files, exploration& done) {
    std::istringstream in(fact);
    explored_failure found;
    in >> found.run >> found.after;
    std::getline(in >> std::ws, found.file);
    explore_input input;
    std::string error;
    case_outcome outcome;
    if (!read_failure_file(found.file, input, error) || !run_input(input, files, options, outcome, error)) {
        fail_exploration(done, error);
        return;
    }
    if (outcome.how == case_outcome::ending::interrupted) return;
    found.result = read_case_output(outcome, options.timeout_ms, options.strict);
    if (!module_failed(found.result)) {
        fail_exploration(done, "a worker's failure did not come again when its run was run alone: " + found.file);
        return;
    }
    if (known_failure(done.failures, found.result) || done.failures.size() >= most_failures)
        drop_sanitizer_report(found.result);
    else done.failures.push_back(std::move(found));
}

// Merges worker `index`'s summary into `done`, its behaviours and names into the sets.
void merge_summary(const std::string& path, int index, const battery_options& options, const run_files& files,
                   exploration& done, std::unordered_set<std::uint64_t>& behaviours,
                   std::unordered_set<std::size_t>& names, std::unordered_set<std::string>& taken,
                   const std::string& ending) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail_exploration(done, "exploration worker " + std::to_string(index) + " ended (" + ending +
                                   ") without saying what it did");
        return;
    }
    std::string line, words;
    std::vector<std::string> failures;
    while (std::getline(in, line)) {
        const std::size_t space = line.find(' ');
        const std::string key = line.substr(0, space), value = space == std::string::npos ? "" : line.substr(space + 1);
        const unsigned long long number = std::strtoull(value.c_str(), nullptr, key == "behaviour" ? 16 : 10);
        if (key == "runs") done.runs += static_cast<int>(number);
        else if (key == "written") done.written += number;
        else if (key == "from_files") done.from_files += number;
        else if (key == "branches") done.branches = std::max<std::size_t>(done.branches, number);
        else if (key == "counted") done.counted = done.counted || number != 0;
        else if (key == "compares") done.traces_compares = done.traces_compares || number != 0;
        else if (key == "given") done.words_given = std::max<std::size_t>(done.words_given, number);
        else if (key == "behaviour") behaviours.insert(number);
        else if (key == "name") names.insert(static_cast<std::size_t>(number));
        else if (key == "word") words += value + "\n";
        else if (key == "problem") fail_once(done, value);
        else if (key == "failure") failures.push_back(value);
    }
    std::vector<std::string> traced;
    std::string error;
    if (read_dictionary_text(words, path, traced, error)) {
        for (std::string& word : traced) {
            if (std::find(done.words_traced.begin(), done.words_traced.end(), word) == done.words_traced.end())
                done.words_traced.push_back(std::move(word));
        }
    }
    for (const std::string& each : failures) {
        // Another worker's failure file that this one ran too is taken once.
        if (taken.insert(each.substr(each.find(' ', each.find(' ') + 1) + 1)).second)
            take_failure(each, options, files, done);
    }
}

// `workers` explorations at once, each a process of its own, sharing the
// corpus folder (a hidden one of this exploration's when none is given).
// The workers' own files (their tapes, their summaries, that corpus) are in
// a hidden folder of this exploration's, removed at its end, however the
// workers ended.
exploration explore_at_once(const battery_options& options, int workers, const progress_line& show) {
    exploration done;
    done.ran = true;
    done.workers = workers;
    std::error_code error;
    const std::string own = options.reproducer_dir.full + "/." + explore_case_name + "-" + std::to_string(process_id());
    std::filesystem::create_directories(own, error);
    battery_options shared = options;
    shared.jobs = workers;  // this process runs threads now: its children are started anew
    shared.reproducer_dir.shown = shared.reproducer_dir.full = own;
    if (options.corpus_dir.empty()) shared.corpus_dir.shown = shared.corpus_dir.full = own + "/corpus";
    else done.corpus = options.corpus_dir.shown;
    const run_files files = own_run_files(options);
    std::vector<case_outcome> outcomes(static_cast<std::size_t>(workers));
    std::vector<std::string> summaries;
    for (int i = 1; i <= workers; ++i) summaries.push_back(own + "/worker-" + std::to_string(i) + ".summary");
    const clock_type::time_point start = clock_type::now();
    {
        std::atomic<int> ended{0};
        std::vector<std::thread> running;
        for (int i = 1; i <= workers; ++i) {
            running.emplace_back([&, i] {
                case_request request{explore_case_name, "", ""};
                request.worker = i;
                request.summary = summaries[static_cast<std::size_t>(i - 1)];
                outcomes[static_cast<std::size_t>(i - 1)] = run_case_in_child(request, shared);
                ++ended;
            });
        }
        while (ended < workers) {
            show(std::string(explore_case_name) + ": " + std::to_string(workers - ended) + " of " +
                 std::to_string(workers) + " workers, " + std::to_string(static_cast<int>(seconds_since(start))) +
                 " of " + std::to_string(options.explore_seconds) + " s");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (std::thread& each : running) each.join();
    }
    done.seconds = seconds_since(start);
    std::unordered_set<std::uint64_t> behaviours;
    std::unordered_set<std::size_t> names;
    std::unordered_set<std::string> taken;  // the failure files run again
    if (!interruption_asked()) {
        for (int i = 1; i <= workers; ++i)
            merge_summary(summaries[static_cast<std::size_t>(i - 1)], i, options, files, done, behaviours, names, taken,
                          outcomes[static_cast<std::size_t>(i - 1)].words);
    }
    std::filesystem::remove_all(own, error);
    std::filesystem::remove(files.tape, error);
    std::filesystem::remove(files.lead, error);
    done.kept = done.written;
    done.behaviours = behaviours.size();
    done.names_tried = names.size();
    return done;
}

}  // namespace

exploration explore(const battery_options& options, const std::function<void(const std::string&)>& show) {
    const int workers = std::max(1, options.explore_jobs);
    exploration done = workers > 1 ? explore_at_once(options, workers, show)
                                   : explore_here(options, static_cast<unsigned>(options.first_seed), show).done;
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

int run_explore_worker(const case_request& request, const battery_options& options) {
    battery_options alone = options;
    alone.jobs = 1;  // this worker runs nothing else: its runs' children are copies of it where the platform forks
    const unsigned seed = static_cast<unsigned>(options.first_seed + request.worker - 1);
    const explored_alone found = explore_here(alone, seed, [](const std::string&) {});
    if (!write_whole_file(request.summary, summary_text(found))) {
        std::fprintf(stderr, "%s: cannot write what the worker did\n", request.summary.c_str());
        return exit_failure;
    }
    return exit_ok;
}

std::string found_detail(const explored_failure& found) {
    char after[32];
    std::snprintf(after, sizeof after, "%.1f", found.after);
    return found.result.detail + "; found in run " + with_commas(found.run) + " after " + after + " s";
}

namespace {

// "; 4 workers at once; 37 runs of files read (kept runs and scenarios), 12 new ones kept in corpus"
std::string corpus_clause(const exploration& done) {
    std::string clause;
    if (done.workers > 1) clause += "; " + std::to_string(done.workers) + " workers at once";
    if (done.from_files > 0)
        clause += "; " + with_commas(static_cast<long long>(done.from_files)) + " run" +
                  plural(static_cast<long long>(done.from_files)) + " of files read (kept runs and scenarios)";
    if (!done.corpus.empty())
        clause += (done.from_files > 0 ? ", " : "; ") + with_commas(static_cast<long long>(done.written)) + " new one" +
                  plural(static_cast<long long>(done.written)) + " kept in " + done.corpus;
    return clause;
}

}  // namespace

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
    line += corpus_clause(done);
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
