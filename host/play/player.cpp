// Scenario playing: one action per step word.
#include "play/player.h"

#include <algorithm>
#include <climits>

#include "formats/text_file.h"
#include "formats/text_safety.h"
#include "process/crash_guard.h"

namespace mivo_host_emu {
namespace {

// The texts kept beyond what the `sent` steps can take when a `nothing`
// reads them: it shows these and counts the rest.
constexpr std::size_t nothing_shows = 100;

// Plays one scenario on one session; owns nothing but its own progress.
class scenario_player {
public:
    // With an outline the texts are kept only while a step can read them;
    // its stretches, or those of `ahead` (the same file, read ahead of the
    // play) for a file with too many to keep.
    scenario_player(const std::string& path, session& host, std::FILE* errors, const play_settings& settings,
                    const scenario_outline* outline, stretch_reader* ahead)
        : path_(path), host_(host), errors_(errors), settings_(settings), outline_(outline), ahead_(ahead) {
        result_.strict = settings.strict;
        host_.contract().show_refusals(true);
    }

    play_result run(scenario_reader& reader) {
        set_epilogue(&scenario_player::summary_so_far, this);
        host_.tracer().emit(0, scenario_event{path_});
        step_view step;
        input_error error;
        while (reader.next(step, error)) {
            line_ = step.line;
            host_.contract().set_where_line(path_, step.line);
            if (settings_.progress != nullptr) settings_.progress->at_step(step.line, result_, breaches());
            set_place_line(path_.c_str(), step.line);
            if (host_.tracer().listening()) host_.tracer().emit(who_, step_event{where(), reader.step_text()});
            if (outline_ != nullptr) bound_texts(step);
            perform(step);
            count_warnings();
            if (outline_ != nullptr && step.line >= outline_->last_text_check) drop_texts(who_);
        }
        host_.limit_unread(session::no_unread_limit);
        if (!error.message.empty()) {
            result_.bad_input = true;
            if (errors_ != nullptr) std::fprintf(errors_, "%s\n", error.message.c_str());
        }
        const std::string end = path_ + ": at the end";
        host_.contract().set_where(end);
        if (settings_.progress != nullptr) settings_.progress->at_step(0, result_, breaches());
        set_place(end.c_str());
        host_.destroy_all();
        count_warnings();
        if (outline_ != nullptr)
            for (panel_id who = 1; who <= host_.panel_count(); ++who) drop_texts(who);  // what the ends sent
        host_.contract().set_where("");
        set_place("");
        set_epilogue(nullptr, nullptr);
        if (result_.expectations() == 0 && !result_.bad_input && errors_ != nullptr)
            std::fprintf(errors_, "%s: note: no expectations; only the contract was checked\n", path_.c_str());
        host_.tracer().emit(0, result_event_of(path_, result_, breaches().size()));
        return result_;
    }

private:
    using action = void (scenario_player::*)(const step_view&);
    // Indexed by step_word.
    static const action actions[step_word_count];

    // The one rule of every step: what it needs and is missing makes it "not run", and nothing is performed.
    void perform(const step_view& step) {
        if (step_can_be_refused(step.word)) {
            const std::string why = why_not_run(host_.view(), who_, step);
            if (!why.empty()) return not_run(step, why);
        }
        (this->*actions[static_cast<int>(step.word)])(step);
    }

    const std::vector<breach_record>& breaches() const { return host_.contract().breaches(); }
    // The warnings so far, and with keep_unmet the lines of those not taken yet.
    void count_warnings() {
        const contract_log& books = host_.contract();
        result_.warnings = static_cast<int>(books.refusal_count());
        if (!settings_.keep_unmet) return;
        for (; warnings_kept_ < books.refusals().size(); ++warnings_kept_)
            result_.warning_lines.push_back(refusal_line(books.refusals()[warnings_kept_]));
    }

    // The step being performed, "file:line"; made only when something is told of it.
    const std::string& where() {
        if (where_line_ != line_) {
            where_ = path_ + ":" + std::to_string(line_);
            where_line_ = line_;
        }
        return where_;
    }

    // The crash guard's epilogue: the summary of this scenario so far.
    static void summary_so_far(char* buffer, unsigned size, const void* context) {
        const auto* player = static_cast<const scenario_player*>(context);
        result_event so_far =
            result_event_of(player->path_, player->result_, player->host_.contract().breaches().size());
        write_result_summary(buffer, size, so_far, " (the run ended here)");
    }

    // One line on the error stream, "file:line: message".
    void report(const std::string& message) {
        constexpr std::size_t most_lines_kept = 1000;
        if (settings_.keep_unmet && result_.problem_lines.size() < most_lines_kept)
            result_.problem_lines.push_back(where_ + ": " + message);
        if (errors_ == nullptr) return;
        std::fprintf(errors_, "%s: %s\n", where().c_str(), message.c_str());
        std::fflush(errors_);
    }

