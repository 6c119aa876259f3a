// The battery's own side: runs the chosen cases, each in a child process,
// prints each result as it ends, leaves reproducers of failed random cases
// and writes the report.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "check/battery.h"
#include "check/case_child.h"
#include "check/explorer.h"
#include "check/report.h"
#include "check/reproducer.h"
#include "formats/text_file.h"
#include "process/child_process.h"
#include "process/exit_codes.h"

namespace mivo_host_emu {
namespace {

// The line on a terminal that says which case runs now; it is cleared before
// the case's result is printed. Nothing when the output is not a terminal.
class live_line {
public:
    explicit live_line(std::FILE* out) : out_(out), shown_(is_terminal(out)) {}
    void show(const std::string& text) {
        if (!shown_) return;
        std::fprintf(out_, "\r\033[K  ...      %s", text.c_str());
        std::fflush(out_);
    }
    void clear() {
        if (shown_) std::fprintf(out_, "\r\033[K");
    }

private:
    std::FILE* out_;
    bool shown_;
};

const char* result_word(case_status status) {
    switch (status) {
    case case_status::ok: return "ok";
    case case_status::failed: return "FAILED";
    case case_status::crashed: return "CRASHED";
    default: return "HUNG";
    }
}

const char* const indent = "           ";

void print_indented(std::FILE* out, const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::fprintf(out, "%s%s\n", indent, text.substr(start, end - start).c_str());
        start = end + 1;
    }
}

std::string times(int count) { return count == 1 ? "once" : std::to_string(count) + " times"; }

void print_reproducer(std::FILE* out, const reproducer& repro) {
    if (!repro.error.empty()) std::fprintf(out, "%s%s\n", indent, repro.error.c_str());
    if (repro.path.empty()) return;
    std::fprintf(out, "%sreproducer: %s (%zu of %zu step%s%s)\n", indent, repro.path.c_str(), repro.steps, repro.of,
                 plural(static_cast<long long>(repro.of)),
                 repro.reproduces ? "" : "; its replay did not fail the same way");
}

// The exploration's summary, then each failure it found after the first
// (the first is the case's own result).
void print_exploration(std::FILE* out, const exploration& explored) {
    std::fprintf(out, "%s%s\n", indent, exploration_summary(explored).c_str());
    for (std::size_t i = 1; i < explored.failures.size(); ++i) {
        const explored_failure& each = explored.failures[i];
        std::fprintf(out, "%salso %s: %s\n", indent, result_word(each.result.status), found_detail(each).c_str());
        for (const breach_count& breach : each.result.breaches)
            std::fprintf(out, "%s%s: %s\n", indent, times(breach.count).c_str(), breach.message.c_str());
        print_reproducer(out, each.repro);
    }
}

void print_case(std::FILE* out, const checked_case& c, const battery_options& options) {
    const case_result& r = c.result;
    const bool passed = r.status == case_status::ok;
    if (passed && options.only_failed) return;
    std::fprintf(out, "  %-8s %s%s%s\n", result_word(r.status), c.which.name.c_str(), r.detail.empty() ? "" : ": ",
                 r.detail.c_str());
    for (const breach_count& each : r.breaches)
        std::fprintf(out, "%s%s: %s\n", indent, times(each.count).c_str(), each.message.c_str());
    print_reproducer(out, c.repro);
    if (c.explored.ran) print_exploration(out, c.explored);
    if (!passed || options.verbose) print_indented(out, r.output);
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
            error = "no case '" + name + "' (mivo_host check --list shows the cases)";
            return false;
        }
        const bool again =
            std::any_of(cases.begin(), cases.end(), [&](const battery_case& c) { return c.name == name; });
        if (!again) cases.push_back(found);
    }
    return true;
}

// The case "explore": its first failure is the case's result.
checked_case run_exploration(const battery_case& which, const battery_options& options, live_line& live) {
    const auto started = std::chrono::steady_clock::now();
    checked_case c{which, case_result{}, "", reproducer{}, exploration{}};
    c.explored = explore(options, [&live](const std::string& text) { live.show(text); });
    if (!c.explored.failures.empty()) {
        const explored_failure& first = c.explored.failures.front();
        c.result = first.result;
        c.result.detail = found_detail(first);
        c.repro = first.repro;
    }
    c.result.output.clear();
    if (!c.explored.failures.empty()) c.result.output = c.explored.failures.front().result.output;
    c.result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return c;
}

checked_case run_one(const battery_case& which, const battery_options& options, live_line& live) {
    if (which.name == explore_case_name) return run_exploration(which, options, live);
    const auto started = std::chrono::steady_clock::now();
    const case_outcome outcome = run_case_in_child(case_request{which.name, "", ""}, options);
    checked_case c{which, read_case_output(outcome, options.timeout_ms), "", reproducer{}, exploration{}};
    c.result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!options.trace_dir.empty()) c.trace = trace_path(options.trace_dir, which.name);
    const bool module_failed =
        !c.result.breaches.empty() || c.result.status == case_status::crashed || c.result.status == case_status::hung;
    const bool told_steps = which.seed > 0 || !c.result.steps.empty();  // the random cases and many-panels
    if (told_steps && module_failed) {
        live.show("shrinking a reproducer of " + which.name);
        c.repro = write_reproducer(which, c.result, options);
    }
    return c;
}

}  // namespace

int run_battery(const battery_options& options, std::FILE* out) {
    std::vector<battery_case> cases;
    std::string error;
    if (!chosen_cases(options, cases, error)) {
        std::fprintf(stderr, "mivo_host: %s\n", error.c_str());
        return exit_breach;
    }
    std::error_code made;
    if (!options.trace_dir.empty() && !std::filesystem::is_directory(options.trace_dir) &&
        !std::filesystem::create_directories(options.trace_dir, made)) {
        std::fprintf(stderr, "%s: cannot make the trace directory\n", options.trace_dir.c_str());
        return exit_breach;
    }
    std::fprintf(out, "checking %s\n", options.paths.module_path.c_str());
    live_line live(out);
    std::vector<checked_case> done;
    std::vector<std::string> noted;  // each note is printed once, after the first case that found it
    int failed = 0;
    for (const battery_case& which : cases) {
        live.show(which.name + " (" + std::to_string(done.size() + 1) + " of " + std::to_string(cases.size()) + ")");
        done.push_back(run_one(which, options, live));
        live.clear();
        print_case(out, done.back(), options);
        print_new_notes(out, done.back().result, noted);
        const bool passed = done.back().result.status == case_status::ok;
        if (!passed) ++failed;
        if (which.name == "load" && !passed) break;  // nothing else can run
    }
    const int ran = static_cast<int>(done.size()), total = static_cast<int>(cases.size());
    std::fprintf(out, "%d case%s: %d passed, %d failed", total, plural(total), ran - failed, failed);
    if (ran < total) std::fprintf(out, ", %d not run", total - ran);
    std::fprintf(out, "\n");
    std::fflush(out);
    if (!options.report_path.empty() && !write_report(options, done, total - ran, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return exit_breach;
    }
    return failed == 0 ? exit_ok : exit_breach;
}

}  // namespace mivo_host_emu
