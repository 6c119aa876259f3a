// The serve session's thread: its loop over the job queue and the timer
// ticks, and what it tells the feed.
#include "serve/live_session.h"

#include <chrono>
#include <memory>

#include "process/exit_codes.h"
#include "serve/feed_sink.h"
#include "serve/job_queue.h"
#include "serve/live_actions.h"
#include "world/session.h"

namespace mivo_host_emu {

struct live_session::impl {
    impl(const host_setup& s, live_setup o, event_hub& f)
        : setup(s), options(std::move(o)), feed(f), path_text(export_path_text(s)) {}

    const host_setup& setup;
    live_setup options;
    event_hub& feed;
    const std::string path_text;  // what the export is given
    job_queue jobs;
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

    // The session's thread only.
    live_actions* actions = nullptr;  // while the session runs
    std::string final_recording;

    std::int64_t clock() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    }

    void publish() { feed.set_state(actions->state()); }

    // One turn of the loop: waits for an action, the stop or the next tick,
    // delivers the ticks due, then performs the action. False once stopped.
    bool turn(session& host) {
        std::int64_t due = 0;
        const bool ticking = host.view().earliest_tick(due);
        job_queue::job job;
        const bool going = jobs.wait(ticking, started + std::chrono::milliseconds(due), job);
        host.advance_to(clock());
        actions->take_sent();
        if (job) job();
        publish();
        return going;
    }

    // The whole session, from the first panel object to the last end.
    int run_session() {
        trace out;
        feed_sink to_feed(feed, options.trace_copy, options.copy_format);
        out.add_sink(to_feed);
        session live(setup.module, setup.world, setup.layout_dir, out, stderr);
        live.keep_sent_texts(false);  // the recording takes them from the trace; nothing else reads them
        live_actions performed(live, path_text, options.recorded_with);
        actions = &performed;
        performed.start_panel();
        publish();
        while (turn(live)) {
        }
        if (performed.alive()) performed.end_panel();
        final_recording = performed.recording();
        publish();
        actions = nullptr;
        return live.view().breaches().empty() && live.view().input_errors() == 0 ? exit_ok : exit_breach;
    }

    int run() {
        const int code = run_session();
        jobs.end();  // each job left finds no session and is refused
        return code;
    }

    void post(const action& a, std::function<void(action_result)> done) {
        const bool queued = jobs.post([this, a, done] {
            if (actions == nullptr) return done(refused("the server is shutting down"));
            action_result result = actions->perform(a);
            actions->take_sent();
            done(std::move(result));
        });
        if (!queued) done(refused("the server is shutting down"));
    }
};

live_session::live_session(const host_setup& setup, live_setup options, event_hub& feed)
    : impl_(std::make_unique<impl>(setup, std::move(options), feed)) {}

live_session::~live_session() = default;

int live_session::run() { return impl_->run(); }

void live_session::perform(const action& what, std::function<void(action_result)> done) {
    impl_->post(what, std::move(done));
}

void live_session::stop() { impl_->jobs.stop(); }

std::string live_session::final_recording() const { return impl_->final_recording; }

}  // namespace mivo_host_emu
