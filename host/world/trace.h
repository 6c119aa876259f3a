// The trace: every message between host and panel in both directions, the
// world's changes and the checker's findings, as typed events (trace_events.h)
// handed to the sinks that listen. It owns the clock it stamps events with
// and, when made with a format, the one stream sink of that format; other
// sinks (a browser view, a recorder in a test) are added and not owned.
// With no sink nothing is built or formatted.
#ifndef MIVO_HOST_TRACE_H
#define MIVO_HOST_TRACE_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "formats/text_safety.h"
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

// An event's JSON line (json_line) written to `out`.
void put_json_line(json_buffer& out, const trace_event& event);

}  // namespace mivo_host_emu

#endif
