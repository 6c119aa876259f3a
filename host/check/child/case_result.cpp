// The marker lines between a case's child and the battery, and their reading.
#include "check/child/case_result.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "check/drivers/panel_world.h"
#include "formats/text_safety.h"
#include "process/child_process.h"
#include "process/crash_guard.h"
#include "process/exit_codes.h"

namespace mivo_host_emu {
namespace {

// Begins every marker (a line, or the end of one: the marker lines written
// unbuffered may follow a part line of the module's); no trace line or
// message holds it.
#define MIVO_CASE_MARKER "\x1emivo_host "
const std::string marker = MIVO_CASE_MARKER;
const std::string crash_prefix = "mivo_host: ";

const char* const end_words[] = {"passed", "breached", "bad-input", "not-started"};

std::string one_line(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

// Counts the breaches (or the warnings) of a case by kind into `counts`;
// owns what tells kinds and texts apart.
class breach_tally {
public:
    void count(std::vector<breach_count>& counts, const std::string& message) {
        const auto found = kinds_.emplace(breach_kind(message), counts.size());
        if (found.second) {
            counts.push_back(breach_count{message, 1, 1});
            texts_.insert(message);
            return;
        }
        breach_count& each = counts[found.first->second];
        ++each.count;
        if (texts_.insert(message).second) ++each.texts;
    }

private:
    std::unordered_map<std::string, std::size_t> kinds_;  // a kind's place in result.breaches
    std::unordered_set<std::string> texts_;               // every message met
};

// What the markers of a child told.
struct told {
    std::string problem;  // a failure that is no breach
    std::string crash;    // the crash guard's line: "the module crashed (signal 11) during code 2 ..."
    std::string end;      // the end word, empty when none was told
    breach_tally breaches;
    breach_tally warnings;
};

// Takes the marker at `at` in `line` (the kind, a space, the text).
void take_marker(case_result& result, const std::string& line, std::size_t at, told& markers) {
    const std::size_t from = at + marker.size();
    const std::size_t space = line.find(' ', from);
    const std::string kind = line.substr(from, space == std::string::npos ? std::string::npos : space - from);
    const std::string text = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (kind == "breach") {
        if (result.breaches.empty()) result.steps_before_breach = result.steps.size();
        markers.breaches.count(result.breaches, text);
    } else if (kind == "warning") {
        if (result.warnings.empty()) result.steps_before_warning = result.steps.size();
        markers.warnings.count(result.warnings, text);
    } else if (kind == "step") result.steps.add_line(text);
    else if (kind == "problem") markers.problem = text;
    else if (kind == "note") result.notes.push_back(text);
    else if (kind == "leak") result.leak_step = text;
    else if (kind == "hung") result.doing = text;
    else if (kind == "call-hung") result.call_hang = text;
    else if (kind == "end") markers.end = text;
    else if (kind == "behaviours") read_behaviours(text, result.behaviours, result.behaviour_events);
    else if (kind == "sanitizer-report") result.sanitizer_report = text;
    else if (kind == "branches") result.branches = std::strtoul(text.c_str(), nullptr, 10);
    else if (kind == "name") result.names.push_back(static_cast<std::size_t>(std::strtoull(text.c_str(), nullptr, 16)));
    else if (kind == "counters") result.counts_branches = true;
    else if (kind == "compares") result.traces_compares = true;
    else if (kind == "word") result.traced_words += text + "\n";
    else if (kind == "crash") {
        markers.crash =
            text.compare(0, crash_prefix.size(), crash_prefix) == 0 ? text.substr(crash_prefix.size()) : text;
        const std::size_t during = markers.crash.find(" during ");
        if (during != std::string::npos) result.doing = markers.crash.substr(during + 8);
    }
}

// "a contract breach, 2 times", "3 kinds of contract breach, 7 in all": `what` is the thing counted.
std::string counts_detail(const std::vector<breach_count>& counts, const std::string& what) {
    const int all = count_of(counts);
    const std::size_t distinct = counts.size();
    if (distinct == 1) return all == 1 ? "a " + what : "a " + what + ", " + std::to_string(all) + " times";
    return std::to_string(distinct) + " kinds of " + what + ", " + std::to_string(all) + " in all";
}

std::string breaches_detail(const case_result& result) { return counts_detail(result.breaches, "contract breach"); }

// A case that passed but for its warnings fails by them (--strict): the
// steps after the first warning never mattered to it.
void fail_by_warnings(case_result& result) {
    result.status = case_status::failed;
    result.strict_failure = true;
    result.steps_before_breach = result.steps_before_warning;
    result.detail = counts_detail(result.warnings, "command the host refused") + " (--strict)";
}

// The step the host was at when it stopped, for a random case: its text
// echoed (cut at 80 characters, as every echoed text).
std::string at_step(const case_result& result) {
    if (result.steps.empty()) return "";
    return " (step " + std::to_string(result.steps.size()) + ": " + echoed(result.steps.last()) + ")";
}

// Where a hung case was: what the host was doing, and the step.
std::string hang_place(const case_result& result) {
    return (result.doing.empty() ? std::string() : " during " + result.doing) + at_step(result);
}

// Why a case whose child told its end did not pass.
std::string end_detail(const told& markers, const case_result& result) {
    if (!markers.problem.empty()) return markers.problem;
    if (markers.end == "bad-input") return "a bad input file";
    if (markers.end == "not-started") return "the case could not start";
    if (!result.breaches.empty()) return breaches_detail(result);
    return "contract breaches";
}

}  // namespace

int count_of(const std::vector<breach_count>& counts) {
    int all = 0;
    for (const breach_count& each : counts) all += each.count;
    return all;
}

std::string behaviours_text(const std::vector<std::uint64_t>& behaviours, const std::vector<std::size_t>& events) {
    std::string text;
    char number[48];
    for (std::size_t i = 0; i < behaviours.size(); ++i) {
        std::snprintf(number, sizeof number, text.empty() ? "%llx@%zu" : " %llx@%zu",
                      static_cast<unsigned long long>(behaviours[i]), i < events.size() ? events[i] : 0);
        text += number;
    }
    return text;
}

void read_behaviours(const std::string& text, std::vector<std::uint64_t>& behaviours,
                     std::vector<std::size_t>& events) {
    behaviours.clear();
    events.clear();
    const char* at = text.c_str();
    while (*at != '\0') {
        char* after = nullptr;
        const unsigned long long value = std::strtoull(at, &after, 16);
        if (after == at || *after != '@') break;
        at = after + 1;
        const unsigned long long event = std::strtoull(at, &after, 10);
        if (after == at) break;
        behaviours.push_back(value);
        events.push_back(static_cast<std::size_t>(event));
        at = after;
    }
}

std::string breach_kind(const std::string& message) {
    std::string out;
    for (std::size_t at = 0; at < message.size(); ++at) {
        const char c = message[at];
        const bool word_start = at == 0 || message[at - 1] == ' ' || message[at - 1] == '(';
        const std::size_t close = (c == '"' || c == '\'') && word_start ? message.find(c, at + 1) : std::string::npos;
        if (close != std::string::npos) {
            out += c;
            out += c;
            at = close;
        } else if (c >= '0' && c <= '9') {
            if (out.empty() || out.back() != '#') out += '#';
        } else {
            out += c;
        }
    }
    return out;
}

const char* result_word(case_status status) {
    switch (status) {
    case case_status::ok: return "ok";
    case case_status::failed: return "FAILED";
    case case_status::crashed: return "CRASHED";
    default: return "HUNG";
    }
}

const char* status_name(case_status status) {
    switch (status) {
    case case_status::ok: return "ok";
    case case_status::failed: return "failed";
    case case_status::crashed: return "crashed";
    default: return "hung";
    }
}

namespace {

// The told log this child writes into (see told_log), or null.
shared_log* told_here = nullptr;

// The memory of a told log: what the child's memory and the parent's hold of
// it at most, whatever the count of steps; the rest is in its file.
constexpr std::size_t told_log_memory = 1u << 20;

// Begins a step record in the told log, before its size (4 bytes) and its
// bytes; a marker line begins with the marker instead.
constexpr char record_lead = '\x1f';

// Writes `piece` at `at` with line ends made spaces.
char* put_line_part(char* at, const char* piece, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) at[i] = piece[i] == '\n' || piece[i] == '\r' ? ' ' : piece[i];
    return at + length;
}

// Tells the line into the told log; false when there is none or it can take no more.
bool tell_into_log(const char* kind, const std::string& text) {
    if (told_here == nullptr) return false;
    const std::size_t kind_length = std::strlen(kind);
    const std::size_t length = marker.size() + kind_length + 1 + text.size() + 1;
    char* room = told_here->reserve(length);
    std::string whole;  // a line longer than the log's memory, made apart
    if (room == nullptr) {
        whole.resize(length);
        room = &whole[0];
    }
    char* at = put_line_part(room, marker.data(), marker.size());
    at = put_line_part(at, kind, kind_length);
    *at++ = ' ';
    at = put_line_part(at, text.data(), text.size());
    *at = '\n';
    if (whole.empty()) told_here->commit(length);
    else if (!told_here->append(whole.data(), whole.size())) told_here = nullptr;  // the rest goes to the channel
    return told_here != nullptr;
}

// The records of a told log in order: its file's bytes, read a piece at a
// time, then its tail. A spill moves whole records, so none spans the two.
class told_reader {
public:
    enum class record { step, step_line, marker, end };

