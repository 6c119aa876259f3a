// The trace: every message between host and panel in both directions, the
// world's changes and the checker's findings, as typed events (trace_events.h)
// handed to the sinks that listen. It owns the clock it stamps events with
// and, when made with a format, the one stream sink of that format; other
// sinks (a browser view, a recorder in a test) are added and not owned.
// With no sink nothing is built or formatted.
#ifndef MIVO_HOST_TRACE_H
#define MIVO_HOST_TRACE_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "world/trace_events.h"

namespace mivo_host_emu {

enum class trace_format { none, readable, jsonl };

// Receives every event as it happens.
class trace_sink {
public:
    virtual ~trace_sink() = default;
    virtual void take(const trace_event& event) = 0;
};

// The one line of an event in each format, without the line end.
std::string readable_line(const trace_event& event);
std::string json_line(const trace_event& event);

// A sink writing each event as one line of `format` to `out` (not owned),
// flushed at once; null for trace_format::none or a null stream.
std::unique_ptr<trace_sink> stream_sink(trace_format format, std::FILE* out);

class trace {
public:
    trace() = default;
    // Traces to `out` in `format` (none: no sink).
    trace(trace_format format, std::FILE* out);
    trace(const trace&) = delete;
    trace& operator=(const trace&) = delete;

    void add_sink(trace_sink& sink) { sinks_.push_back(&sink); }
    // The sink hears nothing more (a sink that goes before the trace does).
    void remove_sink(trace_sink& sink);
    bool listening() const { return !sinks_.empty(); }
    void set_time(std::int64_t milliseconds) { time_ = milliseconds; }

    // One event of panel object `panel` (0: none), at the time set last.
    template <typename Body>
    void emit(int panel, const Body& body) {
        if (!sinks_.empty()) hand_on(trace_event{time_, panel, body});
    }

private:
    void hand_on(const trace_event& event);

    std::unique_ptr<trace_sink> own_;  // the stream sink of the format, if any
    std::vector<trace_sink*> sinks_;   // not owned, but own_
    std::int64_t time_ = 0;
};

// A text shown in double quotes with control characters, quotes and
// backslashes escaped; null shows as null.
std::string quoted(const char* text);
std::string quoted(std::string_view text);
std::string quoted(const std::string& text);
// The same escapes for a JSON string body.
std::string json_escaped(std::string_view text);
// `text` as valid UTF-8 for a JSON document: UTF-8 sequences kept, every
// other byte taken as the character of that number (U+0080 to U+00FF), so
// that any byte survives and the JSON library never refuses a text.
std::string json_text(std::string_view text);
// A text written a piece at a time into a buffer that grows, each piece
// copied in place (many small appends to a std::string cost a call each).
class json_buffer {
public:
    json_buffer() : bytes_(256, '\0') {}
    void put(char c) {
        if (size_ == bytes_.size()) grow(1);
        bytes_[size_++] = c;
    }
    void put(std::string_view text) {
        if (size_ + text.size() > bytes_.size()) grow(text.size());
        std::memcpy(&bytes_[size_], text.data(), text.size());
        size_ += text.size();
    }
    void put_number(std::int64_t value);
    // `text` as a JSON string, as the JSON library writes json_text(text):
    // the quote, the backslash and control characters escaped, other bytes kept.
    void put_string(std::string_view text);
    // The text written; the buffer is empty after.
    std::string take() {
        bytes_.resize(size_);
        size_ = 0;
        return std::move(bytes_);
    }
    // The text written so far, valid until the next put or clear.
    std::string_view text() const { return std::string_view(bytes_.data(), size_); }
    // Empties the buffer, which keeps its storage for the next text.
    void clear() { size_ = 0; }
    // A copy of the text written, the size it has; the buffer is empty after
    // and keeps its storage for the next text.
    std::string take_copy() {
        std::string text(bytes_.data(), size_);
        size_ = 0;
        return text;
    }

private:
    void grow(std::size_t more) { bytes_.resize(std::max(2 * bytes_.size(), size_ + more)); }

    std::string bytes_;  // its first size_ bytes are the text
    std::size_t size_ = 0;
};
// An event's JSON line (json_line) written to `out`.
void put_json_line(json_buffer& out, const trace_event& event);
// Whether `text` is UTF-8 throughout.
bool is_utf8(std::string_view text);

}  // namespace mivo_host_emu

#endif
