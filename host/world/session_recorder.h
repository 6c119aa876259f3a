// The one recorder of a live session as a scenario that `play` passes,
// written through the one scenario writer (formats/scenario_writer): the
// steps a front end performed, each at the world's time; the command texts
// the panel sent, as "sent" lines after the step that caused them; and at the
// end what the world holds. It is a trace sink of its session's trace: it
// holds each text sent until the front end flushes, so the texts follow the
// step that caused them. It performs nothing: the front end performs each
// step on the session and then writes it here.
#ifndef MIVO_HOST_SESSION_RECORDER_H
#define MIVO_HOST_SESSION_RECORDER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "formats/scenario_writer.h"
#include "world/session.h"
#include "world/trace.h"
#include "world/panel_id.h"

namespace mivo_host_emu {

class session_recorder : public trace_sink {
public:
    // When a held text is written: at the time it was sent (a "wait" before
    // each text a tick caused), or at the world's time when it is flushed.
    enum class stamp { when_sent, when_flushed };

    // Listens on `host`'s trace until it is destroyed.
    session_recorder(session& host, stamp texts);
    ~session_recorder() override;
    session_recorder(const session_recorder&) = delete;
    session_recorder& operator=(const session_recorder&) = delete;

    void take(const trace_event& event) override;

    void comment(const std::string& text) { writer_.comment(text); }
    // Each line goes to `output` as it is written instead of being kept (see
    // scenario_writer::set_output); text() is then empty.
    void stream(scenario_writer::line_output output) { writer_.set_output(std::move(output)); }
    // The "start" of a panel object whose export is given `path_text`. It is
    // written bare, and from now on `path_text` and the separator after it
    // are left out of the texts sent where a quoted field begins with them,
    // so that the layout paths are relative to the layout directory and the
    // scenario plays from any folder (a bare "start" gives the export no
    // path, and the panel names its layouts relative to it).
    void start(const std::string& path_text);
    // The writer at the world's time, for the step just performed (or about to be).
    scenario_writer& step();
    // Writes the texts held: they came before the next step, or from the step just written.
    void flush();
    // A "control" line for every value of panel object `who`'s controls, after the texts held.
    void controls(panel_id who);

    // The scenario so far.
    std::string text() const { return writer_.text(); }
    // The scenario so far closed with what the world holds now: the texts
    // held, the controls of panel object `who` and, while it is alive, its
    // watched crosspoints ("routed") and running timers.
    std::string closed_text(panel_id who) const;
    // What closed_text adds to the scenario so far, alone (for a streamed one).
    std::string closing_text(panel_id who) const;
    // Writes the scenario so far to `path`; false when it cannot.
    bool save(const std::string& path) const;
    // The session time the waits written so far reach.
    std::int64_t written_until() const { return writer_.written_until(); }

private:
    void write_held(scenario_writer& into) const;
    void write_closing(scenario_writer& into, panel_id who) const;
    // `text` with the export's path left out where a quoted field begins with it.
    std::string portable(const std::string& text) const;

    session& host_;
    const stamp stamp_;
    scenario_writer writer_;
    std::string path_text_;  // the export's path of the last start; empty: texts are kept as sent
    std::vector<std::pair<std::int64_t, std::string>> held_;  // texts sent, not yet written, with their time
};

}  // namespace mivo_host_emu

#endif