    explicit told_reader(const told_records& told) : told_(told), file_left_(told.file_bytes) {
        if (file_left_ > 0) file_.open(told.path, std::ios::binary);
        if (!file_) file_left_ = 0;
        if (file_left_ == 0) from_tail();
    }

    // The next record, in `bytes` (valid until the next call): a step's
    // record, the text of a step told as a line, or another marker line
    // without its end.
    record next(std::string_view& bytes) {
        for (;;) {
            const record found = take(bytes);
            if (found != record::end) return found;
            if (!more()) return record::end;
        }
    }

private:
    // A whole record from the bytes at hand; end when they hold none.
    record take(std::string_view& bytes) {
        const std::size_t left = end_ - at_;
        if (left == 0) return record::end;
        if (data_[at_] == record_lead) {
            std::uint32_t size = 0;
            if (left < 1 + sizeof size) return record::end;
            std::memcpy(&size, data_ + at_ + 1, sizeof size);
            if (left < 1 + sizeof size + size) return record::end;
            bytes = std::string_view(data_ + at_ + 1 + sizeof size, size);
            at_ += 1 + sizeof size + size;
            return record::step;
        }
        const void* line_end = std::memchr(data_ + at_, '\n', left);
        if (line_end == nullptr) return record::end;
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(line_end) - data_);
        bytes = std::string_view(data_ + at_, end - at_);
        at_ = end + 1;
        if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
        const std::string_view step = step_marker();
        if (bytes.compare(0, step.size(), step) != 0) return record::marker;
        bytes.remove_prefix(step.size());
        return record::step_line;
    }
    static std::string_view step_marker() {
        static const std::string step = marker + "step ";
        return step;
    }
    // More bytes: the file's next piece after what is left of the last, or the tail.
    bool more() {
        if (file_left_ == 0) {
            if (data_ == told_.tail.data() || at_ < end_) return false;  // the tail read, or a record cut short
            from_tail();
            return end_ > 0;
        }
        // What is left of the last piece moves to the front; the room doubles for a record larger than it.
        const std::size_t had = end_ - at_;
        if (had * 2 > room_) room_ = std::max(piece_size, had * 2);
        if (buffer_ == nullptr || room_ > buffer_room_) {
            std::unique_ptr<char[]> larger(new char[room_]);
            std::copy(data_ + at_, data_ + end_, larger.get());
            buffer_ = std::move(larger);
            buffer_room_ = room_;
        } else {
            std::memmove(buffer_.get(), data_ + at_, had);
        }
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(file_left_, buffer_room_ - had));
        file_.read(buffer_.get() + had, static_cast<std::streamsize>(piece));
        const auto got = static_cast<std::size_t>(file_.gcount());
        file_left_ = got == 0 ? 0 : file_left_ - got;
        data_ = buffer_.get();
        at_ = 0;
        end_ = had + got;
        return got > 0 || more();
    }
    void from_tail() {
        data_ = told_.tail.data();
        at_ = 0;
        end_ = told_.tail.size();
    }

