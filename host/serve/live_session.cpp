// The serve session's thread, its action queue, and what it tells the feed.
#include "serve/live_session.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "formats/scenario_writer.h"
#include "process/exit_codes.h"
#include "world/session.h"
#include "world/trace.h"

namespace mivo_host_emu {
namespace {

using json = nlohmann::json;

// The most crosspoints the state lists, however wide the panel's watches are.
constexpr std::size_t most_crosspoints = 256;

std::string dumped(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

action_result refused(const std::string& reason) {
    action_result result;
    result.ok = false;
    result.error = reason;
    return result;
}

json control_json(const control& each) {
    json c = {{"id", each.id}};
    json values = json::object();
    for (const auto& value : each.values) values[value.first] = value.second;
    c["values"] = values;
    if (each.kind == control_kind::selector) {
        c["kind"] = "selector";
        c["command"] = each.command;
        std::int32_t selected = -1;
        const std::string* chosen = each.value("select");
        if (chosen == nullptr || !parse_int(*chosen, selected) || selected < 1 || selected > each.items) selected = -1;
        c["selected"] = selected;
        json items = json::array();
        for (int i = 1; i <= each.items; ++i)
            items.push_back({{"item", i}, {"caption", each.captions[static_cast<std::size_t>(i - 1)]}});
        c["items"] = items;
    } else if (each.kind == control_kind::button) {
        c["kind"] = "button";
        c["command"] = each.command;
    } else {
        const std::string* text = each.value("text");
        c["kind"] = "label";
        c["text"] = text ? *text : std::string();
    }
    return c;
}

}  // namespace

struct live_session::impl {
    impl(const host_setup& s, live_setup o, event_hub& f)
        : setup(s), options(std::move(o)), feed(f), path_text(export_path_text(s)) {}

    const host_setup& setup;
    live_setup options;
    event_hub& feed;
    const std::string path_text;  // what the export is given

    // The queue between the HTTP server's threads and the session's thread.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    bool ended = false;  // `run` has returned: actions are refused

    // The session's thread only.
    session* host = nullptr;
    int who = 0;  // the panel object of the last start
    scenario_writer writer;
    std::string partial_line;  // trace text not yet ended by a line break
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::string final_recording;

    std::int64_t clock() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    }
    std::int64_t now() { return host->the_world().now(); }

    // ---- the trace, taken line by line from the stream the session writes to

    static ssize_t trace_written(void* cookie, const char* data, size_t size) {
        static_cast<impl*>(cookie)->take_trace(data, size);
        return static_cast<ssize_t>(size);
    }
    bool copies_json() const { return options.trace_copy != nullptr && options.copy_format == trace_format::jsonl; }
    void take_trace(const char* data, std::size_t size) {
        partial_line.append(data, size);
        std::size_t from = 0;
        for (std::size_t end; (end = partial_line.find('\n', from)) != std::string::npos; from = end + 1) {
            const std::string record = partial_line.substr(from, end - from);
            feed.add_trace(record);
            if (copies_json()) std::fprintf(options.trace_copy, "%s\n", record.c_str());
        }
        partial_line.erase(0, from);
        if (copies_json()) std::fflush(options.trace_copy);
    }

    // ---- after each change

    // What the panel sent since the last look goes to the recording as "sent" lines.
    void drain_sent() {
        panel_record* rec = host->record(who);
        if (rec == nullptr) return;
        writer.at(now());
        for (const std::string& text : rec->unread) writer.sent(text);
        rec->unread.clear();
    }

