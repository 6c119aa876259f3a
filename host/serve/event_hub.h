// The live feed of every page that listens (Server-Sent Events): the newest
// state, and the trace records in order, of which the last `backlog` are kept
// for a page that joins later. The session's thread writes; each page's
// connection, on a thread of the HTTP server, reads through its own cursor.
#ifndef MIVO_HOST_EVENT_HUB_H
#define MIVO_HOST_EVENT_HUB_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace mivo_host_emu {

class event_hub {
public:
    explicit event_hub(std::size_t backlog) : backlog_(backlog) {}

    // A new state (one line of JSON); a page gets only the newest.
    void set_state(const std::string& json);
    // One trace record (one line of JSON).
    void add_trace(const std::string& json);
    // How the session ended by the module's failure (one line of JSON): each
    // page gets it once, as an "ended" event, and so does one that joins later.
    void set_ending(const std::string& json);
    // Ends every feed: `next` returns false from now on.
    void close();

    // How far one page has read.
    struct cursor {
        bool joined = false;
        std::uint64_t next_trace = 0;
        std::uint64_t state_seen = 0;
        bool ending_seen = false;
    };
    // Waits up to `wait` for what `at` has not had and fills `chunk` with it
    // as event-stream text (a keep-alive comment when nothing came). False
    // once the hub is closed.
    bool next(cursor& at, std::string& chunk, std::chrono::milliseconds wait);

private:
    const std::size_t backlog_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> traces_;  // the records numbered first_trace_ ...
    std::uint64_t first_trace_ = 0;
    std::string state_;
    std::uint64_t state_version_ = 0;
    std::string ending_;  // empty: none
    bool closed_ = false;
};

}  // namespace mivo_host_emu

#endif
