// The battery's own side: runs the chosen cases, each in a child process,
// several at once, prints each result in the cases' order, leaves
// reproducers of failed random cases and writes the reports.
#include "check/battery_run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "check/cases/battery.h"
#include "check/cases/case_child.h"
#include "check/report/coverage_report.h"
#include "check/explore/explorer.h"
#include "check/report/report.h"
#include "check/cases/reproducer.h"
#include "formats/text_file.h"
#include "process/child_process.h"
#include "process/loader.h"
#include "process/exit_codes.h"
#include "process/interruption.h"

namespace mivo_host_emu {
namespace {

// The line on a terminal that says which case runs now; it is cleared before
// the case's result is printed. Nothing when the output is not a terminal.
class live_line {
public:
    explicit live_line(std::FILE* out) : out_(out), shown_(is_terminal(out)) {}
    void show(const std::string& text) {
        if (!shown_ || text == showing_) return;
        showing_ = text;
        std::fprintf(out_, "\r\033[K  ...      %s", text.c_str());
        std::fflush(out_);
    }
    void clear() {
        if (shown_) std::fprintf(out_, "\r\033[K");
        showing_.clear();
    }

private:
    std::FILE* out_;
    bool shown_;
    std::string showing_;  // the text on the line now
};

void print_case(std::FILE* out, const checked_case& c, const battery_options& options) {
    const bool passed = c.result.status == case_status::ok;
    if (passed && options.only_failed) return;
    const std::string headline = c.result.detail.empty() ? "" : ": " + c.result.detail;
    const int warned = count_of(c.result.warnings);  // a failed case lists them below
    const std::string warnings =
        passed && warned > 0 ? " (" + std::to_string(warned) + " warning" + plural(warned) + ")" : "";
    std::fprintf(out, "  %-8s %s%s%s\n", result_word(c.result.status), c.which.name.c_str(), warnings.c_str(),
                 headline.c_str());
    std::fputs(case_lines(c, options, !passed || options.verbose).c_str(), out);
    std::fflush(out);
}

// The notes of `r` not printed yet, each on a line of its own.
void print_new_notes(std::FILE* out, const case_result& r, std::vector<std::string>& noted) {
    for (const std::string& note : r.notes) {
        if (std::find(noted.begin(), noted.end(), note) != noted.end()) continue;
        noted.push_back(note);
        std::fprintf(out, "  note     %s\n", note.c_str());
    }
    std::fflush(out);
}

// The cases named by --case, in the order given, once each; all when none is named.
bool chosen_cases(const battery_options& options, std::vector<battery_case>& cases, std::string& error) {
    if (options.cases.empty()) {
        cases = battery_cases(options);
        return true;
    }
    for (const std::string& name : options.cases) {
        battery_case found;
        if (name == explore_case_name && options.explore_seconds == 0) {
            error = "the case 'explore' runs only with --explore=SECONDS";
            return false;
        }
        if (!find_case(name, options, found)) {
            error = "no case '" + name + "' (" + program_command() + " check --list shows the cases)";
            return false;
        }
        const bool again =
            std::any_of(cases.begin(), cases.end(), [&](const battery_case& c) { return c.name == name; });
        if (!again) cases.push_back(found);
    }
    return true;
}

double seconds_since(std::chrono::steady_clock::time_point started) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// A case the user's interruption stopped before its end, or before its start.
checked_case interrupted_case(const battery_case& which) {
    checked_case c{which, case_result{}, "", reproducer{}, exploration{}};
    c.interrupted = true;
    return c;
}

// What a case tells the live line while it runs ("shrinking a reproducer of random-1").
using progress_line = std::function<void(const std::string&)>;

// The case "explore": its first failure is the case's result.
checked_case run_exploration(const battery_case& which, const battery_options& options, const progress_line& progress) {
    const auto started = std::chrono::steady_clock::now();
    checked_case c{which, case_result{}, "", reproducer{}, exploration{}};
    c.explored = explore(options, progress);
    if (c.explored.failures.empty() && interruption_asked()) return interrupted_case(which);  // cut short: no result
    if (!c.explored.failures.empty()) {
        const explored_failure& first = c.explored.failures.front();
        c.result = first.result;
        c.result.detail = found_detail(first);
        c.repro = first.repro;
    }
    c.result.output.clear();
    if (!c.explored.failures.empty()) c.result.output = c.explored.failures.front().result.output;
    c.result.seconds = seconds_since(started);
    return c;
}

// Runs a case in its child and, when a case that told its steps failed,
// writes its reproducer (telling `progress` first). Its seconds count both.
checked_case run_one(const battery_case& which, const battery_options& options, const progress_line& progress) {
    if (interruption_asked()) return interrupted_case(which);
    if (which.name == explore_case_name) return run_exploration(which, options, progress);
    const auto started = std::chrono::steady_clock::now();
    const case_outcome outcome = run_case_in_child(case_request{which.name, "", ""}, options);
    if (outcome.how == case_outcome::ending::interrupted) return interrupted_case(which);
    checked_case c{which, read_case_output(outcome, options.timeout_ms, options.strict), "", reproducer{},
                   exploration{}};
    if (!options.trace_dir.empty()) c.trace = trace_path(options.trace_dir.shown, which.name);
    const bool module_failed = !c.result.breaches.empty() || c.result.strict_failure ||
                               c.result.status == case_status::crashed || c.result.status == case_status::hung;
    const bool told_steps = which.seed > 0 || !c.result.steps.empty();  // the random cases, many-panels and answer-leak
    if (told_steps && module_failed) {
        progress("shrinking a reproducer of " + which.name);
        c.repro = write_reproducer(which, c.result, options);
    } else if (!c.result.leak_step.empty()) {
        c.repro = write_leak_reproducer(which, c.result, options);
    } else if (c.result.status == case_status::crashed || c.result.status == case_status::hung) {
        c.repro.error = "no reproducer: " + no_reproducer_reason(which);
    }
    c.result.detail = failure_line(which, c.result.detail);  // after the shrinking, which compares the case's own
    keep_report_beside(c.result, which.name, c.repro, options);
    c.result.steps.let_go();  // its reproducer, if any, is written: what the child told is needed no more
    c.result.seconds = seconds_since(started);
    return c;
}

// Runs the cases in child processes, `jobs` at once. One at a time, each
// runs on the caller's thread; several at once, on worker threads (the
// children are then started as programs, never as copies of this process:
// case_child.h). The caller hands out cases in order and takes the results
// in order; a case waits for a gate before it (a "load" that must pass) to
// end. Owns the workers and the state they share.
class case_runner {
public:
    case_runner(const std::vector<battery_case>& cases, const battery_options& options)
        : cases_(cases), options_(options), slots_(cases.size()) {
        options_.jobs = std::max(1, std::min<int>(options.jobs, static_cast<int>(cases.size())));
        if (options_.jobs == 1) return;
        for (int i = 0; i < options_.jobs; ++i) workers_.emplace_back([this] { work(); });
    }
    ~case_runner() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
            queue_.clear();
        }
        handed_.notify_all();
        for (std::thread& each : workers_) each.join();
    }
    case_runner(const case_runner&) = delete;
    case_runner& operator=(const case_runner&) = delete;