    json state_json() {
        json s = {{"time", now()}, {"panel_object", who}, {"alive", host->alive(who)},
                  {"breaches", host->contract().breaches().size()}};
        json panels = json::array(), crosspoints = json::array(), timers = json::array();
        if (host->alive(who)) {
            const panel_space& space = host->the_world().space(who);
            for (const panel_layout& panel : space.panels) {
                json controls = json::array();
                for (const control& each : panel.controls) controls.push_back(control_json(each));
                panels.push_back({{"id", panel.id}, {"title", panel.title}, {"controls", controls}});
            }
            each_crosspoint([&](const router_setup& router, std::int32_t destination, std::int32_t source) {
                crosspoints.push_back({{"device", router.device}, {"destination", destination}, {"source", source},
                                       {"label", status_text(router, destination)}});
            });
            for (const timer_entry& t : space.timers)
                timers.push_back({{"id", t.id}, {"interval", t.interval}, {"due", t.due}});
        }
        s["panels"] = panels;
        s["crosspoints"] = crosspoints;
        s["timers"] = timers;
        return s;
    }

    // Calls `visit` for each crosspoint the live panel object watches, up to `most_crosspoints`.
    template <typename Visit>
    void each_crosspoint(Visit visit) {
        std::size_t listed = 0;
        for (const watch_range& range : host->the_world().space(who).watches) {
            const router_setup* router = host->the_world().find_router(range.device);
            if (router == nullptr) continue;
            const auto destinations = static_cast<std::int32_t>(router->routed.size());
            for (std::int32_t d = std::max(range.first, 1); d <= std::min(range.last, destinations); ++d) {
                if (++listed > most_crosspoints) return;
                visit(*router, d, router->routed[static_cast<std::size_t>(d - 1)]);
            }
        }
    }

    void publish() { feed.set_state(dumped(state_json())); }

    // The recording so far, closed with what the world holds now.
    std::string recording() {
        scenario_writer closing = writer;
        closing.at(now());
        if (who != 0) closing.controls(host->the_world().space(who).panels);
        if (host->alive(who)) {
            each_crosspoint([&](const router_setup& router, std::int32_t destination, std::int32_t source) {
                closing.routed(router.device, source, destination);
            });
            for (const timer_entry& t : host->the_world().space(who).timers) closing.timer(t.id, true);
        }
        return closing.text();
    }

    // ---- the panel object's life

    void start_panel() {
        writer.at(now());
        writer.start(path_text);
        who = host->create(path_text);
        drain_sent();
        if (!host->alive(who)) writer.comment("the export returned no panel");
    }

    void end_panel() {
        writer.at(now());
        writer.unload();
        host->destroy(who);
        drain_sent();
    }

    // ---- actions

    action_result perform(const action& a) {
        switch (a.kind) {
        case action_kind::state: return answered(dumped(state_json()));
        case action_kind::recording: return answered(recording());
        case action_kind::route: return route(a);
        case action_kind::start:
            if (host->alive(who)) return refused("a panel is alive; end it first");
            start_panel();
            return answered("{}");
        default: break;
        }
        if (!host->alive(who)) return refused("no panel is alive");
        switch (a.kind) {
        case action_kind::pick: return pick(a);
        case action_kind::press: return press(a);
        case action_kind::status: return status(a);
        case action_kind::request: return request(a);
        default: end_panel(); return answered("{}");
        }
    }

    static action_result answered(const std::string& body) {
        action_result result;
        result.body = body;
        return result;
    }

    action_result pick(const action& a) {
        writer.at(now());
        std::string error;
        if (!host->pick(who, a.panel, a.control, a.item, error)) return refused(error);
        writer.pick(a.panel, a.control, a.item);
        return answered("{}");
    }

    action_result press(const action& a) {
        panel_layout* panel = host->the_world().space(who).find_panel(a.panel);
        const control* button = panel ? panel->find(a.control) : nullptr;
        if (button == nullptr) return refused("no control '" + a.control + "' on a loaded panel '" + a.panel + "'");
        if (!a.has_command && button->kind != control_kind::button)
            return refused("'" + a.control + "' is not a push button; give the command to send");
        const std::string command = a.has_command ? a.command : button->command;
        if (!scenario_writer::writable_word(command)) return unrecordable();
        writer.at(now());
        writer.press(a.panel, a.control, command);
        host->button(who, a.panel, a.control, command);
        return answered("{}");
    }

