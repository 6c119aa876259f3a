// The actions of serve performed on its session, on the session's thread:
// each checked against what the session holds (a live panel, a push button,
// a text the recording can hold), performed, and written to the recording.
// It owns which panel object is serve's (the one of the last start) and the
// recording; it knows nothing of HTTP or threads.
#ifndef MIVO_HOST_LIVE_ACTIONS_H
#define MIVO_HOST_LIVE_ACTIONS_H

#include <string>
#include <string_view>

#include "serve/actions.h"
#include "serve/module_build.h"
#include "serve/recording_file.h"
#include "serve/state_json.h"
#include "world/session.h"
#include "world/session_recorder.h"
#include "world/panel_id.h"

namespace mivo_host_emu {

class live_actions {
public:
    // Listens on `host`'s trace for the recording, whose first line is the
    // comment `recorded_with`; each line of it goes to `file` as it is written.
    live_actions(session& host, const std::string& path_text, const std::string& recorded_with, recording_file& file,
                 module_build& build);

    action_result perform(const action& what);
    // Makes a panel object (the first, or after an end), recorded as "start".
    void start_panel();
    // Ends the panel object through its destructor, recorded as "unload".
    void end_panel();
    // The recording's last lines, after the last end: the controls' values.
    void close_recording() { recording_.controls(who_); }
    // What the panel sent since the last look goes to the recording.
    void take_sent() { recording_.flush(); }

    panel_id who() const { return who_; }
    bool alive() const { return host_.view().alive(who_); }
    // The state document, valid until the next look.
    std::string_view state();
    // What closes the recording now: what the world holds (the file has the rest).
    std::string closing() const { return recording_.closing_text(who_); }
    const session_recorder& recorder() const { return recording_; }

    // One per action type.
    action_result operator()(const pick_action& a);
    action_result operator()(const press_action& a);
    action_result operator()(const status_action& a);
    action_result operator()(const route_action& a);
    action_result operator()(const request_action& a);
    action_result operator()(const end_action&);
    action_result operator()(const start_action&);
    action_result operator()(const reload_action&);
    action_result operator()(const state_query&);
    action_result operator()(const recording_query&);

private:
    session& host_;
    const std::string path_text_;  // what the export is given
    recording_file& file_;
    module_build& build_;
    session_recorder recording_;
    state_document state_;
    panel_id who_ = 0;  // the panel object of the last start
};

}  // namespace mivo_host_emu

#endif
