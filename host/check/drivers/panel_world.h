// The battery's drivers: random events drawn from what the panel itself set
// up, never from a fixed world. Presses go to the loaded layout's controls
// (mostly with their own command texts), picks to its selectors' items,
// router statuses to the destinations of the world's routers it watched or
// polled (and a few of their neighbours), routes to the world's routers
// (mostly to the watched destinations), command requests with names from
// the dictionary (the layout's commands, the words given, the module's
// literals, the samples), and waits, some as long as one of its running
// timers' interval: only the host's clock fires timers. So a driver sends
// only what a real host could, unless it is told to send also what a real
// host would not (out_of_contract): ticks with no time passed, to timers
// running or stopped or never started, texts past any real length, null
// requests.
//
// An event is a value: drawn first, then asked whether play would run it
// (a reproducer must replay), told as a scenario line, then performed. A
// driver draws every choice from a choice source (check/drivers/choices.h): a
// seeded generator it owns, or a source it is given (an exploration run's
// tape), one event at a time; it changes nothing itself.
#ifndef MIVO_HOST_PANEL_WORLD_H
#define MIVO_HOST_PANEL_WORLD_H

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "check/drivers/choices.h"
#include "check/drivers/command_dictionary.h"
#include "world/session.h"
#include "world/panel_id.h"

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
// `none` is an event that was drawn but has nothing to act on. A `tick` is
// out of contract (a tick the host's clock did not give); the drivers draw
// one only when told to.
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
// Whether the event has a scenario line (event_line is not empty), found
// without writing it.
bool event_has_line(const panel_event& event);

// A step as a record of bytes: what a case tells its parent before each step
// (check/child/case_result.h), so that no line is written for it unless it is read.
// The record of `event` is event_record_size(event) bytes, put at `at`.
std::size_t event_record_size(const panel_event& event);
void put_event_record(const panel_event& event, char* at);
// A step that is a line already ("start", "use 2", "unload"): 1 + its size.
std::size_t line_record_size(const std::string& line);
void put_line_record(const std::string& line, char* at);
// The scenario line of a record put by either.
std::string record_line(std::string_view record);

// The event of a scenario's step (play/player.h performs the same): false
// for a step that is no event into one panel object (an expectation, a
// `start`, `use` or `unload`).
struct scenario_step;
bool event_of_step(const scenario_step& step, panel_event& event);
// Whether play would run the event on panel object `who` as the session is
// now (the rule of play/player.h, and a pick's selector and item, a route's
// crosspoint); `none` never runs.
bool event_runs(const session_view& view, panel_id who, const panel_event& event);
// Performs the event on panel object `who` (the host's loop runs after it);
// for a request, returns its answer.
request_answer perform_event(session& host, panel_id who, const panel_event& event);

// The longest text a real host sends in an event (a status, a request, a
// record); a longer one is out of contract.
constexpr std::size_t longest_real_text = 1000;

class panel_world {
public:
    panel_world(const command_dictionary& words, unsigned seed)
        : words_(words), own_(new seeded_choices(seed)), choices_(*own_) {}
    panel_world(const command_dictionary& words, choice_source& choices) : words_(words), choices_(choices) {}

    // From now on draws also what a real host would not send: a timer tick
    // is a `tick` (stray_tick), some texts are past any real length, some
    // requests null.
    void send_out_of_contract() { out_of_contract_ = true; }

    // A random event of any kind for panel object `who`, drawn from what it
    // set up; the same draws whatever play would run of it.
    panel_event random_event(const session_view& view, panel_id who);

    // Events of one kind (the systematic cases use them too).
    panel_event pick(const session_view& view, panel_id who);
    panel_event press(const session_view& view, panel_id who);
    std::string named_value(const control& target, const std::string& name);
    panel_event status(const session_view& view, panel_id who);
    panel_event route(const session_view& view, panel_id who);
    panel_event request(const session_view& view, panel_id who);
    // Time for a timer to tick: a timer_wait, or a wait when no timer runs
    // (out of contract: a stray_tick).
    panel_event tick(const session_view& view, panel_id who);
    // A wait of the interval of one of the panel's running timers, in which
    // the host's clock fires that timer once; none when none runs (or each
    // would fire its panel's timers more than most_ticks_in_a_wait times).
    panel_event timer_wait(const session_view& view, panel_id who);
    // A tick with no time passed, to a timer the panel started (running or
    // stopped) or to one it never started: what a real host would not send.
    panel_event stray_tick(const session_view& view, panel_id who);
    panel_event wait();
    panel_event value();
    panel_event record();

    // A command name from the dictionary for the panel's layout.
    std::string some_name(const session_view& view, panel_id who);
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

    // A text of letters, as long as a real one may be (out of contract: now and then longer).
    std::string long_letters();
    // A text of any kind (some_text's), not yet fitted.
    std::string any_text(const std::vector<std::string>* labels);
    // `text`, cut to longest_real_text unless the driver sends out of contract.
    std::string fitted(std::string text) const;

    static constexpr double most_ticks_in_a_wait = 1000;

    const command_dictionary& words_;
    std::unique_ptr<choice_source> own_;  // the seeded generator, when no source was given
    choice_source& choices_;
    bool out_of_contract_ = false;
};

// A text of `length` letters.
std::string long_text(std::size_t length);

}  // namespace mivo_host_emu

#endif