    // Hands out what may start now; shows on `live` what runs; waits until
    // case `index` has ended and returns it. After an interruption no case
    // starts: one not started yet is returned as interrupted at once.
    checked_case take(std::size_t index, live_line& live) {
        if (workers_.empty()) return run_here(index, live);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (interruption_asked()) last_ = std::min(last_, next_);
            hand_out();
            if (slots_[index].now == slot::state::done) break;
            if (slots_[index].now == slot::state::waiting && interruption_asked()) {
                live.clear();
                return interrupted_case(cases_[index]);
            }
            live.show(running_text());
            changed_.wait_for(lock, interruption_look);
        }
        live.clear();
        return std::move(slots_[index].result);
    }
    // No case after `index` starts from now on (those running end as they do).
    void stop_after(std::size_t index) {
        std::lock_guard<std::mutex> lock(mutex_);
        last_ = std::min(last_, index + 1);
    }

private:
    // How often a wait for a case looks whether the user interrupted check.
    static constexpr std::chrono::milliseconds interruption_look{50};

    struct slot {
        enum class state { waiting, running, done } now = state::waiting;
        std::string live;  // what the live line says of it while it runs
        checked_case result;
        bool passed = false;  // when done
    };

    // "random-1 (6 of 11)"
    std::string label(std::size_t index) const {
        return cases_[index].name + " (" + std::to_string(index + 1) + " of " + std::to_string(cases_.size()) + ")";
    }

    // One case at a time, on this thread.
    checked_case run_here(std::size_t index, live_line& live) {
        live.show(label(index));
        checked_case done = run_one(cases_[index], options_, [&](const std::string& text) { live.show(text); });
        live.clear();
        return done;
    }

    // A case that must pass before those after it start: nothing else can run without it.
    bool gate(std::size_t index) const { return cases_[index].name == "load"; }

    // Starts the next cases while a worker is free (under the lock).
    void hand_out() {
        while (next_ < std::min(last_, cases_.size()) && running_ < workers_.size()) {
            if (next_ > 0 && gate(next_ - 1)) {
                const slot& before = slots_[next_ - 1];
                if (before.now != slot::state::done) return;
                if (!before.passed) last_ = std::min(last_, next_);  // nothing after it can run
                if (next_ >= last_) return;
            }
            slot& s = slots_[next_];
            s.now = slot::state::running;
            s.live = label(next_);
            queue_.push_back(next_++);
            ++running_;
            handed_.notify_one();
            if (gate(next_ - 1)) return;
        }
    }

    // The live line: the first case running, and how many more run beside it.
    std::string running_text() const {
        std::string first;
        std::size_t others = 0;
        for (const slot& s : slots_) {
            if (s.now != slot::state::running) continue;
            if (first.empty()) first = s.live;
            else ++others;
        }
        return others == 0 ? first : first + " and " + std::to_string(others) + " more";
    }

    void work() {
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                handed_.wait(lock, [this] { return closing_ || !queue_.empty(); });
                if (queue_.empty()) return;
                index = queue_.front();
                queue_.pop_front();
            }
            checked_case done = run_one(cases_[index], options_, [this, index](const std::string& text) {
                std::lock_guard<std::mutex> lock(mutex_);
                slots_[index].live = text;
                changed_.notify_all();
            });
            std::lock_guard<std::mutex> lock(mutex_);
            slots_[index].passed = done.result.status == case_status::ok;
            slots_[index].result = std::move(done);
            slots_[index].now = slot::state::done;
            --running_;
            changed_.notify_all();
        }
    }

    const std::vector<battery_case>& cases_;
    battery_options options_;  // with the jobs that run at once
    std::mutex mutex_;
    std::condition_variable handed_;   // a case was handed out, or the workers are to end
    std::condition_variable changed_;  // a case ended, or what it does changed
    std::vector<slot> slots_;
    std::deque<std::size_t> queue_;                    // handed out, not yet taken by a worker
    std::size_t next_ = 0;                             // the next case to hand out
    std::size_t last_ = static_cast<std::size_t>(-1);  // no case from here on starts
    std::size_t running_ = 0;
    bool closing_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace

