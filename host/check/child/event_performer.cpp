// Performs a case's events, each told to its parent as a step first.
#include "check/child/event_performer.h"

#include "check/child/case_result.h"
#include "formats/scenario_writer.h"

namespace mivo_host_emu {

bool event_performer::perform(panel_id who, const panel_event& event) {
    if (!event_runs(host_.view(), who, event)) return false;
    if (event_has_line(event)) tell(who, event);
    else if (event.kind != event_kind::wait) return false;  // a scenario could not hold it
    answer_ = perform_event(host_, who, event);
    return true;
}

int event_performer::start() {
    const panel_id who = host_.panel_count() + 1;
    if (who > made_before_ + 1 && telling_) tell_step(who, std::string("start"));
    told_who_ = who;
    return host_.create("");
}

void event_performer::unload(panel_id who) {
    if (!host_.alive(who)) return;
    tell(who, "unload");
    host_.destroy(who);
}

void event_performer::tell(panel_id who, const panel_event& event) {
    if (!telling_) return;
    tell_use(who);
    tell_step(who, event);
}

void event_performer::tell(panel_id who, const std::string& line) {
    if (!telling_) return;
    tell_use(who);
    tell_step(who, line);
}

void event_performer::tell_use(panel_id who) {
    if (who == told_who_) return;
    scenario_writer w;
    w.use(who - made_before_);
    std::string use = w.text();
    use.pop_back();
    tell_step(who, use);
    told_who_ = who;
}

namespace {

// The record and the line of a step, an event's or a line's.
std::size_t record_size(const panel_event& event) { return event_record_size(event); }
std::size_t record_size(const std::string& line) { return line_record_size(line); }
void put_record(const panel_event& event, char* at) { put_event_record(event, at); }
void put_record(const std::string& line, char* at) { put_line_record(line, at); }
std::string line_of(const panel_event& event) { return event_line(event); }
const std::string& line_of(const std::string& line) { return line; }

}  // namespace

template <typename Step>
void event_performer::tell_step(panel_id who, const Step& step) {
    // The line is written only where it is read: without a told log, and in a trace.
    const std::size_t size = record_size(step);
    if (char* room = step_record_room(size)) {
        put_record(step, room);
        step_record_told(size);
    } else {
        tell_parent("step", line_of(step));
    }
    ++told_steps_;
    if (host_.tracer().listening())
        host_.tracer().emit(who, step_event{"step " + std::to_string(told_steps_) + ":", line_of(step)});
}

}  // namespace mivo_host_emu
