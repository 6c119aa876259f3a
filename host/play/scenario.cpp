// Scenario reading and playing.
#include "play/scenario.h"

#include <initializer_list>

namespace mivo_host_emu {
namespace {

// Turns a line-oriented script into checked steps, then performs them in file order on one
// session, tallying what held and what did not. Reading looks up the first word of a line in a
// table of forms, checks the argument count and converts the numeric arguments; the player relies
// on this and indexes arguments and numbers without further checks. Events are passed to the
// session, while expectations compare the session's state with the step. The current panel object
// and the last answer carry over from step to step. A step that fails is reported and the run goes
// on.
struct step_form {
    const char* word;
    std::size_t least;
    std::size_t most;
    std::initializer_list<std::size_t> numbers;  // which arguments are integers
    const char* usage;
};

// The counts leave out the word itself, and the number positions are zero-based. Each position
// must be below the row's least count, because check_step reads those arguments without a test of
// its own. The counts of "sent" are not consulted: its text is taken from the rest of the line.
const step_form step_forms[] = {
    {"start", 0, 1, {}, "start [PATH]"},
    {"pick", 3, 3, {2}, "pick PANEL CONTROL ITEM"},
    {"press", 3, 3, {}, "press PANEL CONTROL COMMAND"},
    {"status", 3, 3, {0, 1}, "status DEVICE INDEX TEXT"},
    {"route", 3, 3, {0, 1, 2}, "route DEVICE SOURCE DESTINATION"},
    {"wait", 1, 1, {0}, "wait MILLISECONDS"},
    {"request", 0, 1, {}, "request [TEXT]"},
    {"value", 1, 1, {0}, "value NUMBER"},
    {"record", 0, 1, {}, "record [TEXT]"},
    {"tick", 1, 1, {0}, "tick ID"},
    {"unload", 0, 0, {}, "unload"},
    {"sent", 0, 0, {}, "sent TEXT"},
    {"nothing", 0, 0, {}, "nothing"},
    {"forget", 0, 0, {}, "forget"},
    {"answer", 0, 1, {}, "answer [TEXT]"},
    {"control", 4, 4, {}, "control PANEL CONTROL COMMAND VALUE"},
    {"routed", 3, 3, {0, 1, 2}, "routed DEVICE DESTINATION SOURCE"},
    {"timer", 2, 2, {0}, "timer ID running|stopped"},
};

// Matches the whole word, case included. The pointer refers to the static table, so it stays
// valid; null means an unknown word.
const step_form* find_form(const std::string& word) {
    for (const step_form& form : step_forms) {
        if (word == form.word) return &form;
    }
    return nullptr;
}

bool check_step(const step_form& form, scenario_step& step, std::string& error) {
    if (step.word == "sent") {
        if (step.rest.empty()) {
            error = "expected: sent TEXT";
            return false;
        }
        return true;
    }
    if (step.args.size() < form.least || step.args.size() > form.most) {
        error = std::string("expected: ") + form.usage;
        return false;
    }
    // Numbers are packed in the order of the form's list, not by argument position: "pick P C 7"
    // gives numbers = {7}, so the player reads the item as n[0]. Messages count from 1, so a bad
    // item there is reported as argument 3.
    for (const std::size_t index : form.numbers) {
        std::int32_t value = 0;
        if (!parse_int(step.args[index], value)) {
            error = "argument " + std::to_string(index + 1) + " must be a number, got '" + step.args[index] + "'";
            return false;
        }
        step.numbers.push_back(value);
    }
    // The form has already ensured one converted number here, so the index is valid. The player
    // hands it to the session's clock as it is, which makes this the only check against a negative
    // time.
    if (step.word == "wait" && step.numbers[0] < 0) {
        error = "wait takes a time of 0 or more milliseconds";
        return false;
    }
    if (step.word == "timer" && step.args[1] != "running" && step.args[1] != "stopped") {
        error = "expected: timer ID running|stopped";
        return false;
    }
    return true;
}

// Plays one scenario on one session; owns nothing.
class scenario_player {
public:
    scenario_player(const scenario& script, session& host, std::FILE* errors)
        : script_(script), host_(host), errors_(errors) {}

    play_result run() {
        for (const scenario_step& step : script_.steps) {
            // Set before the step runs, so the place already names this line while the step calls
            // into the session. The final destroy_all gets a place of its own, as it belongs to no
            // step.
            host_.contract().set_where(located_at(step));
            perform(step);
        }
        host_.contract().set_where(script_.path + ": at the end");
        host_.destroy_all();
        host_.contract().set_where("");
        return result_;
    }

private:
    std::string located_at(const scenario_step& step) const { return script_.path + ":" + std::to_string(step.line); }

