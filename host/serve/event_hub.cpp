// The live feed's books.
#include "serve/event_hub.h"

#include <utility>

namespace mivo_host_emu {
namespace {

// The most trace records one chunk carries, so that a page far behind catches up in steps.
constexpr std::size_t most_in_a_chunk = 500;
// A slot of the ring keeps its storage for a record that fits it and needs
// about half of it at least (this much spare besides): so the ring holds
// about what its records need, each text made to its size when it is not
// reused (a slot would else keep the storage of the longest record it ever
// held), while short records of varied sizes reuse theirs.
constexpr std::size_t spare_kept = 256;

void add_event(std::string& chunk, const char* name, const std::string& data) {
    chunk.reserve(chunk.size() + data.size() + 20);
    chunk += "event: ";
    chunk += name;
    chunk += "\ndata: ";
    chunk += data;
    chunk += event_hub::event_end();
}

}  // namespace

void event_hub::changed() {
    if (listener_ && read()) listener_();
}

void event_hub::set_state(std::string_view json) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool same = json == state_;
        const bool untold = untold_;
        untold_ = false;
        if (same && !untold) return;
        if (!same) {
            state_.assign(json.data(), json.size());
            ++state_version_;
        }
    }
    changed();
}

void event_hub::drop_state() {
    bool untold = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state_.clear();
        untold = untold_;
        untold_ = false;
    }
    if (untold) changed();
}

void event_hub::add_trace(std::string_view framed) {
    std::lock_guard<std::mutex> lock(mutex_);
    untold_ = true;
    if (traces_.size() < backlog_) {
        traces_.emplace_back(framed);
    } else {
        std::string& slot = traces_[static_cast<std::size_t>(end_trace_ % backlog_)];
        if (framed.size() > slot.capacity() || slot.capacity() > 2 * framed.size() + spare_kept) {
            slot = std::string(framed);
        } else {
            slot.assign(framed.data(), framed.size());
        }
    }
    ++end_trace_;
    if (end_trace_ - first_trace_ > backlog_) ++first_trace_;
}

void event_hub::set_ending(const std::string& json) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = json;
    }
    changed();
}

void event_hub::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    changed();
}

bool event_hub::take(cursor& at, std::string& chunk) {
    std::lock_guard<std::mutex> lock(mutex_);
    chunk.clear();
    if (closed_) return false;
    if (!at.joined) {
        at.joined = true;
        at.next_trace = first_trace_;
        chunk = "retry: 1000\n\n";
    }
    if (at.next_trace < first_trace_) at.next_trace = first_trace_;  // what the page missed is gone
    for (std::size_t sent = 0; at.next_trace < end_trace_ && sent < most_in_a_chunk; ++sent, ++at.next_trace)
        chunk += traces_[static_cast<std::size_t>(at.next_trace % backlog_)];
    if (at.state_seen != state_version_ && !state_.empty()) {
        add_event(chunk, "state", state_);
        at.state_seen = state_version_;
    }
    if (!at.ending_seen && !ending_.empty()) {
        add_event(chunk, "ended", ending_);
        at.ending_seen = true;
    }
    return true;
}

}  // namespace mivo_host_emu
