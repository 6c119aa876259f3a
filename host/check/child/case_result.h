// What one battery case found. The case's child process tells its parent
// through marker lines among its ordinary output (`tell_parent`); the parent
// reads the whole output back into a `case_result` (`read_case_output`):
// the breaches and the warnings (the commands the world refused), each
// counted by kind; the steps of a random
// case (counted, their lines written when asked for); what the host was doing when the case hung; the
// crash line. The rest of the output is kept to be shown.
#ifndef MIVO_HOST_CASE_RESULT_H
#define MIVO_HOST_CASE_RESULT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "process/shared_log.h"

namespace mivo_host_emu {

enum class case_status { ok, failed, crashed, hung };

// The word of a status in the JSON report: "ok", "failed", "crashed", "hung".
const char* status_name(case_status status);
// The word of a status in the console: "ok", "FAILED", "CRASHED", "HUNG".
const char* result_word(case_status status);

// One kind of breach (check/child/case_result.cpp's breach_kind), its first
// message as the example, how often it was found and in how many texts.
struct breach_count {
    std::string message;  // the first found
    int count = 0;
    int texts = 1;  // distinct messages of this kind
};

// The kind of a breach or problem message: its quoted texts and its numbers
// masked, so that messages telling the same fault of other texts and values
// are one kind. A quote opens only at the start of a word ("host's" is no quote).
std::string breach_kind(const std::string& message);

// What a case's child told, as the parent holds it once the child has ended
// (a forked child's told log, or what a child started anew wrote on its
// channel): the first `file_bytes` bytes of the file at `path` (none when a
// told log never filled its memory; the file is removed with this), then
// `tail`. Marker lines and step records, in the order told.
struct told_records {
    std::string path;
    std::uint64_t file_bytes = 0;
    std::string tail;
    told_records() = default;
    told_records(const told_records&) = delete;
    told_records& operator=(const told_records&) = delete;
    ~told_records();
};

// The steps a case told, in order: those told into the told log (as records,
// check/drivers/panel_world.h's put_event_record, or as lines), read back from it,
// then those told as lines on the channel. The parent holds their count; a
// step's line is written only when it is asked for.
class told_steps {
public:
    std::size_t size() const { return in_log_ + lines_.size(); }
    bool empty() const { return size() == 0; }
    // The last step's scenario line ("" when none).
    std::string last() const;
    // The scenario lines of the first `count` steps.
    std::vector<std::string> lines(std::size_t count) const;
    // A step in the told log, as the log is read; then the log they are in.
    void count_in_log() { ++in_log_; }
    void keep_log(std::shared_ptr<const told_records> log) { log_ = std::move(log); }
    // A step told as a line on the channel, after those in the log.
    void add_line(const std::string& line) { lines_.push_back(line); }
    // Lets go of the told log (the count stays): no reproducer is written.
    void let_go() { log_.reset(); }

private:
    std::shared_ptr<const told_records> log_;
    std::size_t in_log_ = 0;          // steps in the told log
    std::vector<std::string> lines_;  // steps told as lines, after those
};

struct case_result {
    case_status status = case_status::ok;
    std::vector<breach_count> breaches;    // one for each kind, in the order first found
    std::vector<breach_count> warnings;    // the world's refusals (world/contract.h), by kind as breaches are
    bool strict_failure = false;           // failed by its warnings alone (--strict)
    std::string detail;                    // one line: why the case did not pass (empty when it did)
    std::string doing;                     // what the host was doing when it crashed or hung
    std::string call_hang;                 // hung in one call: "the module hung (no return within N ms)"; empty
                                           // when the case's time ran out
    told_steps steps;                      // a random case: a step for each event performed
    std::size_t steps_before_breach = 0;   // steps performed before the first breach was found (by a
                                           // strict failure: the first warning)
    std::size_t steps_before_warning = 0;  // steps performed before the first warning
    std::string leak_step;                 // the leak case: the scenario line of the step that leaks most (empty: none)
    std::vector<std::string> notes;        // what the world lacked for the panel, and what the case could not measure
    std::vector<std::uint64_t> behaviours;      // an exploration run: what it did (check/cases/behaviour.h)
    std::vector<std::size_t> behaviour_events;  // the event during which each was first seen
    std::size_t branches = 0;                   // of them, branches of the module's code (0: no counters)
    std::vector<std::size_t> names;             // an exploration run: the request names it sent, as hashes
    bool counts_branches = false;               // whether the module has hit counters
    bool traces_compares = false;               // whether it traces its compares
    std::string traced_words;                   // and the words they gave, as dictionary lines
    std::string sanitizer_report;               // the file of the sanitizer's whole report on the crash (empty: none)
    std::string output;                         // everything else the child wrote
    double seconds = 0;
};

// How many breaches (or warnings) `counts` holds in all: each kind's count summed.
int count_of(const std::vector<breach_count>& counts);

// An exploration run's behaviours (check/cases/behaviour.h) as the one line
// it tells them in, each a hexadecimal number and its event
// ("3fd46b52a4271d17@4"), and back.
std::string behaviours_text(const std::vector<std::uint64_t>& behaviours, const std::vector<std::size_t>& events);
void read_behaviours(const std::string& text, std::vector<std::uint64_t>& behaviours, std::vector<std::size_t>& events);

// What the child tells its parent: `kind` is "breach", "warning" (a refusal
// of the world), "step" (a scenario
// line, told before the step is performed), "problem" (a failure that is
// no breach), "note" (a line for the user that fails nothing: what the
// world lacked), "leak" (the leak case: the step that leaks, as a scenario
// line), "behaviours", "branches", "counters", "compares", "name" or "word"
// (what an exploration run did and learned).
// One line on the child's channel to its parent (process/child_process.h;
// on standard output where it has none, or code of the child's closed it);
// or, in a child made by a fork that
// was given a told log, one line into that log, which outlasts any end of
// the child (process/shared_log.h).
void tell_parent(const char* kind, const std::string& text);
// A step told before it is performed, as a record (check/drivers/panel_world.h)
// into the told log, with no line written for it: room for its `size`
// bytes, where the caller puts it, then step_record_told(size). Null when
// this child has no told log, or it cannot take the record: the step is
// then told as a line (tell_parent "step"). Neither allocates.
char* step_record_room(std::size_t size);
void step_record_told(std::size_t size);

// What a forked child tells, in a log shared with its parent (a bounded
// memory and a file it spills into, process/shared_log.h): made by the
// parent before the fork, written by the child (tell_parent,
// step_record_room), read by the parent once the child has ended. When it
// cannot be written, or cannot be made (Windows), the child tells on its
// channel as without it. Owns the log.
class told_log {
public:
    told_log();
    // In the child: its tells go here from now on.
    void tell_here();
    // In the parent, after the child ended: what was told (null when nothing was).
    std::shared_ptr<const told_records> take();

private:
    shared_log log_;
};

// What a child started anew tells on its channel, as the parent reads it:
// written into a file of this process's own, so that the parent's memory
// does not grow with what is told, then read as a told log. Owns the file.
class told_channel {
public:
    told_channel();
    ~told_channel();
    told_channel(const told_channel&) = delete;
    told_channel& operator=(const told_channel&) = delete;
    // Whether the file could be made (else the channel is kept in memory).
    bool open() const { return file_ != nullptr; }
    void write(const char* bytes, std::size_t size);
    // Once the child has ended: what it told (null when nothing was).
    std::shared_ptr<const told_records> take();

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    std::uint64_t bytes_ = 0;
    bool line_ended_ = true;  // the last byte written ends a line
};

// How the child's case ended, told as its last marker line; a child that
// ends without one was ended by something else (an exit of the module's).
enum class case_end { passed, breached, bad_input, not_started };
// Tells `end`; returns the child's exit code (0 when passed, else 2), or
// case_end_untold when the end could not be told at all: the channel to the
// parent and standard output were both closed or replaced (by the module).
int tell_end(case_end end);
constexpr int case_end_untold = 3;

// The child's watchdog: the case's time ran out during `activity`. Written
// unbuffered on the crash guard's descriptor; the parent stops the child
// when it reads it (stop_marker) and calls the case hung.
void tell_out_of_time(const char* activity);
// The same for one call into the module that ran past the per-call limit:
// `cause` is "the module hung (no return within N ms)". Allocates nothing
// (the crash guard's hang handler calls it).
void tell_call_hung(const char* cause, const char* activity);
const char* stop_marker();
// Tells the file of the sanitizer's report as the child ends on it (the
// teller of process/sanitizer_report); allocates nothing.
void tell_sanitizer_report(const char* path);
// Moves the report of `result` (if any) to `path` and names it there;
// false when it cannot be moved (it then stays where it was).
bool keep_sanitizer_report(case_result& result, const std::string& path);
// Removes the report of `result`, a run whose failure is not kept.
void drop_sanitizer_report(case_result& result);
// Begins each line of the child's crash guard (a crash, an exit of the module's).
const char* crash_marker();
// Begins every line the child tells its parent (each of the markers above).
const char* case_marker();

// How a child case ended.
struct case_outcome {
    // crashed: ended by a signal or an exception; hung: stopped by the parent;
    // interrupted: ended by the parent because the user stopped check (no result)
    enum class ending { exited, crashed, hung, interrupted, not_started } how = ending::not_started;
    int code = 0;                              // exit code, signal or exception number
    std::string words;                         // the ending as the child runner says it ("killed by signal 9")
    std::shared_ptr<const told_records> told;  // what a forked child told into its told log (null: nothing)
    std::string output;  // what the child told on its channel (whole), then what else it wrote: its first and last
                         // 64 KiB, with a line for the bytes cut between
};

// Reads a child's output and ending into its result (seconds aside). With
// `strict`, a case that would pass but for its warnings fails by them.
case_result read_case_output(const case_outcome& outcome, int timeout_ms, bool strict);

}  // namespace mivo_host_emu

#endif