int run_battery(const battery_options& options, std::FILE* out) {
    std::vector<battery_case> cases;
    std::string error;
    if (!chosen_cases(options, cases, error)) {
        std::fprintf(stderr, "mivo_host: %s\n", error.c_str());
        return exit_failure;
    }
    if (!module_file_there(options.paths.module_path, error)) {  // before any case, whichever were asked for
        std::fprintf(stderr, "%s\n", error.c_str());
        return exit_failure;
    }
    std::error_code made;
    if (!options.trace_dir.empty() && !std::filesystem::is_directory(options.trace_dir.full) &&
        !std::filesystem::create_directories(options.trace_dir.full, made)) {
        std::fprintf(stderr, "%s: cannot make the trace directory\n", options.trace_dir.shown.c_str());
        return exit_failure;
    }
    coverage_plan coverage;
    std::string coverage_note;
    const bool covered = !options.coverage_dir.empty() && coverage_reports_made_here(coverage_note);
    if (covered && !start_coverage(options.paths.module_path, options.coverage_dir, coverage, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return exit_failure;
    }
    const auto started = std::chrono::steady_clock::now();
    watch_for_interruption();  // from now on Ctrl-C and SIGTERM stop the battery, which reports what it ran
    // The module's words, read once here: every case's child made by a fork
    // has them from the start (a child that cannot read them says why).
    std::string unread;
    case_dictionary(options, unread);
    std::fprintf(out, "checking %s\n", options.paths.module_path.c_str());
    if (!coverage_note.empty()) std::fprintf(out, "  note     %s\n", coverage_note.c_str());
    live_line live(out);
    std::vector<checked_case> done;
    std::vector<std::string> noted;  // each note is printed once, after the first case that found it
    int failed = 0;
    battery_options given = options;
    if (given.explore_jobs == 0) given.explore_jobs = options.jobs;  // before the runner cuts the jobs to the cases
    {
        case_runner runner(cases, given);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            checked_case next = runner.take(i, live);
            if (next.interrupted) break;  // it and those after it are not run
            done.push_back(std::move(next));
            print_case(out, done.back(), options);
            print_new_notes(out, done.back().result, noted);
            const bool passed = done.back().result.status == case_status::ok;
            if (!passed) ++failed;
            if (cases[i].name == "load" && !passed) {  // nothing else can run
                runner.stop_after(i);
                break;
            }
        }
    }
    std::fputs(warnings_summary(done).c_str(), out);
    const int ran = static_cast<int>(done.size()), total = static_cast<int>(cases.size());
    std::fprintf(out, "%d case%s: %d passed, %d failed", total, plural(total), ran - failed, failed);
    if (ran < total) std::fprintf(out, ", %d not run", total - ran);
    std::fprintf(out, "\n");
    battery_end end{total - ran, interruption_asked() ? interruption_words() : "", "", coverage_figures{}};
    if (!end.interrupted.empty())
        std::fprintf(out, "interrupted by %s: %d of %d case%s run\n", end.interrupted.c_str(), ran, total,
                     plural(total));
    if (covered && !write_coverage_report(coverage, end.coverage, error)) {
        std::fprintf(stderr, "coverage: no report: %s\n", error.c_str());
        return exit_failure;
    }
    if (covered) {
        end.coverage_page = coverage_page(coverage);
        std::fprintf(out, "%s\n", coverage_line(coverage, end.coverage).c_str());
    }
    std::fflush(out);
    if (!options.report_path.empty() && !write_report(options, done, end, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return exit_failure;
    }
    if (!options.junit_path.empty() && !write_check_junit(options, done, cases, seconds_since(started), end, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return exit_failure;
    }
    if (!end.interrupted.empty()) return interruption_exit_code();
    return failed == 0 ? exit_ok : exit_failure;
}

}  // namespace mivo_host_emu