    // An expectation that did not hold; `message` when given says so instead of "expected ..., got ...".
    void unmet(const step_view& step, const std::string& expected, const std::string& got,
               const std::string& message_given = std::string()) {
        ++result_.unmet;
        if (settings_.keep_unmet) result_.unmet_list.push_back(unmet_expectation{step.line, expected, got});
        const std::string message =
            message_given.empty() ? "expected " + echoed(expected) + ", got " + echoed(got) : message_given;
        host_.tracer().emit(who_, unmet_event{where(), message});
        report(message);
    }

    // An event that could not be performed; it is no expectation.
    void not_run(const step_view& step, const std::string& why) {
        ++result_.not_run;
        const std::string message = std::string("'") + step_word_name(step.word) + "' not run: " + why;
        host_.tracer().emit(who_, not_run_event{where(), message});
        report(message);
    }

    void met() {
        ++result_.met;
        if (host_.tracer().listening()) host_.tracer().emit(who_, met_event{where()});
    }

    // ---- the texts a later step can read

    // Texts sent from now on are read only by the `sent` steps before the
    // next `forget`, `start`, `nothing` or the end, each taking the oldest
    // one, and by that `nothing`, which shows what waits. So only as many are
    // kept as those `sent` steps can take, and for a `nothing` a few more to
    // show (it counts the rest): within one long `wait`, too, memory stays
    // bounded. The stretches are read ahead of the play (`ahead_`).
    void bound_texts(const step_view& step) {
        if (step.line >= stretch_end_) {
            enter_stretch(step.line);
        } else if (step.word == step_word::sent && sents_ahead_ > 0) {
            --sents_ahead_;
        }
        host_.limit_unread(sents_ahead_ + (nothing_ends_ ? nothing_shows : 0));
    }

    // Takes the stretch that runs on after `line`, the outline's or read
    // ahead of the play. Entered in its middle (at the first step), it
    // counts the `sent` steps before `line` too: a few texts more are kept,
    // never fewer.
    void enter_stretch(int line) {
        text_stretch now = next_stretch();
        while (now.end_line <= line) now = next_stretch();
        sents_ahead_ = now.sents;
        nothing_ends_ = now.ends_with_nothing;
        stretch_end_ = now.end_line;
    }

    text_stretch next_stretch() {
        if (ahead_ != nullptr) return ahead_->next();
        const std::vector<text_stretch>& all = outline_->stretches;
        return next_stretch_ < all.size() ? all[next_stretch_++] : text_stretch{INT_MAX, 0, false};
    }

    // ---- events

    // The texts a panel object sent and no step will read any more.
    void drop_texts(panel_id who) { host_.drop_unread(who); }

    void start(const step_view& step) {
        drop_texts(who_);  // the expectations read the newest panel object's texts only
        who_ = host_.create(step.args.empty() ? std::string() : std::string(step.args[0]));
        started_.push_back(who_);
        if (!host_.alive(who_)) not_run(step, "the export returned no panel");
    }

    // The steps after it drive the panel object of the scenario's Nth `start`.
    void use(const step_view& step) {
        const std::int32_t n = step.numbers[0];
        if (n < 1 || n > static_cast<std::int32_t>(started_.size())) {
            const std::string made = std::to_string(started_.size());
            return not_run(step, "no panel object " + std::to_string(n) + " (" + made + " started so far)");
        }
        drop_texts(who_);  // as for a start: expectations read the texts of the panel object used
        who_ = started_[static_cast<std::size_t>(n - 1)];
    }

    void pick(const step_view& step) {
        std::string error;
        if (!host_.pick(who_, step.args[0], step.args[1], step.numbers[0], error)) not_run(step, error);
    }

    void press(const step_view& step) { host_.button(who_, step.args[0], step.args[1], step.args[2]); }

    void status(const step_view& step) { host_.router_status(who_, step.numbers[0], step.numbers[1], step.args[2]); }

    void route(const step_view& step) {
        std::string error;
        if (!host_.route(step.numbers[0], step.numbers[1], step.numbers[2], error)) not_run(step, error);
    }

    void wait(const step_view& step) { host_.advance(step.numbers[0]); }

    void request(const step_view& step) {
        if (!step.args.empty()) request_text_.assign(step.args[0]);  // NUL-terminated
        last_answer_ = host_.request(who_, step.args.empty() ? nullptr : request_text_.c_str());
        asked_ = true;
    }

    void value(const step_view& step) { host_.value_notice(who_, step.numbers[0]); }

    void record(const step_view& step) {
        host_.record_notice(who_, step.args.empty() ? std::string_view() : step.args[0]);
    }

