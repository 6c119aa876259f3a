// Recording a session as a scenario.
#include "world/session_recorder.h"

#include "formats/text_file.h"
#include "mivo_codes.h"

namespace mivo_host_emu {

// Turns the command texts a panel sends into "sent" lines of a scenario. While the session runs,
// take only queues each text with its time; flush then moves the queue into the writer, after the
// step that step or start put there. Both endings are written by write_closing into a separate
// writer, so a front end can ask for one in mid-session and go on recording.
session_recorder::session_recorder(session& host, stamp texts) : host_(host), stamp_(texts) {
    host_.tracer().add_sink(*this);
}

session_recorder::~session_recorder() { host_.tracer().remove_sink(*this); }

void session_recorder::take(const trace_event& event) {
    const auto* sent = std::get_if<send_event>(&event.body);
    // Passes over other events, other codes and null command texts. The text is rewritten and
    // copied at once, so a later start with another path leaves the queued texts as they are.
    if (sent == nullptr || sent->code != MIVO_COMMAND || sent->text == nullptr) return;
    held_.emplace_back(event.time, portable(sent->text));
}

void session_recorder::start(const std::string& path_text) {
    path_text_ = path_text;
    step().start(std::string());
}

std::string session_recorder::portable(const std::string& text) const {
    if (path_text_.empty()) return text;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(path_text_); at != std::string::npos; at = text.find(path_text_, at + 1)) {
        const std::size_t after = at + path_text_.size();
        const bool opens_field = at > 0 && (text[at - 1] == '\'' || text[at - 1] == '"');
        const bool then_separator = after < text.size() && (text[after] == '/' || text[after] == '\\');
        // With the path C:/a, the text 'C:/a/b.x' matches at 1 and has its separator at 5, so from
        // becomes 6 and the result is 'b.x'. The search resumes one character on, so matches can
        // overlap; at < from drops one inside a part already cut, where at - from would wrap
        // round.
        if (!opens_field || !then_separator || at < from) continue;
        out.append(text, from, at - from);
        from = after + 1;
    }
    out.append(text, from, std::string::npos);
    return out;
}

scenario_writer& session_recorder::step() {
    writer_.at(host_.view().now());
    return writer_;
}

void session_recorder::write_held(scenario_writer& into) const {
    if (stamp_ == stamp::when_flushed) into.at(host_.view().now());
    for (const auto& each : held_) {
        into.at(each.first);
        into.sent(each.second);
    }
}

void session_recorder::flush() {
    write_held(writer_);
    held_.clear();
}

void session_recorder::controls(panel_id who) {
    flush();
    step().controls(host_.view().panels(who));
}

void session_recorder::write_closing(scenario_writer& into, panel_id who) const {
    write_held(into);
    const session_view world = host_.view();
    into.at(world.now());
    into.controls(world.panels(who));
    if (world.alive(who)) {
        for (const crosspoint& each : world.watched_crosspoints(who))
            into.routed(each.router->device, each.source, each.destination);
        for (const timer_entry& t : world.timers(who)) into.timer(t.id, true);
    }
}

std::string session_recorder::closed_text(panel_id who) const {
    scenario_writer closing = writer_;
    // Detaches the copy from a line output, so that the closing lines stay in its own text instead
    // of going out with the live recording.
    closing.set_output(nullptr);
    write_closing(closing, who);
    return closing.text();
}

std::string session_recorder::closing_text(panel_id who) const {
    scenario_writer closing = writer_.continued();
    write_closing(closing, who);
    return closing.text();
}

bool session_recorder::save(const std::string& path) const { return write_whole_file(path, writer_.text()); }

}  // namespace mivo_host_emu