    static constexpr std::size_t piece_size = 256u << 10;
    const told_records& told_;
    std::ifstream file_;
    std::uint64_t file_left_;
    std::unique_ptr<char[]> buffer_;  // the file's bytes at hand
    std::size_t buffer_room_ = 0;
    std::size_t room_ = piece_size;  // the room the next piece needs
    const char* data_ = nullptr;
    std::size_t at_ = 0, end_ = 0;
};

}  // namespace

namespace {

// Tells the line on the channel to the parent, else (no channel, or code of
// the child's closed it) on standard output; false when it could not be told.
bool tell_line(const char* kind, const std::string& text) {
    if (tell_into_log(kind, text)) return true;
    const std::string line = marker + kind + " " + one_line(text) + "\n";
    if (write_to_parent(line.data(), line.size())) return true;
    const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
    return std::fflush(stdout) == 0 && written;
}

}  // namespace

void tell_parent(const char* kind, const std::string& text) { tell_line(kind, text); }

char* step_record_room(std::size_t size) {
    if (told_here == nullptr) return nullptr;
    const auto length = static_cast<std::uint32_t>(size);
    char* room = told_here->reserve(1 + sizeof length + size);
    if (room == nullptr) return nullptr;  // told as a line: into the log's file, or on the channel when it cannot spill
    room[0] = record_lead;
    std::memcpy(room + 1, &length, sizeof length);
    return room + 1 + sizeof length;
}