    void tick(const step_view& step) { host_.timer_tick(who_, step.numbers[0]); }

    void unload(const step_view&) { host_.destroy(who_); }

    // ---- expectations

    // After texts the scenario does not expect, the expected one still matches: the first of
    // those is reported once as unexpected and the lines after go on with the texts after.
    void expect_sent(const step_view& step) {
        if (host_.take_unread_if(who_, step.rest)) return met();
        sent_otherwise(step, host_.first_unread(who_));
    }

    // A `sent` whose text is not the oldest one waiting (`first`, null when none waits).
    void sent_otherwise(const step_view& step, const std::string* first) {
        if (first == nullptr) return unmet(step, std::string(step.rest), "nothing");
        const std::string got = *first;
        host_.drop_first_unread(who_);
        const std::string expected(step.rest);
        const std::vector<std::string> waiting = host_.view().unread(who_);
        const auto found = std::find(waiting.begin(), waiting.end(), expected);
        if (found == waiting.end()) return unmet(step, expected, got);
        for (auto each = waiting.begin(); each <= found; ++each) host_.drop_first_unread(who_);
        const auto more = found - waiting.begin();
        const std::string and_more = more == 0 ? std::string() : " and " + std::to_string(more) + " more";
        unmet(step, expected, "unexpected text " + got + and_more, "unexpected text " + echoed(got) + and_more);
    }

    void forget(const step_view&) { drop_texts(who_); }

    void expect_nothing(const step_view& step) {
        if (host_.first_unread(who_) == nullptr && host_.unread_not_kept(who_) == 0) return met();
        const std::vector<std::string> texts = host_.view().unread(who_);
        const std::size_t not_kept = host_.unread_not_kept(who_);
        std::string got;
        for (const std::string& text : texts) got += (got.empty() ? "" : " | ") + text;
        if (not_kept > 0) got += " | ... (" + std::to_string(not_kept) + " more, not kept)";
        drop_texts(who_);
        unmet(step, "nothing sent", std::to_string(texts.size() + not_kept) + ": " + got);
    }

    void expect_answer(const step_view& step) {
        if (!asked_) return unmet(step, "an answer", "no 'request' before it");
        const bool want_null = step.args.empty();
        if (want_null ? !last_answer_.present : last_answer_.present && last_answer_.text == step.args[0]) return met();
        const std::string want = want_null ? "null" : quoted(step.args[0]);
        unmet(step, "the answer " + want, last_answer_.present ? quoted(last_answer_.text) : "null");
    }

    void expect_control(const step_view& step) {
        const std::string_view* a = step.args.begin();
        const panel_layout* panel = host_.view().find_panel(who_, a[0]);
        const control* target = panel != nullptr ? panel->find(a[1]) : nullptr;
        const std::string* value = target != nullptr ? target->value(a[2]) : nullptr;
        if (value != nullptr && *value == a[3]) return met();
        const std::string panel_id(a[0]), control_id(a[1]), command(a[2]);
        const std::string expected = panel_id + "/" + control_id + " " + command + "=" + quoted(a[3]);
        if (panel == nullptr) return unmet(step, expected, "no loaded panel '" + panel_id + "'");
        if (target == nullptr)
            return unmet(step, expected, "no control '" + control_id + "' on panel '" + panel_id + "'");
        unmet(step, expected, value ? quoted(*value) : "no " + command);
    }

    // routed DEVICE SOURCE DESTINATION, in the order of "RC".
    void expect_routed(const step_view& step) {
        const std::int32_t* n = step.numbers;
        const router_setup* router = host_.view().find_router(n[0]);
        const bool has_destination =
            router != nullptr && n[2] >= 1 && n[2] <= static_cast<std::int32_t>(router->routed.size());
        const std::int32_t source = has_destination ? router->routed[static_cast<std::size_t>(n[2] - 1)] : 0;
        if (has_destination && source == n[1]) return met();
        const std::string expected = "destination " + std::to_string(n[2]) + " on source " + std::to_string(n[1]);
        if (router == nullptr) return unmet(step, expected, "no router at device " + std::to_string(n[0]));
        if (!has_destination)
            return unmet(step, expected,
                         "router " + std::to_string(n[0]) + " has no destination " + std::to_string(n[2]));
        unmet(step, expected, "source " + std::to_string(source));
    }

    void expect_timer(const step_view& step) {
        const bool want_running = step.args[1] == "running";
        const bool running = host_.view().timer_running(who_, step.numbers[0]);
        if (running == want_running) return met();
        unmet(step, "timer " + std::string(step.args[0]) + " " + std::string(step.args[1]),
              running ? "running" : "stopped");
    }

