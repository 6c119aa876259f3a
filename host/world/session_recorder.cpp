// Recording a session as a scenario.
#include "world/session_recorder.h"

#include "formats/text_file.h"
#include "mivo_codes.h"

namespace mivo_host_emu {

session_recorder::session_recorder(session& host, stamp texts) : host_(host), stamp_(texts) {
    // The trace now refers to this object by address, so the destructor has to take it out again,
    // and the session must outlive the recorder.
    host_.tracer().add_sink(*this);
}

session_recorder::~session_recorder() { host_.tracer().remove_sink(*this); }

void session_recorder::take(const trace_event& event) {
    const auto* sent = std::get_if<send_event>(&event.body);
    // Other codes are not commands and a null text cannot become a std::string, so neither is
    // held. The text is copied into held_ because the event is only lent for this call.
    if (sent == nullptr || sent->code != MIVO_COMMAND || sent->text == nullptr) return;
    held_.emplace_back(event.time, sent->text);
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

void session_recorder::controls(int who) {
    // Held texts came from earlier steps, so they go out before the control lines.
    flush();
    step().controls(host_.view().panels(who));
}

std::string session_recorder::closed_text(int who) const {
    // The closing lines go into a copy, and held_ stays as it is, so recording can go on and this
    // can be called again.
    scenario_writer closing = writer_;
    write_held(closing);
    const session_view world = host_.view();
    closing.at(world.now());
    closing.controls(world.panels(who));
    if (world.alive(who)) {
        for (const crosspoint& each : world.watched_crosspoints(who))
            closing.routed(each.router->device, each.source, each.destination);
        for (const timer_entry& t : world.timers(who)) closing.timer(t.id, true);
    }
    return closing.text();
}

// Texts still in held_ are not in the file; call flush() first to have them saved.
bool session_recorder::save(const std::string& path) const { return write_whole_file(path, writer_.text()); }

}  // namespace mivo_host_emu
