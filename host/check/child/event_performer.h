// The one place a drawn event becomes a step of a case: performed on the
// session and, when telling, told to the case's parent before it is
// performed (check/child/case_result.h), so that a crash still leaves it.
#ifndef MIVO_HOST_EVENT_PERFORMER_H
#define MIVO_HOST_EVENT_PERFORMER_H

#include <string>

#include "check/drivers/panel_world.h"
#include "world/panel_id.h"
#include "world/session.h"

namespace mivo_host_emu {

// Performs events on one session for a case, each told to the case's parent
// as a step record before it is performed (so that a crash still leaves
// it), when telling: the one place a drawn event becomes a step. An event
// play would not run is not performed (nor told). Panel objects are made in
// order, so that the Nth made from the performer's making on is the
// scenario's Nth `start` (one made before it, by steps no scenario holds,
// is none); a step for another panel object than the last told is told
// after a `use N`.
class event_performer {
public:
    event_performer(session& host, bool telling)
        : host_(host), telling_(telling), made_before_(host.panel_count()), told_who_(made_before_ + 1) {}

    // Performs `event` on panel object `who`; false when play would not run it.
    bool perform(panel_id who, const panel_event& event);
    // Makes a panel object, told as a `start` but for the first (a
    // reproducer begins with one); returns its number.
    int start();
    // Ends panel object `who`, told as an `unload`.
    void unload(panel_id who);
    // The answer of the last request performed (none when it was no request).
    const request_answer& last_answer() const { return answer_; }

private:
    // Tells the step of `event` (or the line step `line`) for panel object
    // `who`, after a `use N` when the steps told so far drive another.
    void tell(panel_id who, const panel_event& event);
    void tell(panel_id who, const std::string& line);
    void tell_use(panel_id who);
    // Tells the parent one step: its record into the told log, or where
    // there is none its line; and writes it in the trace as "step N:", N
    // counted as the parent counts the steps (the CRASHED line's number).
    template <typename Step>
    void tell_step(panel_id who, const Step& step);

    session& host_;
    bool telling_;
    int made_before_;  // panel objects made before this performer: none of the scenario's
    int told_who_;     // the panel object the steps told so far drive
    int told_steps_ = 0;
    request_answer answer_;
};

}  // namespace mivo_host_emu

#endif
