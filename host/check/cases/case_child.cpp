// The battery's side of a case's child process: what the child runs (a case
// by name, or a replay) and, where the platform cannot fork, the hidden
// sub-command "__case" that starts it again with the battery's options. The
// process itself is started by process/child_process.
#include "check/cases/case_child.h"

#include <memory>

#include "check/child/case_result.h"
#include "process/child_process.h"
#include "process/crash_guard.h"
#include "process/exit_codes.h"
#include "process/interruption.h"
#include "process/loader.h"
#include "process/sanitizer_report.h"

namespace mivo_host_emu {
namespace {

// The child's own watchdog asks to be stopped after its case's time, saying
// what the host was doing; the parent stops a child that is still running
// this much later all the same.
constexpr int child_grace_ms = 5000;
// What the parent keeps of a child's output: its first and last bytes.
constexpr std::size_t kept_output = 64u << 10;

// The arguments of "__case" that run `request` with `options` (cli's
// __case sub-command reads them back).
std::vector<std::string> case_arguments(const case_request& request, const battery_options& options) {
    std::vector<std::string> arguments{"__case", request.name, options.paths.module_path};
    if (!options.paths.layout_dir.empty()) arguments.push_back("--layouts=" + options.paths.layout_dir);
    if (!options.paths.router_path.empty()) arguments.push_back("--router=" + options.paths.router_path);
    arguments.push_back("--seed=" + std::to_string(options.first_seed));
    arguments.push_back("--seeds=" + std::to_string(options.seeds));
    arguments.push_back("--events=" + std::to_string(options.events));
    arguments.push_back("--timeout=" + std::to_string(options.timeout_ms));
    arguments.push_back("--call-timeout=" + std::to_string(options.call_timeout_ms));
    if (!options.trace_dir.empty()) arguments.push_back("--trace-dir=" + options.trace_dir.shown);
    if (!options.dict_path.empty()) arguments.push_back("--dict=" + options.dict_path);
    if (!request.replay.empty()) arguments.push_back("--replay=" + request.replay);
    if (!request.tape.empty()) arguments.push_back("--tape=" + request.tape);
    if (request.leaks) arguments.push_back("--leaks");
    if (!request.lead.empty()) arguments.push_back("--lead=" + request.lead);
    if (request.worker > 0) {
        arguments.push_back("--explore-worker=" + std::to_string(request.worker));
        arguments.push_back("--explore-summary=" + request.summary);
        arguments.push_back("--explore=" + std::to_string(options.explore_seconds));
        arguments.push_back("--reproducers=" + options.reproducer_dir.full);
        if (!options.corpus_dir.empty()) arguments.push_back("--corpus=" + options.corpus_dir.full);
        if (!options.scenarios_dir.empty()) arguments.push_back("--scenarios=" + options.scenarios_dir.full);
        if (options.strict) arguments.push_back("--strict");
    }
    if (options.verbose) arguments.push_back("--verbose");
    return arguments;
}

// Only a child the parent stopped itself is hung; one killed by a signal
// it did not send has crashed.
case_outcome::ending case_ending(child_ending::how how) {
    switch (how) {
    case child_ending::how::exited: return case_outcome::ending::exited;
    case child_ending::how::crashed:
    case child_ending::how::killed: return case_outcome::ending::crashed;
    case child_ending::how::timed_out: return case_outcome::ending::hung;
    case child_ending::how::interrupted: return case_outcome::ending::interrupted;
    default: return case_outcome::ending::not_started;
    }
}

// The output with a line where bytes were cut.
std::string shown_output(const child_ending& ended) {
    if (ended.output_cut == 0) return ended.output;
    const std::string note = "\n[" + std::to_string(ended.output_cut) + " bytes of output cut]\n";
    return ended.output.substr(0, ended.cut_at) + note + ended.output.substr(ended.cut_at);
}

}  // namespace

void become_case_child() {
    open_parent_channel();
    install_crash_guard(exit_failure);
    set_line_lead(crash_marker());
    set_sanitizer_report_teller(tell_sanitizer_report);
}

case_outcome run_case_in_child(const case_request& request, const battery_options& options) {
    told_log told;  // a forked child tells into it: no write per step, and nothing lost however it ends
    child_job job;
    // A copy of this process only while the battery runs one case at a
    // time: with several at once its other threads run, and a copy of a
    // process with threads could find a lock one of them held (the
    // allocator's) held forever. The program is started anew then.
    if (options.jobs == 1 && request.worker == 0) {
        job.body = [&] {
            become_case_child();
            told.tell_here();
            const int code = run_case(request, options);
            write_module_counts();  // a copy ends with _exit, which writes none
            return code;
        };
    }
    job.arguments = case_arguments(request, options);
    child_limits limits;
    // A worker of an exploration runs for the exploration's time, then ends its last run.
    limits.deadline_ms =
        (request.worker > 0 ? options.explore_seconds * 1000 : 0) + options.timeout_ms + child_grace_ms;
    limits.head_bytes = kept_output;
    limits.tail_bytes = kept_output;
    limits.stop_text = stop_marker();
    limits.kept_mark = case_marker();  // what the child tells is kept whole, apart from the bound
    limits.stop_when = interruption_asked;
    std::unique_ptr<told_channel> channel;  // a child started anew tells on its channel, kept in its file
    if (!job.body) channel.reset(new told_channel());
    if (channel != nullptr && channel->open())
        limits.channel_sink = [&channel](const char* bytes, std::size_t size) { channel->write(bytes, size); };
    const child_ending ended = run_child(job, limits);
    return case_outcome{case_ending(ended.ending), ended.code, ending_words(ended),
                        channel != nullptr ? channel->take() : told.take(), ended.kept + shown_output(ended)};
}

}  // namespace mivo_host_emu
