// The live feed of every page that listens (Server-Sent Events): the newest
// state, and the trace records in order, of which the last `backlog` are kept
// for a page that joins later. The session's thread writes and tells the
// listener; each page's connection, on the HTTP thread, reads through its own
// cursor without waiting. Each record is framed as event-stream text once,
// when it comes, and that text is what every page's chunk is made of. The
// records of a batch of the session's are told to the pages with the state
// that ends it, so that a page takes a batch in one chunk. The hub counts
// the pages that read it, so that the session builds a state only while one
// does.
#ifndef MIVO_HOST_EVENT_HUB_H
#define MIVO_HOST_EVENT_HUB_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace mivo_host_emu {

class event_hub {
public:
    explicit event_hub(std::size_t backlog) : backlog_(backlog > 0 ? backlog : 1) {}

    // Called when there is something new for the pages (a state, the records
    // before it, an ending, the close), on the thread that made it; must not
    // call back into the hub. Set once, before anything is written.
    void on_change(std::function<void()> listener) { listener_ = std::move(listener); }

    // A new state (one line of JSON), the end of a batch: a page gets only
    // the newest, after the records added before it.
    void set_state(std::string_view json);
    // The end of a batch for which no state was built: the one held is no
    // longer the newest and no page gets it; the records are told.
    void drop_state();
    // From any thread: a page reads the feed from now on, or no longer.
    void join() { readers_.fetch_add(1); }
    void leave() { readers_.fetch_sub(1); }
    // Whether a page reads the feed.
    bool read() const { return readers_.load() > 0; }
    // One trace record: its line of JSON framed as an event, between
    // `trace_event_head()` and `event_end()`. It is told to the pages with
    // the next state (or drop, ending, close).
    void add_trace(std::string_view framed);
    static constexpr std::string_view trace_event_head() { return "event: trace\ndata: "; }
    static constexpr std::string_view event_end() { return "\n\n"; }
    // How the session ended by the module's failure (one line of JSON): each
    // page gets it once, as an "ended" event, and so does one that joins later.
    void set_ending(const std::string& json);
    // Ends every feed: `take` returns false from now on.
    void close();

    // How far one page has read.
    struct cursor {
        bool joined = false;
        std::uint64_t next_trace = 0;
        std::uint64_t state_seen = 0;
        bool ending_seen = false;
    };
    // Fills `chunk` with what `at` has not had, as event-stream text (empty:
    // nothing new). False once the hub is closed.
    bool take(cursor& at, std::string& chunk);
    // The event-stream comment that keeps a quiet feed open.
    static const char* idle_chunk() { return ": still here\n\n"; }

private:
    void changed();

    const std::size_t backlog_;
    std::function<void()> listener_;
    std::mutex mutex_;
    std::atomic<int> readers_{0};
    // The records numbered first_trace_ to end_trace_ (not included), each
    // framed as an event, record n at n % backlog_: a ring whose texts keep
    // their storage for the records that come after.
    std::vector<std::string> traces_;
    std::uint64_t first_trace_ = 0;
    std::uint64_t end_trace_ = 0;
    bool untold_ = false;  // records were added since the pages were last told
    std::string state_;
    std::uint64_t state_version_ = 0;
    std::string ending_;  // empty: none
    bool closed_ = false;
};

}  // namespace mivo_host_emu

#endif
