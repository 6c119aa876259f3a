// The serve session's thread: its loop over the job queue and the timer
// ticks, and what it tells the feed.
#include "serve/live_session.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "process/crash_guard.h"
#include "process/exit_codes.h"
#include "serve/feed_sink.h"
#include "serve/job_queue.h"
#include "serve/live_actions.h"
#include "serve/module_build.h"
#include "serve/session_ending.h"
#include "world/session.h"

namespace mivo_host_emu {
namespace {

// The most actions performed before the feed is told the state.
constexpr int most_in_a_batch = 64;

action_result abandoned_refusal() { return refused("the panel hung and was abandoned; end serve and start it again"); }

}  // namespace

struct live_session::impl {
    impl(const host_setup& s, live_setup o, event_hub& f)
        : setup(s),
          options(std::move(o)),
          feed(f),
          path_text(export_path_text(s)),
          ending(f, *options.file),
          build(*options.build) {}

    const host_setup& setup;
    live_setup options;
    event_hub& feed;
    const std::string path_text;  // what the export is given
    job_queue jobs;
    session_ending ending;
    module_build& build;  // the module the session calls through, loaded again on a reload
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::thread runner;

    // The end, told by the session's thread.
    std::mutex end_mutex;
    std::condition_variable end_changed;
    bool finished = false;
    bool stop_asked = false;
    int code = exit_ok;

    // The results not handed back yet, by number: refused all at once when the panel is abandoned.
    std::mutex waiting_mutex;
    std::map<std::uint64_t, std::function<void(action_result)>> waiting;
    std::uint64_t last_number = 0;

    // The session's thread only.
    live_actions* actions = nullptr;  // while the session runs

    std::int64_t clock() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    }

    // The state to the feed, built only while a page reads it; else the
    // feed's state is dropped, as it is no longer the newest.
    void publish() {
        if (feed.read()) {
            feed.set_state(actions->state());
        } else {
            feed.drop_state();
        }
    }

    // The clock to now: the ticks due are delivered, what was sent recorded.
    void advance(session& host) {
        std::int64_t due = 0;
        const bool ticking = host.view().earliest_tick(due);
        const std::int64_t now = clock();
        if (ticking && due <= now) options.file->mark_next_line();
        host.advance_to(now);
        actions->take_sent();
    }

    // One turn of the loop: waits for an action, the stop or the next tick,
    // delivers the ticks due, then performs the actions queued by then (each
    // after the ticks due before it), and tells the feed the state once for
    // them all. False once stopped.
    bool turn(session& host) {
        std::int64_t due = 0;
        const bool ticking = host.view().earliest_tick(due);
        job_queue::job job;
        const bool going = jobs.wait(ticking, started + std::chrono::milliseconds(due), job);
        advance(host);
        for (int performed = 1; job; ++performed) {
            job();
            job = nullptr;
            if (performed == most_in_a_batch || ending.abandoned() || !jobs.take(job)) break;
            advance(host);
        }
        publish();
        return going && !ending.abandoned();
    }

    // The whole session, from the first panel object to the last end.
    int run_session() {
        trace out;
        feed_sink to_feed(feed, options.trace_copy, options.copy_format);
        out.add_sink(to_feed);
        session live(build.module(), setup.world, setup.layout_dir, out, stderr);
        live.keep_sent_texts(false);  // the recording takes them from the trace; nothing else reads them
        live_actions performed(live, path_text, options.recorded_with, *options.file, build);
        actions = &performed;
        ending.watch(&live, &performed.recorder());
        performed.start_panel();
        publish();
        while (turn(live)) {
        }
        if (ending.abandoned()) return exit_failure;  // nothing calls into the module again
        if (performed.alive()) performed.end_panel();
        performed.close_recording();
        publish();
        ending.watch(nullptr, nullptr);
        actions = nullptr;
        return live.view().breaches().empty() && live.view().input_errors() == 0 ? exit_ok : exit_failure;
    }

    void run() {
        const int result = run_session();
        jobs.end();  // each job left finds no session and is refused
        std::lock_guard<std::mutex> lock(end_mutex);
        code = result;
        finished = true;
        end_changed.notify_all();
    }

    int wait_end(int grace_ms) {
        std::unique_lock<std::mutex> lock(end_mutex);
        end_changed.wait(lock, [this] { return finished || stop_asked; });
        const auto ended = [this] { return finished || ending.abandoned(); };
        if (!end_changed.wait_for(lock, std::chrono::milliseconds(grace_ms), ended) && !ending.abandoned())
            ending.hung_at_end(grace_ms);
        return finished ? code : exit_failure;
    }

    // Hands `result` to the waiter `number`, unless it had its answer already.
    void hand_back(std::uint64_t number, action_result result) {
        std::function<void(action_result)> done;
        {
            std::lock_guard<std::mutex> lock(waiting_mutex);
            const auto found = waiting.find(number);
            if (found == waiting.end()) return;
            done = std::move(found->second);
            waiting.erase(found);
        }
        done(std::move(result));
    }

    // Every waiter is handed `result` now, each once.
    void answer_waiting(const action_result& result) {
        std::map<std::uint64_t, std::function<void(action_result)>> left;
        {
            std::lock_guard<std::mutex> lock(waiting_mutex);
            left.swap(waiting);
        }
        for (auto& each : left) each.second(result);
    }

    // The module crashed (or ended the process): every waiter is answered
    // with the reason before the process ends.
    void answer_crash(const char* words) {
        action_result result = refused(std::string(words) + "; serve ends");
        result.status = 500;
        answer_waiting(result);
    }

    // The panel was abandoned: every waiter is refused now.
    void refuse_waiting() { answer_waiting(abandoned_refusal()); }

    void post(const action& a, std::function<void(action_result)> done) {
        if (ending.abandoned()) return done(abandoned_refusal());
        std::uint64_t number = 0;
        {
            std::lock_guard<std::mutex> lock(waiting_mutex);
            number = ++last_number;
            waiting.emplace(number, std::move(done));
        }
        const bool queued = jobs.post([this, a, number] {
            if (actions == nullptr || ending.abandoned())
                return hand_back(number, refused("the server is shutting down"));
            action_result result = actions->perform(a);
            actions->take_sent();
            hand_back(number, std::move(result));
        });
        if (!queued) hand_back(number, refused("the server is shutting down"));
    }
};

live_session::live_session(const host_setup& setup, live_setup options, event_hub& feed)
    : impl_(std::make_unique<impl>(setup, std::move(options), feed)) {}

live_session::~live_session() {
    if (impl_->runner.joinable()) {
        if (abandoned()) {
            impl_->runner.detach();
        } else {
            impl_->runner.join();
        }
    }
}

void live_session::start() {
    impl_->ending.install([this] { impl_->refuse_waiting(); },
                          [this](const char* words) { impl_->answer_crash(words); });
    impl_->runner = std::thread([this] {
        mark_host_thread();
        impl_->run();
    });
}

int live_session::wait_end(int grace_ms) { return impl_->wait_end(grace_ms); }

bool live_session::abandoned() const { return impl_->ending.abandoned(); }

void live_session::perform(const action& what, std::function<void(action_result)> done) {
    impl_->post(what, std::move(done));
}

void live_session::refresh() {
    impl_->jobs.post([] {});
}

void live_session::stop() {
    {
        std::lock_guard<std::mutex> lock(impl_->end_mutex);
        impl_->stop_asked = true;
        impl_->end_changed.notify_all();
    }
    impl_->jobs.stop();
}

}  // namespace mivo_host_emu