    // Serves both for expectations that did not hold and for events that could not run, so the
    // unmet count covers both. With a null errors_ the message goes to the trace alone.
    void unmet(const scenario_step& step, const std::string& message) {
        ++result_.unmet;
        const std::string where = located_at(step);
        host_.tracer().line(who_, "unmet", "UNMET", where + ": " + message,
                            {text_field_of("where", where), text_field_of("message", message)});
        if (errors_ != nullptr) {
            std::fprintf(errors_, "%s: %s\n", where.c_str(), message.c_str());
            // Flushed at once, so the line is out even if a later step ends the process.
            std::fflush(errors_);
        }
    }

    void met() { ++result_.expectations; }

    bool need_panel(const scenario_step& step) {
        if (host_.alive(who_)) return true;
        unmet(step, "'" + step.word + "' needs a live panel (" +
                        (who_ == 0 ? std::string("no 'start' yet") : std::string("the panel is gone")) + ")");
        return false;
    }

    // The order matters: words handled above the need_panel test also work with no live panel, so
    // "route" or "timer 1 stopped" may come before any "start". A new word needs both a table row
    // and a branch here or in expect; with the row alone it would read well and then do nothing.
    void perform(const scenario_step& step) {
        const std::string& w = step.word;
        const auto& a = step.args;
        const auto& n = step.numbers;
        if (w == "start") return start(step);
        if (w == "route") return route(step);
        if (w == "wait") return host_.advance(n[0]);
        if (w == "forget") return forget();
        if (w == "sent" || w == "nothing" || w == "answer" || w == "control" || w == "routed" || w == "timer")
            return expect(step);
        if (!need_panel(step)) return;
        if (w == "pick") {
            std::string error;
            if (!host_.pick(who_, a[0], a[1], n[0], error)) unmet(step, "cannot pick: " + error);
        } else if (w == "press") {
            host_.button(who_, a[0], a[1], a[2]);
        } else if (w == "status") {
            host_.router_status(who_, n[0], n[1], a[2]);
        } else if (w == "request") {
            // Without an argument the request gets a null pointer rather than an empty text;
            // "record" below passes an empty string instead.
            last_answer_ = host_.request(who_, a.empty() ? nullptr : a[0].c_str());
            asked_ = true;
        } else if (w == "value") {
            host_.value_notice(who_, n[0]);
        } else if (w == "record") {
            host_.record_notice(who_, a.empty() ? std::string() : a[0]);
        } else if (w == "tick") {
            host_.timer_tick(who_, n[0]);
        } else if (w == "unload") {
            host_.destroy(who_);
        }
    }

    // Later steps address the new object from here on, and no step switches back to an earlier
    // one.
    void start(const scenario_step& step) {
        who_ = host_.create(step.args.empty() ? std::string() : step.args[0]);
        if (!host_.alive(who_)) unmet(step, "the export returned no panel");
    }

    void route(const scenario_step& step) {
        std::string error;
        if (!host_.route(step.numbers[0], step.numbers[1], step.numbers[2], error)) unmet(step, "cannot route: " + error);
    }

    void expect(const scenario_step& step) {
        const std::string& w = step.word;
        if (w == "sent") return expect_sent(step);
        if (w == "nothing") return expect_nothing(step);
        if (w == "answer") return expect_answer(step);
        if (w == "control") return expect_control(step);
        if (w == "routed") return expect_routed(step);
        if (w == "timer") return expect_timer(step);
    }

    // Points at the session's own queue, so popping or clearing through it consumes the texts for
    // later steps too. Null when there is no record for the current panel object.
    std::deque<std::string>* unread() {
        panel_record* rec = host_.record(who_);
        return rec ? &rec->unread : nullptr;
    }

    void expect_sent(const scenario_step& step) {
        std::deque<std::string>* texts = unread();
        if (texts == nullptr || texts->empty()) return unmet(step, "expected " + step.rest + ", got nothing");
        // Copied before the pop, which would leave a reference dangling. A text that does not
        // match is consumed as well: with A and B queued, "sent B" takes A and fails, and a second
        // "sent B" takes B and holds.
        const std::string got = texts->front();
        texts->pop_front();
        if (got == step.rest) return met();
        unmet(step, "expected " + step.rest + ", got " + got);
    }

    void forget() {
        std::deque<std::string>* texts = unread();
        if (texts != nullptr) texts->clear();
    }

