// Performing serve's actions.
#include "serve/live_actions.h"

#include "formats/json.h"
#include "formats/scenario_writer.h"
#include "serve/state_json.h"

namespace mivo_host_emu {
namespace {

// Turns one action into a call on the session and an entry in the recording. `perform` refuses an
// action that needs a live panel when there is none, then `std::visit` picks the overload for the
// action's type. Press, status and request check first, then write the step, mark it in the file
// and make the call, so that a refused check leaves no step behind. `who_` ties the panel actions
// together: `start_panel` sets it, and they act on the panel it names.
const action_result done = answered("{}");

action_result unrecordable() {
    return refused("the text holds a line break or both kinds of quote, which a recording cannot hold");
}

// Whether an action needs a live panel before it is performed.
bool needs_live_panel(const action& what) {
    // An action type added later needs a live panel unless it is named here. Reload is exempt
    // because it ends a panel only if there is one.
    return !std::holds_alternative<state_query>(what) && !std::holds_alternative<recording_query>(what) &&
           !std::holds_alternative<route_action>(what) && !std::holds_alternative<start_action>(what) &&
           !std::holds_alternative<reload_action>(what);
}

}  // namespace

live_actions::live_actions(session& host, const std::string& path_text, const std::string& recorded_with,
                           recording_file& file, module_build& build)
    : host_(host),
      path_text_(path_text),
      file_(file),
      build_(build),
      recording_(host, session_recorder::stamp::when_flushed) {
    // The recorder keeps a lambda holding `this`, so this object must not move while lines can be
    // written. The stream is set first so that the comment reaches the file too.
    recording_.stream([this](const std::string& line) { file_.line(line); });
    recording_.comment(recorded_with);
}

action_result live_actions::perform(const action& what) {
    // `who_` keeps its number after an end, so the session is asked whether that panel still
    // lives.
    if (needs_live_panel(what) && !alive()) return refused("no panel is alive");
    return std::visit(*this, what);
}

std::string_view live_actions::state() {
    return state_.text(host_.view(), who_, build_.description(), build_.reloads());
}

void live_actions::start_panel() {
    // Recorded before `create`, so that the step stands ahead of what the panel sends while it is
    // made; the flush brings those sends in after it.
    recording_.start(path_text_);
    file_.mark_step();
    who_ = host_.create(path_text_);
    recording_.flush();
    if (!alive()) recording_.comment("the export returned no panel");
}

void live_actions::end_panel() {
    recording_.step().unload();
    file_.mark_step();
    host_.destroy(who_);
    recording_.flush();
}

action_result live_actions::operator()(const pick_action& a) {
    std::string error;
    // Whether the pick can be done is decided inside `host_.pick`, so the writing is handed over.
    // It refers to `a` and must not be kept past the call.
    const auto record = [&] {
        recording_.step().pick(a.panel, a.control, a.item);
        file_.mark_step();
    };
    if (!host_.pick(who_, a.panel, a.control, a.item, error, record)) return refused(error);
    return done;
}

action_result live_actions::operator()(const press_action& a) {
    const panel_layout* panel = host_.view().find_panel(who_, a.panel);
    const control* button = panel ? panel->find(a.control) : nullptr;
    if (button == nullptr) return refused("no control '" + a.control + "' on a loaded panel '" + a.panel + "'");
    if (!a.command && button->kind != control_kind::button)
        return refused("'" + a.control + "' is not a push button; give the command to send");
    const std::string command = a.command ? *a.command : button->command;
    // Tested after the choice, so that the button's own command is held to the same rule as a
    // given one.
    if (!scenario_writer::writable_word(command)) return unrecordable();
    recording_.step().press(a.panel, a.control, command);
    file_.mark_step();
    host_.button(who_, a.panel, a.control, command);
    return done;
}

action_result live_actions::operator()(const status_action& a) {
    if (!scenario_writer::writable_word(a.text)) return unrecordable();
    recording_.step().status(a.device, a.index, a.text);
    file_.mark_step();
    host_.router_status(who_, a.device, a.index, a.text);
    return done;
}

action_result live_actions::operator()(const route_action& a) {
    std::string error;
    const auto record = [&] {
        recording_.step().route(a.device, a.source, a.destination);
        file_.mark_step();
    };
    if (!host_.route(a.device, a.source, a.destination, error, record)) return refused(error);
    return done;
}

action_result live_actions::operator()(const request_action& a) {
    if (a.text && !scenario_writer::writable_word(*a.text)) return unrecordable();
    recording_.step().request(a.text ? &*a.text : nullptr);
    file_.mark_step();
    const request_answer answer = host_.request(who_, a.text ? a.text->c_str() : nullptr);
    // Flushed before the answer is written, so that what the panel sent while answering stands
    // ahead of it.
    recording_.flush();
    recording_.step().answer(answer.present ? &answer.text : nullptr);
    const json body = {{"answer", answer.present ? json(answer.text) : json(nullptr)}};
    return answered(dumped(body));
}

action_result live_actions::operator()(const end_action&) {
    end_panel();
    return done;
}

action_result live_actions::operator()(const start_action&) {
    if (alive()) return refused("a panel is alive; end it first");
    start_panel();
    return done;
}

action_result live_actions::operator()(const reload_action&) {
    // The panel goes first: a successful reload unloads the library that holds its destructor.
    if (alive()) end_panel();
    std::string error;
    const bool loaded = build_.reload(error);
    recording_.comment(loaded ? "the module was loaded again: " + build_.description()
                              : "the module could not be loaded again; the last build goes on");
    // Runs after a failed load too, on the old build, which `load` left in place; the caller still
    // gets the error.
    start_panel();
    return loaded ? done : refused(error);
}

// Copied, because the view is good only until the next look.
action_result live_actions::operator()(const state_query&) { return answered(std::string(state())); }

action_result live_actions::operator()(const recording_query&) {
    action_result result = answered(closing());
    result.recorded_size = file_.size();
    return result;
}

}  // namespace mivo_host_emu
