// Play's JUnit report and its pieces for the crash path.
#include "play/play_junit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formats/text_file.h"
#include "formats/text_safety.h"
#include "play/junit.h"

namespace mivo_host_emu {
namespace {

// The summary line of a result, as play prints it.
std::string summary_of(const std::string& file, const play_result& result, std::size_t breaches) {
    // The buffer has the same size as in run_play_command, so a long line is limited to the same
    // room in the report as on standard error.
    char line[600];
    write_result_summary(line, sizeof line, result_event_of(file, result, breaches));
    return line;
}

// The place goes in front only when it is known, so a breach without one does not begin with a
// stray ": ".
std::string breach_line(const breach_record& each) {
    return (each.where.empty() ? std::string() : each.where + ": ") + "contract breach: " + each.message;
}

}  // namespace

// The suite's name is escaped and the time stamped now, so that write_on_end finds both ready.
// Durations come from the steady clock, which a change of the system time does not disturb.
play_junit::play_junit(const user_path& path, const std::string& module, const std::vector<std::string>& scenarios)
    : path_(path.full),
      shown_(path.shown),
      module_(module),
      scenarios_(scenarios),
      suite_name_(xml_text("mivo_host play " + module, true)),
      timestamp_(junit_timestamp()),
      run_started_(std::chrono::steady_clock::now()) {}

double play_junit::seconds_since(std::chrono::steady_clock::time_point started) const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

std::string play_junit::suite_open(int failures, int skipped) const {
    // Passes the raw name, not `suite_name_`: junit_suite_open escapes it itself.
    return junit_suite_open("mivo_host play " + module_, static_cast<int>(scenarios_.size()), failures, skipped,
                            seconds_since(run_started_), timestamp_);
}

// Writes a complete document before the scenario runs, with this scenario as failed and the later
// ones as skipped. If the process ends without reaching `end` or the end hook, that file is what
// remains. It also prepares the text that write_on_end needs.
bool play_junit::begin(std::size_t index) {
    playing_ = index;
    scenario_started_ = std::chrono::steady_clock::now();
    later_.clear();
    // Built once here and used by each write until the next `begin`, which shortens it by one
    // case.
    for (std::size_t i = index + 1; i < scenarios_.size(); ++i) {
        junit_case skipped;
        skipped.name = scenarios_[i];
        skipped.classname = junit_classname(module_);
        skipped.how = junit_case::verdict::skipped;
        skipped.message = "not run: the run ended before it";
        later_ += junit_case_xml(skipped);
    }
    // Stops inside the open `time` attribute on purpose: the duration is known only at the end,
    // and write_on_end supplies it together with the closing quote.
    case_head_ = "  <testcase name=\"" + xml_text(scenarios_[index], true) + "\" classname=\"" +
                 xml_text(junit_classname(module_), true) + "\" time=\"";
    place_.clear();
    lines_so_far_.clear();
    // How many problem lines and breaches at_step has already taken over; they restart with the
    // emptied text.
    lines_kept_ = breaches_kept_ = 0;
    junit_case silent;
    silent.name = scenarios_[index];
    silent.classname = junit_classname(module_);
    silent.how = junit_case::verdict::failed;
    silent.type = "ended";
    silent.message = "the process ended without a word during this scenario";
    return write(junit_case_xml(silent));
}

// Both lists are handed over whole at each step, so only the entries past the counters are added.
// With 2 kept and 3 in the list, just the third is escaped and appended. Doing it here spares
// write_on_end the work.
void play_junit::at_step(int line, const play_result& so_far, const std::vector<breach_record>& breaches) {
    for (; lines_kept_ < so_far.problem_lines.size(); ++lines_kept_)
        lines_so_far_ += xml_text(so_far.problem_lines[lines_kept_]) + "\n";
    for (; breaches_kept_ < breaches.size(); ++breaches_kept_)
        lines_so_far_ += xml_text(breach_line(breaches[breaches_kept_])) + "\n";
    place_ = line > 0 ? xml_text(" at " + scenarios_[playing_] + ":" + std::to_string(line), true) : std::string();
}

// Turns the result into the final testcase and rewrites the file, replacing the placeholder from
// `begin`. Warnings go to the output whatever the status.
bool play_junit::end(const play_result& result, const std::vector<breach_record>& breaches, const std::string& leak) {
    junit_case done;
    done.name = scenarios_[playing_];
    done.classname = junit_classname(module_);
    done.seconds = seconds_since(scenario_started_);
    for (const std::string& each : result.warning_lines) done.output += each + "\n";
    const std::string status = status_of(result, breaches.size());
    if (status != "passed") {
        done.how = junit_case::verdict::failed;
        done.type = status;
        // The message is the first concrete cause: a problem line, else a breach, else the summary
        // when the status alone tells of the failure. The detail below holds them all.
        if (!result.problem_lines.empty()) done.message = result.problem_lines.front();
        else if (!breaches.empty()) done.message = breach_line(breaches.front());
        else done.message = summary_of(scenarios_[playing_], result, breaches.size());
        done.detail = summary_of(scenarios_[playing_], result, breaches.size());
        for (const std::string& each : result.problem_lines) done.detail += each + "\n";
        for (const breach_record& each : breaches) done.detail += breach_line(each) + "\n";
    }
    if (!leak.empty()) {
        // A leak turns a passed scenario into a failure of its own type. One that failed already
        // keeps its type and message and only gains the leak's line in the detail.
        if (status == "passed") {
            done.how = junit_case::verdict::failed;
            done.type = "leak";
            done.message = leak;
        }
        done.detail += leak + "\n";
    }
    // Counted once, after both the status and the leak had their say, so a scenario with both adds
    // 1.
    if (done.how == junit_case::verdict::failed) ++failures_;
    played_ += junit_case_xml(done);
    // An empty case tells `write` that nothing is playing, so no provisional failure is added to
    // the count.
    return write("");
}

bool play_junit::write(const std::string& playing_case) const {
    const bool playing = !playing_case.empty();
    const std::size_t after = playing_ + 1;
    // Scenarios after the current one: with 5 in all and playing_ = 1, `after` is 2 and 3 are
    // skipped. The min keeps the unsigned subtraction from wrapping.
    const int skipped = static_cast<int>(scenarios_.size() - std::min(after, scenarios_.size()));
    // The finished cases, the current one and the later ones together always number
    // scenarios_.size(), which suite_open gives as `tests`. The case being played counts as a
    // failure until it ends.
    const std::string document =
        suite_open(failures_ + (playing ? 1 : 0), skipped) + played_ + playing_case + later_ + junit_suite_close();
    if (write_whole_file(path_, document)) return true;
    std::fprintf(stderr, "%s: cannot write the JUnit report\n", shown_.c_str());
    return false;
}

// Runs while the process is ending, when the heap may be unusable, so it builds no string: it
// formats into fixed buffers and points at text that `begin`, at_step and `end` left ready.
void play_junit::write_on_end(const run_ending& ending, const void* context) {
    const auto* report = static_cast<const play_junit*>(context);
    if (report->case_head_.empty()) return;  // no scenario began
    const auto now = std::chrono::steady_clock::now();
    const double total = std::chrono::duration<double>(now - report->run_started_).count();
    const double own = std::chrono::duration<double>(now - report->scenario_started_).count();
    // Static, so that they take no room on a stack that may be nearly used up.
    static char open[1200], middle[1200], cause[300], during[600];
    const int skipped = static_cast<int>(report->scenarios_.size() - report->playing_ - 1);
    // The same opening tag as junit_suite_open, formatted without allocating; a change to one has
    // to be made in the other. The scenario that was cut short is the extra failure.
    const int open_length =
        std::snprintf(open, sizeof open,
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuite name=\"%s\" tests=\"%d\" "
                      "failures=\"%d\" errors=\"0\" skipped=\"%d\" time=\"%.3f\" timestamp=\"%s\">\n",
                      report->suite_name_.c_str(), static_cast<int>(report->scenarios_.size()), report->failures_ + 1,
                      skipped, total, report->timestamp_.c_str());
    xml_escaped_into(cause, ending.cause);
    xml_escaped_into(during, ending.during);
    const char* type = ending.hung ? "hung" : "crashed";
    // Continues case_head_ inside its `time` attribute: an own time of 1.5 gives `1.500">` and
    // then the failure. It stops within the failure's text, where place_ and the collected lines
    // follow.
    const int middle_length = std::snprintf(middle, sizeof middle,
                                            "%.3f\">\n    <failure message=\"%s during %s%s\" type=\"%s\">%s during %s",
                                            own, cause, during, report->place_.c_str(), type, cause, during);
    static const char line_end[] = "\n", close[] = "</failure>\n  </testcase>\n";
    // snprintf returns the length it wanted, not what it wrote: 1500 for a buffer of 1200 becomes
    // 1199, the characters really there without the final zero. A negative result gives an empty
    // piece.
    const auto fitted = [](int length, std::size_t size) {
        return length < 0 ? 0 : std::min(static_cast<std::size_t>(length), size - 1);
    };
    const char* suite_close = junit_suite_close();
    // The order is the document's: opening tag, finished cases, this case with its failure, later
    // cases, closing tag. The pieces only point at their text, so the report must stay unchanged
    // until they are written.
    const end_piece pieces[] = {
        {open, fitted(open_length, sizeof open)},
        {report->played_.data(), report->played_.size()},
        {report->case_head_.data(), report->case_head_.size()},
        {middle, fitted(middle_length, sizeof middle)},
        {report->place_.data(), report->place_.size()},
        {line_end, 1},
        {report->lines_so_far_.data(), report->lines_so_far_.size()},
        {close, sizeof close - 1},
        {report->later_.data(), report->later_.size()},
        {suite_close, std::strlen(suite_close)},
    };
    // Uses the full path, since the module may have changed the working directory by now.
    write_end_file(report->path_.c_str(), pieces, sizeof pieces / sizeof *pieces);
}

}  // namespace mivo_host_emu
