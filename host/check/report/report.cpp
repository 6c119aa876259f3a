// The JSON report, built with nlohmann-json.
#include "check/report/report.h"

#include <algorithm>

#include "formats/json.h"
#include "formats/text_file.h"
#include "formats/text_safety.h"
#include "formats/version.h"
#include "play/junit.h"

namespace mivo_host_emu {
namespace {

// Turns the results of a battery into what its readers get: a JSON report, a JUnit report and the
// indented lines shown under a case. The JSON side is built bottom up, from reproducers, explored
// failures and counted messages to one object per case, which report_json gathers with the totals.
// The text side appends to a string, and the JUnit failure detail reuses the same lines, so the
// two cannot drift apart. Warnings are also merged across cases into one summary. The functions
// keep no state between calls, and the two writers return false with an error naming the path when
// the file cannot be written.
json reproducer_json(const reproducer& repro) {
    json out{{"path", json_text(repro.path)},
             {"steps", repro.steps},
             {"of", repro.of},
             {"reproduces", repro.reproduces},
             {"shrunk", repro.finished},
             {"replays", repro.trials},
             {"shrink_seconds", repro.seconds},
             {"interrupted", repro.interrupted}};
    if (repro.repeated > 0) out["repeated"] = repro.repeated;  // a leak's: its one step, this often
    return out;
}

// What the case "explore" did, and every failure it found (the first is the case's own).
json exploration_json(const exploration& explored) {
    // Made as an array from the start, so that a run without failures gives [] and not null, which
    // is what a default json value would be.
    json failures = json::array();
    for (const explored_failure& each : explored.failures) {
        json one{{"status", status_name(each.result.status)},
                 {"detail", json_text(each.result.detail)},
                 {"run", each.run},
                 {"after", each.after}};
        // An empty path means that no reproducer was written for this failure, and the key is then
        // left out.
        if (!each.repro.path.empty()) one["reproducer"] = reproducer_json(each.repro);
        if (!each.result.sanitizer_report.empty()) one["sanitizer_report"] = json_text(each.result.sanitizer_report);
        failures.push_back(one);
    }
    // Built word by word, not handed over as a vector like the plain numbers, because each word
    // has to pass through json_text first.
    json traced = json::array();
    for (const std::string& word : explored.words_traced) traced.push_back(json_text(word));
    // The nlohmann library makes an object of a braced list when each element is a pair that
    // starts with a string. An entry of another shape would turn the whole value into an array.
    json out{{"runs", explored.runs},
             {"seconds", explored.seconds},
             {"workers", explored.workers},
             {"kept", explored.kept},
             {"from_files", explored.from_files},
             {"behaviours", explored.behaviours},
             {"branches", explored.branches},
             {"names_tried", explored.names_tried},
             {"words_given", explored.words_given},
             {"compares_traced", explored.traces_compares},
             {"words_traced", traced},
             {"failures", failures}};
    // The two keys come together: without a corpus there is no count of files written either.
    if (!explored.corpus.empty()) {
        out["corpus"] = json_text(explored.corpus);
        out["written"] = explored.written;
    }
    return out;
}

// The breaches (or the warnings) of a case by kind: each kind's first message, count, kind and texts.
json counts_json(const std::vector<breach_count>& counts) {
    json list = json::array();
    for (const breach_count& each : counts) {
        list.push_back(json{{"message", json_text(each.message)},
                            {"count", each.count},
                            {"kind", json_text(breach_kind(each.message))},
                            {"texts", each.texts}});
    }
    return list;
}

// Readers can rely on the name, description, status, seconds, breaches and warnings being there,
// the last two as [] when there are none. The other keys appear when there is something to tell,
// so their absence means "none".
json case_json(const checked_case& c) {
    json out;
    out["name"] = json_text(c.which.name);
    out["description"] = c.which.description;
    out["status"] = status_name(c.result.status);
    out["seconds"] = c.result.seconds;
    // A seed of 0 stands for a case without one, so it is left out and not reported as a number.
    if (c.which.seed > 0) out["seed"] = c.which.seed;
    if (!c.result.detail.empty()) out["detail"] = json_text(c.result.detail);
    out["breaches"] = counts_json(c.result.breaches);
    out["warnings"] = counts_json(c.result.warnings);
    if (!c.result.notes.empty()) {
        json notes = json::array();
        for (const std::string& note : c.result.notes) notes.push_back(json_text(note));
        out["notes"] = notes;
    }
    if (!c.trace.empty()) out["trace"] = json_text(c.trace);
    if (!c.repro.path.empty()) out["reproducer"] = reproducer_json(c.repro);
    if (!c.result.sanitizer_report.empty()) out["sanitizer_report"] = json_text(c.result.sanitizer_report);
    if (c.explored.ran) out["exploration"] = exploration_json(c.explored);
    return out;
}

// Shared by the functions below, so that the lines under a case's result line up whichever of them
// wrote them.
const std::string indent = "           ";

// 1 gives "once", 3 gives "3 times" and 0 gives "0 times".
std::string times(int count) { return count == 1 ? "once" : std::to_string(count) + " times"; }

// Ends each line with a newline, even a last one that had none. "a\n\nb" gives three lines, the
// middle one holding just the indent. A newline at the very end adds no empty line, because
// `start` has then reached the size, and empty text adds nothing.
void add_indented(std::string& out, const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out += indent + text.substr(start, end - start) + "\n";
        start = end + 1;
    }
}

// Each kind of `counts` with its count, and its first text when it had
// several, after `lead` ("" or "warning, ").
void add_count_lines(std::string& out, const std::vector<breach_count>& counts, const std::string& lead) {
    for (const breach_count& each : counts) {
        // With a count of 5 in 2 texts and the lead "warning, " the line reads "warning, 5 times
        // in 2 texts, the first: ...". With a single text the middle part drops out.
        out += indent + lead + times(each.count);
        if (each.texts > 1) out += " in " + std::to_string(each.texts) + " texts, the first";
        out += ": " + each.message + "\n";
    }
}

void add_breach_lines(std::string& out, const case_result& result) { add_count_lines(out, result.breaches, ""); }

// The reproducer with its steps (or why none was written).
void add_reproducer_line(std::string& out, const reproducer& repro, const battery_options& options) {
    // Both an error and a path can be set: write_reproducer keeps the path of the unshrunk file
    // when writing the shrunk one fails. The error is therefore printed without returning.
    if (!repro.error.empty()) out += indent + repro.error + "\n";
    if (repro.path.empty()) return;
    // A leak's reproducer is one step played many times, so "steps of steps" would say nothing,
    // and it needs --leaks to show the leak again.
    if (repro.repeated > 0) {
        out += indent + "reproducer: " + repro.path + " (one step repeated " + std::to_string(repro.repeated) +
               " times; play it with --leaks" + (repro.reproduces ? "" : "; its replay did not leak") + ")\n";
        return;
    }
    const std::string note = shrink_note(repro, options);
    // For 3 steps left of 12 this reads "(3 of 12 steps)", with the shrink note after a semicolon
    // if there is one. The plural follows the 12, not the 3.
    out += indent + "reproducer: " + repro.path + " (" + std::to_string(repro.steps) + " of " +
           std::to_string(repro.of) + " step" + plural(static_cast<long long>(repro.of)) +
           (note.empty() ? "" : "; " + note) + ")\n";
}

// The testcase of a case run.
junit_case junit_of(const checked_case& c, const battery_options& options) {
    junit_case out;
    out.name = c.which.name;
    out.classname = junit_classname(options.paths.module_path);
    out.seconds = c.result.seconds;
    if (!c.trace.empty()) out.properties.emplace_back("trace", c.trace);
    if (!c.repro.path.empty()) out.properties.emplace_back("reproducer", c.repro.path);
    if (!c.result.sanitizer_report.empty()) out.properties.emplace_back("sanitizer_report", c.result.sanitizer_report);
    // Set before the early return below, so that a passed case shows its warnings too.
    out.output = warning_lines(c.result);
    // A passed case keeps the verdict junit_case starts with, and has no type, message or detail.
    if (c.result.status == case_status::ok) return out;
    out.how = junit_case::verdict::failed;
    out.type = status_name(c.result.status);
    // Under strict_failure it is a warning that failed the case, so the message comes from there.
    // The flag must come with at least one warning, since front() of an empty vector is undefined.
    // Otherwise the first breach is the message, or the detail when nothing was breached, as in a
    // crash.
    if (c.result.strict_failure) out.message = c.result.warnings.front().message;
    else out.message = c.result.breaches.empty() ? c.result.detail : c.result.breaches.front().message;
    out.detail = c.result.detail + "\n" + case_lines(c, options, true);  // as the console shows it
    return out;
}

}  // namespace

