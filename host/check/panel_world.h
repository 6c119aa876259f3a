// The battery's drivers: random events drawn from what the panel itself set
// up, never from a fixed world. Presses go to the loaded layout's controls
// (mostly with their own command texts), picks to its selectors' items,
// router statuses to the devices and index ranges it watched or polled,
// routes to the world's routers (mostly to the watched destinations),
// command requests with names from the dictionary (the layout's commands,
// the words given, the module's literals, the samples), timer ticks for the timers it started.
//
// An event is a value: drawn first, then asked whether play would run it
// (a reproducer must replay), told as a scenario line, then performed. A
// driver draws every choice from a choice source (check/choices.h): a
// seeded generator it owns, or a source it is given (an exploration run's
// tape), one event at a time; it changes nothing itself.
#ifndef MIVO_HOST_PANEL_WORLD_H
#define MIVO_HOST_PANEL_WORLD_H

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "check/choices.h"
#include "check/command_dictionary.h"
#include "world/session.h"

namespace mivo_host_emu {

enum class event_kind { none, pick, press, status, route, wait, request, value, record, tick };

// One event for a panel object, with the arguments of its scenario step:
//   pick     panel, control, number (the item)
//   press    panel, control, text (the command)
//   status   device, number (the index), text
//   route    device, source, number (the destination)
//   wait     number (milliseconds)
//   request  text, or null_text
//   value    number
//   record   text
//   tick     number (the timer id)
// `none` is an event that was drawn but has nothing to act on.
struct panel_event {
    event_kind kind = event_kind::none;
    std::string panel;
    std::string control;
    std::string text;
    bool null_text = false;
    std::int32_t device = 0;
    std::int32_t source = 0;
    std::int32_t number = 0;
};

// The event's scenario line, without its line end ("" for none, and for an
// event whose words a scenario cannot hold).
std::string event_line(const panel_event& event);
// The event of a scenario's step (play/player.h performs the same): false
// for a step that is no event into one panel object (an expectation, a
// `start`, `use` or `unload`).
struct scenario_step;
bool event_of_step(const scenario_step& step, panel_event& event);
// Whether play would run the event on panel object `who` as the session is
// now (the rule of play/player.h, and a pick's selector and item, a route's
// crosspoint); `none` never runs.
bool event_runs(const session_view& view, int who, const panel_event& event);
// Performs the event on panel object `who` (the host's loop runs after it);
// for a request, returns its answer.
request_answer perform_event(session& host, int who, const panel_event& event);

class panel_world {
public:
    panel_world(const command_dictionary& words, unsigned seed)
        : words_(words), own_(new seeded_choices(seed)), choices_(*own_) {}
    panel_world(const command_dictionary& words, choice_source& choices) : words_(words), choices_(choices) {}

    // A random event of any kind for panel object `who`, drawn from what it
    // set up; the same draws whatever play would run of it.
    panel_event random_event(const session_view& view, int who);

    // Events of one kind (the systematic cases use them too).
    panel_event pick(const session_view& view, int who);
    panel_event press(const session_view& view, int who);
    std::string named_value(const control& target, const std::string& name);
    panel_event status(const session_view& view, int who);
    panel_event route(const session_view& view, int who);
    panel_event request(const session_view& view, int who);
    panel_event tick(const session_view& view, int who);
    panel_event wait();
    panel_event value();
    panel_event record();

    // A command name from the dictionary for the panel's layout.
    std::string some_name(const session_view& view, int who);
    // A status or record text of any kind: empty, long, quoted, a sample, a
    // dictionary word, one of `labels` when given.
    std::string some_text(const std::vector<std::string>* labels = nullptr);

    int below(int limit) { return limit <= 1 ? 0 : choices_.below(limit); }
    const command_dictionary& words() const { return words_; }

private:
    template <typename List>
    const typename List::value_type& one_of(const List& list) {
        return list[static_cast<std::size_t>(below(static_cast<int>(list.size())))];
    }
    // One of `list`, the earlier ones more often (about as 1 / position):
    // a module's own literals come before those of the runtime linked in.
    const std::string& one_of_front(const std::vector<std::string>& list) {
        return list[static_cast<std::size_t>(below(1 + below(static_cast<int>(list.size()))))];
    }

    const command_dictionary& words_;
    std::unique_ptr<choice_source> own_;  // the seeded generator, when no source was given
    choice_source& choices_;
};

// Performs events on one session for a case, each told to the case's parent
// as a scenario line before it is performed (so that a crash still leaves
// it), when telling: the one place a drawn event becomes a step. An event
// play would not run is not performed (nor told). Panel objects are made in
// order, so that panel object N is the scenario's Nth `start`; a step for
// another panel object than the last told is told after a `use N`.
class event_performer {
public:
    event_performer(session& host, bool telling) : host_(host), telling_(telling) {}

    // Performs `event` on panel object `who`; false when play would not run it.
    bool perform(int who, const panel_event& event);
    // Makes a panel object, told as a `start` but for the first (a
    // reproducer begins with one); returns its number.
    int start();
    // Ends panel object `who`, told as an `unload`.
    void unload(int who);
    // The answer of the last request performed (none when it was no request).
    const request_answer& last_answer() const { return answer_; }

private:
    void tell(int who, const std::string& line);
    // Tells the parent one step and writes it in the trace as "step N:",
    // N counted as the parent counts the steps (the CRASHED line's number).
    void tell_step(int who, const std::string& line);

    session& host_;
    bool telling_;
    int told_who_ = 1;  // the panel object the steps told so far drive
    int told_steps_ = 0;
    request_answer answer_;
};

// A text of `length` letters.
std::string long_text(std::size_t length);

}  // namespace mivo_host_emu

#endif