void step_record_told(std::size_t size) { told_here->commit(1 + sizeof(std::uint32_t) + size); }

told_records::~told_records() {
    if (path.empty()) return;
    std::error_code failed;
    std::filesystem::remove(path, failed);
}

namespace {

// A file of this process's own for a told log to spill into.
std::string told_file_path() {
    static std::atomic<unsigned> made{0};
    std::error_code failed;
    std::filesystem::path dir = std::filesystem::temp_directory_path(failed);
    if (failed) dir = ".";
    return (dir / ("mivo_host-told-" + std::to_string(process_id()) + "-" + std::to_string(++made))).string();
}

}  // namespace

told_log::told_log() : log_(told_log_memory, told_file_path()) {}

void told_log::tell_here() {
    if (!log_.usable()) return;
    std::fflush(stdout);  // what was told before comes first
    told_here = &log_;
}

std::shared_ptr<const told_records> told_log::take() {
    if (!log_.usable()) return nullptr;
    auto told = std::make_shared<told_records>();
    told->file_bytes = log_.spilled_bytes();
    told->tail = log_.tail();
    if (told->file_bytes > 0) {
        told->path = log_.spill_path();
        log_.keep_spill();
    }
    if (told->file_bytes == 0 && told->tail.empty()) return nullptr;
    return told;
}

namespace {

// The step's line of a record of the told log.
std::string step_line(told_reader::record kind, std::string_view bytes) {
    return kind == told_reader::record::step ? record_line(bytes) : std::string(bytes);
}

}  // namespace

told_channel::told_channel() : path_(told_file_path()), file_(std::fopen(path_.c_str(), "wb")) {}

