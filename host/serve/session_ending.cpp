// serve's ending by the module's failure.
#include "serve/session_ending.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "formats/json.h"
#include "process/crash_guard.h"
#include "serve/state_json.h"

namespace mivo_host_emu {
namespace {

// How often the feeding thread looks for an ending, and how long a crash waits for the page.
constexpr auto feed_look = std::chrono::milliseconds(20);
constexpr int crash_waits_ms = 1000;

void pause_ms(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace

session_ending::session_ending(event_hub& feed, recording_file& file) : feed_(feed), file_(file) {
    feeder_ = std::thread([this] {
        mark_host_thread();
        while (!stopping_) {
            std::this_thread::sleep_for(feed_look);
            if (stage_ != 1) continue;
            if (crashed_ && on_crash_) on_crash_(text_);
            hand_to_feed();
        }
    });
}

session_ending::~session_ending() {
    set_end_hook(nullptr, nullptr);
    set_hang_handler(nullptr, nullptr);
    stopping_ = true;
    feeder_.join();
}

void session_ending::install(std::function<void()> on_abandon, std::function<void(const char*)> on_crash) {
    on_abandon_ = std::move(on_abandon);
    on_crash_ = std::move(on_crash);
    set_end_hook(&session_ending::on_end, this);
    set_hang_handler(&session_ending::on_hang, this);
}

void session_ending::watch(session* host, const session_recorder* recorder) {
    host_ = host;
    recorder_ = recorder;
}

void session_ending::hand_to_feed() {
    // The keys in the order the feed has always sent them (sorted).
    const json ended = {{"recording", file_.reproducer_path()}, {"step", file_.step_text()}, {"what", text_}};
    feed_.set_ending(dumped(ended));
    stage_ = 2;
}

void session_ending::failed(const char* cause, const char* during) {
    const char* place = current_place();
    std::snprintf(text_, sizeof text_, "%s during %s%s%s", cause, during, place[0] != '\0' ? " at " : "", place);
    const session* host = host_;
    const session_recorder* recorder = recorder_;
    if (host != nullptr && recorder != nullptr)
        file_.write_failure(host->view().now(), recorder->written_until(), text_);
    stage_ = 1;
}

void session_ending::on_end(const run_ending& ending, const void* context) {
    auto* self = static_cast<session_ending*>(const_cast<void*>(context));
    self->crashed_ = true;
    self->failed(ending.cause, ending.during);
    // The page and the requests waiting are told by the feeding thread; then the feed has a moment to write it out.
    for (int waited = 0; self->stage_ != 2 && waited < crash_waits_ms; waited += 10) pause_ms(10);
    pause_ms(200);
}

void session_ending::on_hang(const run_ending& ending, const void* context) {
    auto* self = static_cast<session_ending*>(const_cast<void*>(context));
    self->abandoned_ = true;
    session* host = self->host_;
    if (host != nullptr) host->stop_calls();  // should the hung call return, nothing follows it
    self->failed(ending.cause, ending.during);
    char line[1500];
    std::snprintf(line, sizeof line, "mivo_host: %s\n", self->text_);
    write_plainly(line, static_cast<unsigned>(std::strlen(line)));
    if (self->on_abandon_) self->on_abandon_();
}

void session_ending::hung_at_end(int milliseconds) {
    // The session's thread is in its call: what it wrote before it (the
    // recording's books) is seen here through the watchdog's record of the call.
    timed_call_running();
    char cause[128];
    std::snprintf(cause, sizeof cause, "the module hung (no return within %d ms of the end being asked)", milliseconds);
    run_ending ending;
    ending.hung = true;
    ending.cause = cause;
    ending.during = current_activity();
    on_hang(ending, this);
}

}  // namespace mivo_host_emu