    action_result status(const action& a) {
        if (!scenario_writer::writable_word(a.text)) return unrecordable();
        writer.at(now());
        writer.status(a.device, a.index, a.text);
        host->router_status(who, a.device, a.index, a.text);
        return answered("{}");
    }

    action_result route(const action& a) {
        writer.at(now());
        std::string error;
        if (!host->route(a.device, a.source, a.destination, error)) return refused(error);
        writer.route(a.device, a.source, a.destination);
        return answered("{}");
    }

    action_result request(const action& a) {
        if (a.has_text && !scenario_writer::writable_word(a.text)) return unrecordable();
        writer.at(now());
        writer.request(a.has_text ? &a.text : nullptr);
        const request_answer answer = host->request(who, a.has_text ? a.text.c_str() : nullptr);
        drain_sent();
        writer.answer(answer.present ? &answer.text : nullptr);
        return answered(dumped({{"answer", answer.present ? json(answer.text) : json(nullptr)}}));
    }

    static action_result unrecordable() {
        return refused("the text holds a line break or both kinds of quote, which a recording cannot hold");
    }

    // ---- the loop

    // Waits for an action, for `stop`, or for the next tick to fall due; takes the action, if any.
    bool wait_for_work(std::function<void()>& job) {
        std::int64_t due = 0;
        const bool ticking = host->the_world().earliest_tick(due);
        std::unique_lock<std::mutex> lock(mutex);
        const auto ready = [this] { return stopping || !jobs.empty(); };
        if (ticking) {
            wake.wait_until(lock, started + std::chrono::milliseconds(due), ready);
        } else {
            wake.wait(lock, ready);
        }
        if (!jobs.empty()) {
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        return !stopping;
    }

    int run() {
        cookie_io_functions_t io{};
        io.write = &impl::trace_written;
        std::FILE* trace_stream = fopencookie(this, "w", io);
        int code = 0;
        {
            trace out(trace_format::jsonl, trace_stream);
            std::unique_ptr<trace_sink> readable_copy;
            if (options.trace_copy != nullptr && options.copy_format == trace_format::readable) {
                readable_copy = stream_sink(trace_format::readable, options.trace_copy);
                out.add_sink(*readable_copy);
            }
            session live(setup.module, setup.world, setup.layout_dir, out, stderr);
            host = &live;
            writer.comment(options.recorded_with);
            start_panel();
            publish();
            for (bool going = true; going;) {
                std::function<void()> job;
                going = wait_for_work(job);
                host->advance_to(clock());
                drain_sent();
                if (job) job();
                publish();
            }
            if (host->alive(who)) end_panel();
            final_recording = recording();
            publish();
            code = live.contract().breaches().empty() && live.input_errors() == 0 ? exit_ok : exit_breach;
            host = nullptr;
        }
        if (trace_stream != nullptr) std::fclose(trace_stream);
        refuse_the_rest();
        return code;
    }

    void refuse_the_rest() {
        std::deque<std::function<void()>> left;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
            left.swap(jobs);
        }
        for (auto& job : left) job();  // each finds `host` null and is refused
    }

    action_result post(const action& a) {
        auto promise = std::make_shared<std::promise<action_result>>();
        std::future<action_result> result = promise->get_future();
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (ended) return refused("the server is shutting down");
            jobs.push_back([this, a, promise] {
                if (host == nullptr) return promise->set_value(refused("the server is shutting down"));
                action_result done = perform(a);
                drain_sent();
                promise->set_value(std::move(done));
            });
        }
        wake.notify_one();
        return result.get();
    }
};

live_session::live_session(const host_setup& setup, live_setup options, event_hub& feed)
    : impl_(std::make_unique<impl>(setup, std::move(options), feed)) {}

live_session::~live_session() = default;

int live_session::run() { return impl_->run(); }

action_result live_session::perform(const action& what) { return impl_->post(what); }

void live_session::stop() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_one();
}

std::string live_session::final_recording() const { return impl_->final_recording; }

}  // namespace mivo_host_emu