told_channel::~told_channel() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    std::error_code failed;
    std::filesystem::remove(path_, failed);
}

void told_channel::write(const char* bytes, std::size_t size) {
    if (file_ == nullptr || size == 0) return;
    bytes_ += std::fwrite(bytes, 1, size, file_);
    line_ended_ = bytes[size - 1] == '\n';
}

std::shared_ptr<const told_records> told_channel::take() {
    if (file_ == nullptr || bytes_ == 0) return nullptr;
    if (!line_ended_) bytes_ += std::fwrite("\n", 1, 1, file_);  // a last line cut short is read all the same
    const bool written = std::fclose(file_) == 0;
    file_ = nullptr;
    auto told = std::make_shared<told_records>();
    told->path = path_;  // removed with the records from now on
    told->file_bytes = written ? bytes_ : 0;
    return told;
}

std::string told_steps::last() const {
    if (!lines_.empty()) return lines_.back();
    if (log_ == nullptr || in_log_ == 0) return std::string();
    told_reader reader(*log_);
    std::string_view bytes;
    std::string last;
    for (told_reader::record kind = reader.next(bytes); kind != told_reader::record::end; kind = reader.next(bytes)) {
        if (kind != told_reader::record::marker) last = step_line(kind, bytes);
    }
    return last;
}

std::vector<std::string> told_steps::lines(std::size_t count) const {
    std::vector<std::string> all;
    all.reserve(std::min(count, size()));
    if (log_ != nullptr) {
        told_reader reader(*log_);
        std::string_view bytes;
        while (all.size() < std::min(count, in_log_)) {
            const told_reader::record kind = reader.next(bytes);
            if (kind == told_reader::record::end) break;
            if (kind != told_reader::record::marker) all.push_back(step_line(kind, bytes));
        }
    }
    for (std::size_t i = 0; all.size() < count && i < lines_.size(); ++i) all.push_back(lines_[i]);
    return all;
}

int tell_end(case_end end) {
    if (!tell_line("end", end_words[static_cast<int>(end)])) return case_end_untold;
    return end == case_end::passed ? exit_ok : exit_failure;
}

const char* stop_marker() { return MIVO_CASE_MARKER "hung "; }

const char* crash_marker() { return MIVO_CASE_MARKER "crash "; }

const char* case_marker() { return MIVO_CASE_MARKER; }

namespace {

// Writes the stop marker with `activity`, after `lead` (a marker line or
// nothing), in one write; allocates nothing.
void tell_stop(const char* lead, const char* activity) {
    char line[600];
    int length = std::snprintf(line, sizeof line, "%s%s%s\n", lead, stop_marker(), activity);
    if (length < 0) return;
    if (static_cast<std::size_t>(length) >= sizeof line) {
        length = sizeof line - 1;
        line[length - 1] = '\n';
    }
    write_plainly(line, static_cast<unsigned>(length));
}

}  // namespace

void tell_out_of_time(const char* activity) { tell_stop("", activity); }

void tell_sanitizer_report(const char* path) {
    char line[700];
    const int length = std::snprintf(line, sizeof line, "%ssanitizer-report %s\n", MIVO_CASE_MARKER, path);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof line)
        write_plainly(line, static_cast<unsigned>(length));
}

bool keep_sanitizer_report(case_result& result, const std::string& path) {
    if (result.sanitizer_report.empty()) return true;
    std::error_code failed;
    std::filesystem::rename(result.sanitizer_report, path, failed);
    if (failed) {  // another file system: a copy, then the original goes
        std::filesystem::copy_file(result.sanitizer_report, path, std::filesystem::copy_options::overwrite_existing,
                                   failed);
        if (failed) return false;
        std::filesystem::remove(result.sanitizer_report, failed);
    }
    result.sanitizer_report = path;
    return true;
}