std::string warning_lines(const case_result& result) {
    std::string out;
    add_count_lines(out, result.warnings, "warning, ");
    return out;
}

// Merges by breach_kind, which turns each run of digits into "#": "RC 5 refused" and "RC 12
// refused" are both "RC # refused" and share one line, which shows the first text. Kinds keep the
// order in which they were first met.
std::string warnings_summary(const std::vector<checked_case>& cases) {
    struct kind_seen {
        std::string kind;
        std::string message;  // the first met
        std::string first_case;
        int count = 0;
        int cases = 0;
    };
    std::vector<kind_seen> kinds;
    int all = 0, warned_cases = 0;
    for (const checked_case& c : cases) {
        if (!c.result.warnings.empty()) ++warned_cases;
        std::vector<std::string> here;  // the kinds met in this case
        for (const breach_count& each : c.result.warnings) {
            all += each.count;
            const std::string kind = breach_kind(each.message);
            auto seen = std::find_if(kinds.begin(), kinds.end(), [&](const kind_seen& k) { return k.kind == kind; });
            // insert may move the vector's elements, so `seen` is set again from its result, and
            // the lines below count the first meeting like any later one.
            if (seen == kinds.end()) seen = kinds.insert(kinds.end(), kind_seen{kind, each.message, c.which.name});
            seen->count += each.count;
            // Two entries of one kind in the same case add to the count twice but to the number of
            // cases once.
            if (std::find(here.begin(), here.end(), kind) == here.end()) {
                here.push_back(kind);
                ++seen->cases;
            }
        }
    }
    if (all == 0) return "";
    std::string out = std::to_string(all) + " warning" + plural(all) + " in " + std::to_string(warned_cases) + " case" +
                      plural(warned_cases) + ": commands the host refused (--strict fails them)\n";
    for (const kind_seen& each : kinds) {
        // A kind met in one case names that case. One met in three reads "in 3 cases, the first
        // in" and the first case's name.
        out += "  warning  " + times(each.count) + " in " +
               (each.cases == 1 ? each.first_case
                                : std::to_string(each.cases) + " cases, the first in " + each.first_case) +
               ": " + each.message + "\n";
    }
    return out;
}