    void expect_nothing(const scenario_step& step) {
        std::deque<std::string>* texts = unread();
        if (texts == nullptr || texts->empty()) return met();
        std::string got;
        for (const std::string& text : *texts) got += (got.empty() ? "" : " | ") + text;
        const std::size_t count = texts->size();
        // Cleared after being joined and counted, so that the next "nothing" or "sent" does not
        // meet the same texts again.
        texts->clear();
        unmet(step, "expected nothing sent, got " + std::to_string(count) + ": " + got);
    }

    // The answer is not used up: several "answer" steps may check the same one until the next
    // "request" replaces it. A step without an argument expects a null answer.
    void expect_answer(const scenario_step& step) {
        if (!asked_) return unmet(step, "'answer' without a 'request' before it");
        const std::string want = step.args.empty() ? "null" : quoted(step.args[0]);
        const std::string got = last_answer_.present ? quoted(last_answer_.text) : "null";
        if (want == got) return met();
        unmet(step, "expected the answer " + want + ", got " + got);
    }

    void expect_control(const scenario_step& step) {
        const auto& a = step.args;
        // While no "start" has run who_ is 0, and no space is looked up for it.
        panel_layout* panel = who_ ? host_.the_world().space(who_).find_panel(a[0]) : nullptr;
        if (panel == nullptr) return unmet(step, "no loaded panel '" + a[0] + "'");
        const control* target = panel->find(a[1]);
        if (target == nullptr) return unmet(step, "no control '" + a[1] + "' on panel '" + a[0] + "'");
        // Values are compared as text, so "1" and "01" differ. A command the control holds no
        // value for is unmet, whatever value was expected.
        const std::string* value = target->value(a[2]);
        if (value != nullptr && *value == a[3]) return met();
        unmet(step, "expected " + a[0] + "/" + a[1] + " " + a[2] + "=" + quoted(a[3]) + ", got " +
                        (value ? quoted(*value) : "no " + a[2]));
    }

    void expect_routed(const scenario_step& step) {
        const auto& n = step.numbers;
        const router_setup* router = host_.the_world().find_router(n[0]);
        if (router == nullptr) return unmet(step, "no router at device " + std::to_string(n[0]));
        // Destinations count from 1 and the vector from 0: destination 3 is read from routed[2].
        // The range is tested before the cast, since 0 would otherwise wrap to a huge index. The
        // step names the destination before the source, the reverse of "route".
        if (n[1] < 1 || n[1] > static_cast<std::int32_t>(router->routed.size()))
            return unmet(step, "router " + std::to_string(n[0]) + " has no destination " + std::to_string(n[1]));
        const std::int32_t source = router->routed[static_cast<std::size_t>(n[1] - 1)];
        if (source == n[2]) return met();
        unmet(step, "expected destination " + std::to_string(n[1]) + " on source " + std::to_string(n[2]) +
                        ", got source " + std::to_string(source));
    }

    void expect_timer(const scenario_step& step) {
        const bool want_running = step.args[1] == "running";
        // A timer counts as running when the panel's space can find it, so an id that was never
        // started is "stopped".
        const bool running = who_ != 0 && host_.the_world().space(who_).find_timer(step.numbers[0]) != nullptr;
        if (running == want_running) return met();
        unmet(step, "expected timer " + step.args[0] + " " + step.args[1] + ", it is " + (running ? "running" : "stopped"));
    }

    const scenario& script_;
    session& host_;
    std::FILE* errors_;
    play_result result_;
    int who_ = 0;  // the panel object of the last 'start'
    request_answer last_answer_;
    bool asked_ = false;
};

}  // namespace

// Stops at the first bad line; `out` then still holds the steps before it, so it should be played
// only after true is returned.
bool read_scenario(const std::string& path, scenario& out, input_error& error) {
    out = scenario{};
    out.path = path;
    std::vector<file_line> lines;
    if (!read_text_file(path, lines, error, {"sent"})) return false;
    for (const file_line& line : lines) {
        scenario_step step;
        step.line = line.number;
        // Relies on every line from read_text_file having at least one token.
        step.word = line.tokens[0];
        step.args.assign(line.tokens.begin() + 1, line.tokens.end());
        step.rest = line.rest;
        const step_form* form = find_form(step.word);
        std::string problem;
        if (form == nullptr) {
            problem = "unknown word '" + step.word + "'";
        } else if (check_step(*form, step, problem)) {
            out.steps.push_back(step);
            continue;
        }
        error.message = located(path, line.number, problem);
        return false;
    }
    return true;
}

play_result play_scenario(const scenario& script, session& host, std::FILE* errors) {
    scenario_player player(script, host, errors);
    return player.run();
}

}  // namespace mivo_host_emu
