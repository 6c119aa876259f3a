// The trace as serve's live feed takes it: each event rendered once by the
// trace's JSON renderer, framed as the feed's event and handed to the event
// hub, and, with a trace copy, written there too (readable or JSON lines)
// through the trace's stream sink.
#ifndef MIVO_HOST_FEED_SINK_H
#define MIVO_HOST_FEED_SINK_H

#include <cstdio>
#include <memory>

#include "serve/event_hub.h"
#include "world/trace.h"

namespace mivo_host_emu {

class feed_sink : public trace_sink {
public:
    // `copy` (not owned) may be null: no copy.
    feed_sink(event_hub& feed, std::FILE* copy, trace_format copy_format)
        : feed_(feed), copy_(stream_sink(copy_format, copy)) {}

    void take(const trace_event& event) override {
        framed_.clear();
        framed_.put(event_hub::trace_event_head());
        put_json_line(framed_, event);
        framed_.put(event_hub::event_end());
        feed_.add_trace(framed_.text());
        if (copy_) copy_->take(event);
    }

private:
    event_hub& feed_;
    json_buffer framed_;                // each event's text as it is written, its storage kept
    std::unique_ptr<trace_sink> copy_;  // null without a copy
};

}  // namespace mivo_host_emu

#endif
