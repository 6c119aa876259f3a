// The marker lines between a case's child and the battery, and their reading.
#include "check/case_result.h"

#include <cstdio>

#include "check/case_child.h"

namespace mivo_host_emu {
namespace {

// Begins every marker line; no trace line or message begins so.
const std::string marker = "\x1emivo_host ";
// Differs from the marker in having no leading \x1e byte, so a line can match one of the two
// prefixes but not both.
const std::string crash_prefix = "mivo_host: ";

// The reader splits the child's output at newlines, so a break inside a text would end its marker
// line early and leave the rest as plain output.
std::string one_line(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

// Keeps one entry per distinct message, in the order first seen. The first breach also fixes how
// many steps had been told by then, and later ones leave that number alone.
void count_breach(case_result& result, const std::string& message) {
    if (result.breaches.empty()) result.steps_before_breach = result.steps.size();
    for (breach_count& each : result.breaches) {
        if (each.message == message) {
            ++each.count;
            return;
        }
    }
    result.breaches.push_back(breach_count{message, 1});
}

// Takes one marker line; false when `line` is none.
bool take_marker(case_result& result, const std::string& line, std::string& problem) {
    if (line.compare(0, marker.size(), marker) != 0) return false;
    const std::size_t space = line.find(' ', marker.size());
    // The kind ends at the first space after the marker. With no such space the count is huge and
    // substr stops at the line's end, so the whole rest is the kind and the text is empty.
    const std::string kind = line.substr(marker.size(), space - marker.size());
    const std::string text = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (kind == "breach") count_breach(result, text);
    else if (kind == "step") result.steps.push_back(text);
    else if (kind == "problem") problem = text;
    else if (kind == "doing") result.doing = text;
    // A marker line of another kind is still taken, which keeps it out of the case's output.
    return true;
}

// "the module crashed (signal 11) during code 2 ..." from the crash guard's
// line; false when `line` is none.
bool take_crash_line(case_result& result, const std::string& line, std::string& crash) {
    if (line.compare(0, crash_prefix.size(), crash_prefix) != 0) return false;
    crash = line.substr(crash_prefix.size());
    const std::size_t during = crash.find(" during ");
    // The 8 is the length of " during ", so "... during code 2" leaves "code 2". This replaces
    // what an earlier "doing" line told.
    if (during != std::string::npos) result.doing = crash.substr(during + 8);
    return true;
}

// Needs at least one breach. One message seen 3 times gives "a contract breach, 3 times"; two
// messages seen 3 times and once give "2 distinct contract breaches, 4 in all".
std::string breaches_detail(const case_result& result) {
    int all = 0;
    for (const breach_count& each : result.breaches) all += each.count;
    const std::size_t distinct = result.breaches.size();
    if (distinct == 1) return all == 1 ? "a contract breach" : "a contract breach, " + std::to_string(all) + " times";
    return std::to_string(distinct) + " distinct contract breaches, " + std::to_string(all) + " in all";
}

// The step the host was at when it stopped, for a random case.
std::string at_step(const case_result& result) {
    if (result.steps.empty()) return "";
    return " (step " + std::to_string(result.steps.size()) + ": " + result.steps.back() + ")";
}

// The most specific cause wins: a problem the child told, then the two codes with a fixed meaning,
// then the counted breaches, and last the bare code.
std::string exit_detail(const case_outcome& outcome, const case_result& result, const std::string& problem) {
    if (!problem.empty()) return problem;
    if (outcome.code == case_bad_input) return "a bad input file";
    if (outcome.code == case_not_started) return "the case could not start";
    if (!result.breaches.empty()) return breaches_detail(result);
    return outcome.code == case_breached ? "contract breaches" : "exit code " + std::to_string(outcome.code);
}

}  // namespace

const char* status_name(case_status status) {
    switch (status) {
    case case_status::ok: return "ok";
    case case_status::failed: return "failed";
    case case_status::crashed: return "crashed";
    default: return "hung";
    }
}

void tell_parent(const char* kind, const std::string& text) {
    std::fprintf(stdout, "%s%s %s\n", marker.c_str(), kind, one_line(text).c_str());
    // Flushed at once, since text still in the buffer would be lost if the module then crashed or
    // the process were stopped.
    std::fflush(stdout);
}

// Sorts the child's lines into markers, the crash line and plain output, then sets the status from
// how the child ended. An exit with case_passed matches no branch and keeps the result's initial
// status and detail.
case_result read_case_output(const case_outcome& outcome, int timeout_ms) {
    case_result result;
    std::string problem, crash;
    std::size_t start = 0;
    while (start < outcome.output.size()) {
        std::size_t end = outcome.output.find('\n', start);
        // A last line cut off without its newline is read as well.
        if (end == std::string::npos) end = outcome.output.size();
        std::string line = outcome.output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
        if (take_marker(result, line, problem) || take_crash_line(result, line, crash)) continue;
        result.output += line + "\n";
    }
    // Without a breach, all the steps told count as before it.
    if (result.breaches.empty()) result.steps_before_breach = result.steps.size();
    const bool exited = outcome.how == case_outcome::ending::exited;
    // A hang is either seen by the parent or reported by the child through its exit code; crashes
    // below are paired the same way.
    if (outcome.how == case_outcome::ending::hung || (exited && outcome.code == case_hung)) {
        result.status = case_status::hung;
        result.detail = "no end within " + std::to_string(timeout_ms) + " ms; stopped" +
                        (result.doing.empty() ? std::string() : " during " + result.doing) + at_step(result);
    } else if (outcome.how == case_outcome::ending::crashed || (exited && outcome.code == case_crashed)) {
        result.status = case_status::crashed;
        result.detail =
            (crash.empty() ? "the module crashed (" + std::to_string(outcome.code) + ")" : crash) + at_step(result);
    } else if (outcome.how == case_outcome::ending::not_started) {
        result.status = case_status::failed;
        result.detail = "the child process did not start";
    } else if (outcome.code != case_passed) {
        result.status = case_status::failed;
        result.detail = exit_detail(outcome, result, problem);
    }
    return result;
}

}  // namespace mivo_host_emu