    const std::string& path_;
    session& host_;
    std::FILE* errors_;
    const play_settings& settings_;
    const scenario_outline* outline_;  // the file's check; null: keep every text
    stretch_reader* ahead_;            // the stretches read ahead, or null: the outline's
    play_result result_;
    int line_ = 0;       // the line of the step being performed
    std::string where_;  // "file:line" of where_line_, made when first asked
    int where_line_ = -1;
    std::size_t warnings_kept_ = 0;  // the refusals whose lines are in the result
    std::string request_text_;       // the text of the last request, NUL-terminated
    panel_id who_ = 0;               // the panel object of the last 'start' or 'use'
    std::vector<int> started_;       // the panel object of each 'start', in order
    request_answer last_answer_;
    bool asked_ = false;
    // With an outline: the stretch after the step being performed (the
    // outline's next_stretch_ - 1) ends at line stretch_end_, holds
    // sents_ahead_ `sent` steps still to come, and whether a `nothing` ends it.
    std::size_t next_stretch_ = 0;
    int stretch_end_ = 0;
    std::size_t sents_ahead_ = 0;
    bool nothing_ends_ = false;
};

const scenario_player::action scenario_player::actions[step_word_count] = {
    &scenario_player::start,
    &scenario_player::pick,
    &scenario_player::press,
    &scenario_player::status,
    &scenario_player::route,
    &scenario_player::wait,
    &scenario_player::request,
    &scenario_player::value,
    &scenario_player::record,
    &scenario_player::tick,
    &scenario_player::use,
    &scenario_player::unload,
    &scenario_player::expect_sent,
    &scenario_player::expect_nothing,
    &scenario_player::forget,
    &scenario_player::expect_answer,
    &scenario_player::expect_control,
    &scenario_player::expect_routed,
    &scenario_player::expect_timer,
};

}  // namespace

std::string press_not_run(const session_view& view, panel_id who, std::string_view panel, std::string_view control) {
    const panel_layout* loaded = view.find_panel(who, panel);
    if (loaded != nullptr && loaded->find(control) != nullptr) return std::string();
    return "no control '" + std::string(control) + "' on a loaded panel '" + std::string(panel) + "'";
}

std::string status_not_run(const session_view& view, std::int32_t device, std::int32_t index) {
    const router_setup* router = view.find_router(device);
    if (router == nullptr) return "no router at device " + std::to_string(device);
    const auto destinations = static_cast<std::int32_t>(router->routed.size());
    if (index >= 1 && index <= destinations) return std::string();
    return "router " + std::to_string(device) + " has destinations 1 to " + std::to_string(destinations);
}

std::string why_not_run(const session_view& view, panel_id who, const step_view& step) {
    if (!step_can_be_refused(step.word)) return std::string();
    if (!view.alive(who)) return who == 0 ? "no live panel (no 'start' yet)" : "no live panel (the panel is gone)";
    if (step.word == step_word::press) return press_not_run(view, who, step.args[0], step.args[1]);
    if (step.word == step_word::status) return status_not_run(view, step.numbers[0], step.numbers[1]);
    return std::string();
}

const char* status_of(const play_result& result, std::size_t breaches) {
    if (result.bad_input) return "bad_input";
    if (breaches > 0) return "breached";
    if (result.unmet > 0 || result.not_run > 0) return "unmet";
    return result.strict && result.warnings > 0 ? "refused" : "passed";
}

result_event result_event_of(const std::string& path, const play_result& result, std::size_t breaches) {
    return result_event{path,           status_of(result, breaches), result.met,     result.expectations(),
                        result.not_run, static_cast<int>(breaches),  result.warnings};
}

play_result play_scenario_file(const std::string& path, session& host, std::FILE* errors,
                               const play_settings& settings) {
    return play_scenario_file(path, host, errors, settings, nullptr);
}

play_result play_scenario_file(const std::string& path, session& host, std::FILE* errors, const play_settings& settings,
                               const scenario_outline* outline) {
    scenario_reader reader;
    input_error error;
    stretch_reader ahead;
    input_error unread;
    // A file whose stretches the outline could not keep is read ahead; if it cannot be, every text is kept.
    const bool reads_ahead = outline != nullptr && outline->read_ahead && ahead.open(path, unread, settings.opened);
    const scenario_outline* bounds = outline != nullptr && (!outline->read_ahead || reads_ahead) ? outline : nullptr;
    scenario_player player(path, host, errors, settings, bounds, reads_ahead ? &ahead : nullptr);
    if (!reader.open(path, error, settings.opened)) {
        if (errors != nullptr) std::fprintf(errors, "%s\n", error.message.c_str());
        play_result bad;
        bad.bad_input = true;
        return bad;
    }
    return player.run(reader);
}

}  // namespace mivo_host_emu