std::string case_lines(const checked_case& c, const battery_options& options, bool with_output) {
    std::string out;
    add_breach_lines(out, c.result);
    // A strict failure shows its warnings even without the output, because they are the reason the
    // case failed.
    if (with_output || c.result.strict_failure) out += warning_lines(c.result);
    add_reproducer_line(out, c.repro, options);
    if (!c.result.sanitizer_report.empty()) out += indent + "sanitizer's report: " + c.result.sanitizer_report + "\n";
    if (c.explored.ran) {
        out += indent + exploration_summary(c.explored) + "\n";
        for (std::size_t i = 1; i < c.explored.failures.size(); ++i) {  // the first is the case's own result
            const explored_failure& each = c.explored.failures[i];
            out += indent + "also " + result_word(each.result.status) + ": " + found_detail(each) + "\n";
            add_breach_lines(out, each.result);
            add_reproducer_line(out, each.repro, options);
        }
    }
    if (with_output) add_indented(out, c.result.output);
    return out;
}

bool write_check_junit(const battery_options& options, const std::vector<checked_case>& done,
                       const std::vector<battery_case>& cases, double seconds, const battery_end& end,
                       std::string& error) {
    std::vector<junit_case> testcases;
    for (const checked_case& each : done) testcases.push_back(junit_of(each, options));
    // Relies on `done` being the front part of `cases`, in the same order: with 3 done of 5, the
    // entries at 3 and 4 are written as skipped. Another order would skip the wrong names.
    for (std::size_t i = done.size(); i < cases.size(); ++i) {
        junit_case skipped;
        skipped.name = cases[i].name;
        skipped.classname = junit_classname(options.paths.module_path);
        skipped.how = junit_case::verdict::skipped;
        // An empty `interrupted` leaves one reason for cases not run, a module that did not load.
        skipped.message = end.interrupted.empty() ? "not run: the module did not load"
                                                  : "not run: check was interrupted by " + end.interrupted;
        testcases.push_back(skipped);
    }
    const std::string name =
        "mivo_host check " + options.paths.module_path + (end.interrupted.empty() ? "" : " (interrupted)");
    // The file is opened by its full path, while the error names the path as shown to the user.
    if (write_whole_file(options.junit_path.full, junit_document(name, testcases, seconds, junit_timestamp())))
        return true;
    error = options.junit_path.shown + ": cannot write the JUnit report";
    return false;
}

std::string report_json(const battery_options& options, const std::vector<checked_case>& cases,
                        const battery_end& end) {
    json report;
    report["tool"] = "mivo_host";
    report["version"] = host_version();
    report["module"] = json_text(options.paths.module_path);
    int passed = 0, warnings = 0;
    json list = json::array();
    for (const checked_case& each : cases) {
        if (each.result.status == case_status::ok) ++passed;
        warnings += count_of(each.result.warnings);
        list.push_back(case_json(each));
    }
    report["passed"] = passed;
    // Every status but ok counts as failed: 10 cases with 8 ok give 2. Cases that were not run
    // must not be in `cases`, since they would land here. They are reported from `end` instead.
    report["failed"] = static_cast<int>(cases.size()) - passed;
    report["not_run"] = end.not_run;
    report["interrupted"] = !end.interrupted.empty();
    report["warnings"] = warnings;
    report["cases"] = list;
    // Without a page there was no coverage report, and leaving the key out keeps that apart from
    // figures of zero.
    if (!end.coverage_page.empty()) {
        report["coverage"] = {{"report", json_text(end.coverage_page)},
                              {"lines", end.coverage.lines},
                              {"lines_reached", end.coverage.lines_reached},
                              {"branches", end.coverage.branches},
                              {"branches_reached", end.coverage.branches_reached}};
    }
    // dump throws on a string that is not valid UTF-8, so any text added to the report has to be
    // valid by this point. The 2 is the indent of each level.
    return report.dump(2) + "\n";
}

bool write_report(const battery_options& options, const std::vector<checked_case>& cases, const battery_end& end,
                  std::string& error) {
    if (write_whole_file(options.report_path.full, report_json(options, cases, end))) return true;
    error = options.report_path.shown + ": cannot write the report";
    return false;
}

}  // namespace mivo_host_emu