void drop_sanitizer_report(case_result& result) {
    if (result.sanitizer_report.empty()) return;
    std::error_code failed;
    std::filesystem::remove(result.sanitizer_report, failed);
    result.sanitizer_report.clear();
}

void tell_call_hung(const char* cause, const char* activity) {
    char lead[160];
    const int length = std::snprintf(lead, sizeof lead, "%scall-hung %s\n", MIVO_CASE_MARKER, cause);
    tell_stop(length > 0 && static_cast<std::size_t>(length) < sizeof lead ? lead : "", activity);
}

namespace {

// Takes one line the child wrote (without its end): a marker, from where it
// starts (after a part line of the module's, which is output), or output.
void take_line(case_result& result, std::string_view line, told& markers) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t at = line.find(marker);
    if (at == std::string_view::npos) {
        result.output.append(line.data(), line.size()).push_back('\n');
        return;
    }
    if (at > 0) result.output.append(line.data(), at).push_back('\n');
    take_marker(result, std::string(line), at, markers);
}

// Reads what the child told into its told log: the marker lines, and the
// steps, counted, left in the log.
void read_told_log(const std::shared_ptr<const told_records>& log, case_result& result, told& markers) {
    told_reader reader(*log);
    std::string_view bytes;
    for (told_reader::record kind = reader.next(bytes); kind != told_reader::record::end; kind = reader.next(bytes)) {
        if (kind == told_reader::record::marker) take_line(result, bytes, markers);
        else result.steps.count_in_log();
    }
    result.steps.keep_log(log);
}

}  // namespace

case_result read_case_output(const case_outcome& outcome, int timeout_ms, bool strict) {
    case_result result;
    told markers;
    if (outcome.told != nullptr) read_told_log(outcome.told, result, markers);
    std::size_t start = 0;
    while (start < outcome.output.size()) {
        std::size_t end = outcome.output.find('\n', start);
        if (end == std::string::npos) end = outcome.output.size();
        take_line(result, std::string_view(outcome.output).substr(start, end - start), markers);
        start = end + 1;
    }
    if (result.breaches.empty()) result.steps_before_breach = result.steps.size();
    if (result.warnings.empty()) result.steps_before_warning = result.steps.size();
    if (outcome.how == case_outcome::ending::hung && !result.call_hang.empty()) {  // one call ran past its limit
        result.status = case_status::hung;
        result.detail = result.call_hang + hang_place(result);
    } else if (outcome.how == case_outcome::ending::hung) {  // the parent stopped it
        result.status = case_status::hung;
        result.detail = "no end within " + std::to_string(timeout_ms) + " ms; stopped" + hang_place(result);
    } else if (!markers.crash.empty()) {
        result.status = case_status::crashed;
        result.detail = markers.crash + at_step(result);
    } else if (outcome.how == case_outcome::ending::crashed) {
        result.status = case_status::crashed;
        result.detail = outcome.words + at_step(result);
    } else if (outcome.how == case_outcome::ending::not_started) {
        result.status = case_status::failed;
        result.detail = "the child process did not start";
    } else if (markers.end.empty() && outcome.how == case_outcome::ending::exited &&
               outcome.code == case_end_untold) {  // every way to the parent closed or replaced
        result.status = case_status::failed;
        result.detail =
            "the module closed the host's channel to the check (the case's end could not be told)" + at_step(result);
    } else if (markers.end.empty()) {  // an end the host did not make: an _exit of the module's
        result.status = case_status::crashed;
        result.detail = "the process ended with " + outcome.words + " before the case's end" + at_step(result);
    } else if (markers.end != "passed") {
        result.status = case_status::failed;
        result.detail = end_detail(markers, result);
    } else if (outcome.code != exit_ok) {
        result.status = case_status::crashed;
        result.detail = "the process ended with " + outcome.words + " after the case's end";
    } else if (strict && !result.warnings.empty()) {
        fail_by_warnings(result);
    }
    return result;
}

}  // namespace mivo_host_emu
