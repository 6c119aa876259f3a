// The check battery's cases, and a case's side in its child process.
#include "check/cases/battery.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_set>
#include <utility>

#include "check/cases/behaviour.h"
#include "check/cases/case_child.h"
#include "check/child/case_result.h"
#include "check/drivers/choices.h"
#include "check/drivers/command_dictionary.h"
#include "check/child/event_performer.h"
#include "check/drivers/panel_world.h"
#include "formats/scenario_writer.h"
#include "formats/text_file.h"
#include "formats/text_safety.h"
#include "play/leak_meter.h"
#include "play/player.h"
#include "process/crash_guard.h"
#include "process/exit_codes.h"
#include "process/loader.h"
#include "process/sanitizer_report.h"
#include "world/session.h"

namespace mivo_host_emu {

const char* const explore_case_name = "explore";
const char* const explore_case_description = "runs that keep and mutate the event sequences reaching new behaviour";

namespace {

// The ranges a panel object watched, then those it polled: a copy, which
// the calls made over it cannot change.
std::vector<watch_range> asked_ranges(const panel_asked& asked) {
    std::vector<watch_range> ranges = asked.watched;
    ranges.insert(ranges.end(), asked.polled.begin(), asked.polled.end());
    return ranges;
}

// Drives one session for a case: draws its events from a panel_world and
// performs them through an event_performer (check/child/event_performer.h), which
// tells each to the parent first when the case tells its steps.
class case_driver {
public:
    case_driver(session& host, const command_dictionary& words, unsigned seed, bool telling = false)
        : host_(host), world_(words, seed), steps_(host, telling) {}
    // Drawing every choice from `choices` (an exploration run's tape).
    case_driver(session& host, const command_dictionary& words, choice_source& choices, bool telling)
        : host_(host), world_(words, choices), steps_(host, telling) {}

    int below(int limit) { return world_.below(limit); }

    // One event of any kind, drawn from what panel object `who` set up;
    // returns it (kind none when nothing was performed).
    panel_event random_event(panel_id who) {
        if (!host_.alive(who)) return panel_event{};
        panel_event event = world_.random_event(host_.view(), who);
        if (!steps_.perform(who, event)) return panel_event{};
        return event;
    }
    int start() { return steps_.start(); }
    void unload(panel_id who) { steps_.unload(who); }
    // One given event, performed as a random one is; false when play would not run it.
    bool perform(panel_id who, const panel_event& event) { return steps_.perform(who, event); }
    // Whether the last event performed was a request the panel answered.
    bool answered() const { return steps_.last_answer().present; }
    panel_world& world() { return world_; }

    // Every message code a real host sends (1 to 7) once or more, with the
    // data it may: each of the panel's own controls, the watched indexes of
    // the world's routers, and time passing (2000 ms and one running timer's
    // interval) for its timers to tick.
    void every_code(panel_id who) {
        const session_view view = host_.view();
        for (const watch_range& range : asked_ranges(view.asked(who))) {
            const router_setup* router = view.find_router(range.device);
            if (router == nullptr) continue;
            const std::int32_t index = std::max(range.first, 1);
            if (index > static_cast<std::int32_t>(router->routed.size()) || index > range.last) continue;
            for (const std::string& text : {status_text(*router, index), std::string(), long_text(longest_real_text)}) {
                if (!host_.alive(who)) return;
                host_.router_status(who, range.device, index, text);
            }
        }
        for (const panel_layout& panel : view.panels(who)) {
            for (const control& each : panel.controls) {
                if (!host_.alive(who)) return;
                host_.button(who, panel.id, each.id,
                             each.kind == control_kind::selector ? each.command + "=1" : each.command);
                host_.button(who, panel.id, each.id, "");
            }
        }
        host_.advance(1000);
        for (const char* text : {"return=all", "_events", ""}) host_.request(who, text);
        const panel_event waited = world_.timer_wait(host_.view(), who);
        if (waited.kind == event_kind::wait) host_.advance(waited.number);
        host_.record_notice(who, "record");
        host_.value_notice(who, 7);
        host_.value_notice(who, -1);
        host_.advance(1000);
    }

    // What a real host would not send and a scenario cannot hold: codes
    // outside 1 to 7, a hand-back of nothing (code 5 with null), statuses of
    // devices and indexes no router has (some with texts past any real
    // length), a press of no control.
    void unreal_codes(panel_id who) {
        for (const int code : {0, 8, -1, 100}) host_.raw_code(who, code, 0);
        host_.raw_code(who, 5, 0);
        const session_view view = host_.view();
        const std::vector<watch_range> ranges = asked_ranges(view.asked(who));
        const std::string past = long_text(5 * longest_real_text);
        host_.router_status(who, 0, 0, past);
        for (const watch_range& range : ranges) {
            for (const std::int32_t index : {range.first, range.last, range.first - 1, range.last + 1}) {
                if (!host_.alive(who)) return;
                if (!status_not_run(view, range.device, index).empty())
                    host_.router_status(who, range.device, index, "label");
            }
        }
        for (const router_setup& router : view.routers()) {
            for (const std::int32_t index :
                 {0, -1, static_cast<std::int32_t>(router.routed.size()) + 1, INT32_MIN, INT32_MAX}) {
                if (host_.alive(who)) host_.router_status(who, router.device, index, past);
            }
        }
        if (host_.alive(who)) host_.button(who, "", "", "");
        if (host_.alive(who)) host_.button(who, "no panel", "no control", "take=1");
    }

    // Requests with each sample, the dictionary's names alone and with a
    // value, a long and a dotted text.
    void command_requests(panel_id who) {
        for (const std::string& text : sample_texts()) host_.request(who, text.c_str());
        const std::vector<std::string> names = world_.words().names(host_.view().panels(who));
        for (std::size_t i = 0; i < names.size() && i < most_named_requests && host_.alive(who); ++i) {
            host_.request(who, names[i].c_str());
            host_.request(who, (names[i] + "=1").c_str());
        }
        host_.request(who, long_text(longest_real_text).c_str());
        std::string dots;
        for (int i = 0; i < 40; ++i) dots += "a.";
        host_.request(who, (dots + "=v").c_str());
    }

private:
    static constexpr std::size_t most_named_requests = 512;

    session& host_;
    panel_world world_;
    event_performer steps_;
};

// What a case is given: its session, for a random case its seed and length,
// and the count of its failures that are no breach.
struct case_context {
    session& host;
    const command_dictionary& words;
    unsigned seed;
    int events;
    int& problems;
    const std::string& router_path;     // the world's file; empty for the built-in world
    const choice_tape* tape = nullptr;  // an exploration run: its events
};

// The panels the leak case makes and ends before it measures. How often it
// performs each event, and what fails it, are play/leak_meter.h's: a block
// never released costs at least its one byte (a sanitizer counts the bytes
// asked for; the C library its chunks, 32 bytes or more), while the heap of a
// panel that releases them stays where the warm-up left it.
constexpr int leak_rounds_of_panels = 20;

// A failure of the case that is no breach, told to the parent.
void fail(const case_context& c, const std::string& problem) {
    tell_parent("problem", problem);
    ++c.problems;
}

// One panel, made with the host or a null one, then every code. A null host
// is no real host: a panel made with one has every code, those outside 1 to 7
// too (it loaded no layout, so only a press of no control reaches code 2).
void every_code_on(const case_context& c, bool with_host) {
    case_driver driver(c.host, c.words, 1);
    const panel_id who = c.host.create("", with_host);
    if (c.host.alive(who)) driver.every_code(who);
    if (c.host.alive(who) && !with_host) driver.unreal_codes(who);
}

void null_host(const case_context& c) { every_code_on(c, false); }

// What the world lacked for panel object `who`: an instance the registry
// could not answer is a note, a layout file not found a failure.
void tell_what_lacked(const case_context& c, panel_id who) {
    const panel_asked& asked = c.host.view().asked(who);
    const std::string world =
        c.router_path.empty() ? "this world has not: give --router FILE" : echoed_quoted(c.router_path) + " has not";
    for (const std::string& name : asked.missing_instances)
        tell_parent("note", "the panel asked for the router " + echoed_quoted(name) + ", which " + world);
    for (const std::string& path : asked.missing_layouts) fail(c, "layout not loaded: no file " + path);
    for (const std::string& absent : asked.absent_panels) fail(c, "layout not loaded: " + absent);
}

void create_destroy(const case_context& c) {
    const panel_id who = c.host.create("");
    if (!c.host.view().made(who)) fail(c, "the export made no panel");
    tell_what_lacked(c, who);
}

void every_code(const case_context& c) { every_code_on(c, true); }

void command_requests(const case_context& c) {
    case_driver driver(c.host, c.words, 1);
    const panel_id who = c.host.create("");
    if (c.host.alive(who)) driver.command_requests(who);
}

void random_events(const case_context& c) {
    case_driver seeded(c.host, c.words, c.seed, true);
    const panel_id who = seeded.start();
    for (int i = 0; i < c.events && c.host.alive(who); ++i) seeded.random_event(who);
}

// The module's hit counters into `signature`, when it has them.
void read_counters(const host_setup& setup, behaviour_signature& signature) {
    if (setup.module.counters == nullptr) return;
    unsigned size = 0;
    const unsigned char* table = setup.module.counters(&size);
    signature.add_counters(table, size);
}

// What an exploration run learns of the module's names besides its
// behaviours, told to the parent as it goes (so that a crash loses none):
// each request name it sends (as a hash), and each word of the module's
// traced compares the dictionary did not hold yet.
class run_words {
public:
    run_words(const host_setup& setup, const command_dictionary& words)
        : words_(words), compares_(setup.module.compares != nullptr ? setup.module.compares() : nullptr) {}

    // After `event` was performed (or the panels were made or ended: none).
    void after(const panel_event& event) {
        if (event.kind == event_kind::request && !event.null_text) {
            const std::size_t name = std::hash<std::string>()(event.text.substr(0, event.text.find('=')));
            char hash[24];
            std::snprintf(hash, sizeof hash, "%zx", name);
            if (names_.insert(name).second) tell_parent("name", hash);
        }
        compares_.read({event.panel, event.control, event.text});
        for (; told_ < compares_.words().size(); ++told_) {
            const std::string& word = compares_.words()[told_];
            if (std::find(words_.given().begin(), words_.given().end(), word) == words_.given().end())
                tell_parent("word", dictionary_line(word));
        }
    }

private:
    const command_dictionary& words_;
    std::unordered_set<std::size_t> names_;
    compare_reader compares_;
    std::size_t told_ = 0;  // of compares_.words()
};

// One exploration run: a panel driven by the tape's events, one event a
// row, what each event did noted in `signature` and `learned`; the panels
// are ended after the last (as its last event).
void explore_run(const case_context& c, const host_setup& setup, const std::vector<panel_event>& lead,
                 behaviour_signature& signature, run_words& learned) {
    tape_choices choices(*c.tape);
    case_driver driven(c.host, c.words, choices, true);
    const panel_id who = driven.start();
    std::size_t event = 0;
    read_counters(setup, signature);
    learned.after(panel_event{});
    for (std::size_t i = 0; i < lead.size() && c.host.alive(who); ++i) {
        if (!driven.perform(who, lead[i])) continue;
        read_counters(setup, signature);
        learned.after(lead[i]);
    }
    while (!choices.exhausted() && c.host.alive(who)) {
        signature.at_event(event++);
        const panel_event done = driven.random_event(who);
        read_counters(setup, signature);
        learned.after(done);
    }
    signature.at_event(c.tape->size());
    c.host.destroy_all();
    read_counters(setup, signature);
    learned.after(panel_event{});
}

// What a real host would not send, which the panel should survive all the
// same: first the calls no scenario holds (case_driver::unreal_codes) on a
// panel of their own, ended when they are done; then, unless those failed,
// seeded random events with ticks that no clock gave (to timers running,
// stopped or never started), texts past any real length and null requests,
// told as steps (their reproducer holds `tick` steps, which play sends as
// they are).
void out_of_contract(const case_context& c) {
    case_driver untold(c.host, c.words, 1);
    const int first = c.host.create("");
    if (c.host.alive(first)) untold.unreal_codes(first);
    c.host.destroy(first);
    if (!c.host.contract().breaches().empty() || c.problems > 0) return;
    case_driver stray(c.host, c.words, 1, true);
    stray.world().send_out_of_contract();
    const panel_id who = stray.start();
    for (int i = 0; i < c.events && c.host.alive(who); ++i) stray.random_event(who);
}

// Tells its steps, starts and uses among them, so that a failure leaves a reproducer.
void many_panels(const case_context& c) {
    case_driver mixed(c.host, c.words, 99, true);
    std::vector<int> panels;
    for (int i = 0; i < 12; ++i) panels.push_back(mixed.start());
    for (int i = 0; i < 600; ++i) mixed.random_event(panels[static_cast<std::size_t>(mixed.below(12))]);
    std::shuffle(panels.begin(), panels.end(), std::mt19937(7));
    for (const panel_id who : panels) mixed.unload(who);
}

void one_after_another(const case_context& c) {
    case_driver driver(c.host, c.words, 1);
    for (int round = 0; round < 20; ++round) {
        const panel_id who = c.host.create("");
        driver.random_event(who);
        c.host.destroy(who);
    }
}

// One event the leak case measures on its own, and what one is called in its line.
struct leak_probe {
    panel_event event;
    const char* unit;  // "answer" for a request, else "event"
};

// A request event of `text`.
panel_event request_of(const std::string& text) {
    panel_event event;
    event.kind = event_kind::request;
    event.text = text;
    return event;
}

// What the leak case measures on panel object `who`: the requests it
// answers (the dictionary's names alone and with a value, at most `most`, in
// order), then one event of each other kind that hands the panel something,
// drawn from what it set up. Each request is asked once to see whether it is answered.
std::vector<leak_probe> leak_probes(case_driver& driver, const case_context& c, panel_id who, std::size_t most) {
    std::vector<leak_probe> probes;
    for (const std::string& name : c.words.names(c.host.view().panels(who))) {
        for (const std::string& text : {name, name + "=1"}) {
            if (probes.size() == most || !c.host.alive(who)) return probes;
            const panel_event asked = request_of(text);
            if (driver.perform(who, asked) && driver.answered()) probes.push_back(leak_probe{asked, "answer"});
        }
    }
    panel_world& world = driver.world();
    const session_view view = c.host.view();
    // Each drawn for its kind: a draw that found nothing of that kind to act on falls back to another.
    const std::pair<event_kind, panel_event> others[] = {{event_kind::press, world.press(view, who)},
                                                         {event_kind::pick, world.pick(view, who)},
                                                         {event_kind::status, world.status(view, who)},
                                                         {event_kind::wait, world.timer_wait(view, who)},
                                                         {event_kind::value, world.value()},
                                                         {event_kind::record, world.record()}};
    for (const auto& each : others) {
        if (each.second.kind == each.first && event_runs(view, who, each.second))
            probes.push_back(leak_probe{each.second, "event"});
    }
    return probes;
}

// Performs `probe` leak_repeats times on panel object `who`, the heap read
// after the warm-up, halfway through the rest and at the end (play/leak_meter.h).
heap_growth repeat_measured(case_driver& driver, const case_context& c, panel_id who, const leak_probe& probe) {
    heap_growth growth;
    const auto repeats = static_cast<std::size_t>(leak_repeats);
    const std::size_t warm_up = leak_warm_up(repeats);
    const std::size_t halfway = warm_up + (repeats - warm_up) / 2;
    for (std::size_t i = 0; i < repeats && c.host.alive(who); ++i) {
        if (i == warm_up) growth.start();
        if (i == halfway) growth.halfway(halfway - warm_up);
        driver.perform(who, probe.event);
    }
    growth.stop(repeats - warm_up);
    return growth;
}

// Panels made and ended, then each request the panel answers and each kind
// of event measured on its own: performed again and again, the heap in use
// must not grow with them (a panel that never releases the blocks it answers
// with, or keeps what an event brings). The texts the panel sends are not
// kept, so that the host's own records do not grow with the events. Every
// event is told as a step, so that a crash or hang leaves a reproducer; a
// leak leaves one of its own (the leaking step repeated, for play --leaks).
void answer_leak(const case_context& c) {
    c.host.keep_sent_texts(false);
    case_driver driver(c.host, c.words, 1, true);
    for (int round = 0; round < leak_rounds_of_panels; ++round) driver.unload(driver.start());
    const panel_id who = driver.start();
    const std::vector<leak_probe> probes = leak_probes(driver, c, who, 16);
    std::vector<std::pair<double, const leak_probe*>> leaking;  // the growth per step of each that leaks
    bool measured = true;
    for (const leak_probe& probe : probes) {
        const heap_growth growth = repeat_measured(driver, c, who, probe);
        measured = measured && growth.measured();
        if (growth.leaks()) leaking.emplace_back(growth.per_step(), &probe);
    }
    if (!measured)
        tell_parent("note", "answer-leak: the heap is not measured on this platform; only the hand-backs were checked");
    if (leaking.empty()) return;
    std::stable_sort(leaking.begin(), leaking.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });  // the worst first
    const leak_probe* worst = leaking.front().second;
    const auto named = [](const leak_probe& probe) {
        return "`" + (probe.event.kind == event_kind::request ? probe.event.text : event_line(probe.event)) + "`";
    };
    std::string problem = named(*worst) + " leaks " + bytes_text(leaking.front().first) + " per " + worst->unit;
    if (leaking.size() > 1) {
        problem += "; " + std::to_string(leaking.size() - 1) + " more leak" + (leaking.size() == 2 ? "s" : "") + ":";
        for (std::size_t i = 1; i < leaking.size(); ++i) problem += " " + named(*leaking[i].second);
    }
    tell_parent("leak", event_line(worst->event));
    fail(c, problem);
    // Where a sanitizer's runtime is in the process: where each kind of leaked block was allocated.
    const std::string stacks = check_sanitizer_leaks();
    if (!stacks.empty()) tell_parent("sanitizer-report", stacks);
}

// A leak's reproducer replayed as `play --leaks` plays it: a leak is the
// replay's failure, with the step that leaked told as the case's is.
void replay_for_leaks(const std::string& path, session& host, int& problems) {
    repeated_tail tail;
    scenario_outline outline;
    input_error error;
    if (!check_scenario(path, error, &outline) || !find_repeated_tail(path, tail, error)) {
        tell_parent("problem", error.message);
        ++problems;
        return;
    }
    leak_watch watch(tail, nullptr);
    play_settings settings;
    settings.progress = &watch;
    play_scenario_file(path, host, stdout, settings, &outline);
    const leak_verdict verdict = judge_leak(path, tail, watch);
    if (!verdict.leaked) return;
    tell_parent("leak", tail.first_step);
    tell_parent("problem", verdict.line);
    ++problems;
}

void load_only(const case_context&) {}

struct case_form {
    const char* name;  // "random" is a family: random-1, random-2 ..., one per seed
    const char* description;
    void (*run)(const case_context&);
    const char* no_reproducer;            // why a crash or hang of it leaves none (null: it tells its steps)
    const char* failure_words = nullptr;  // what its failure's line begins with (null: nothing)
};

// The reason of the cases that call the module outside what a scenario says.
const char* const untold = "this case calls the module as no scenario does; its trace (--trace-dir) holds every call";

const char* const random_family = "random";

// The battery, in the order it runs.
const case_form case_forms[] = {
    {"load", "the module loads and has its export", load_only,
     "loading the module is all this case does, as every play of it does first"},
    {"null-host", "the export with a null host, then every code", null_host,
     "a scenario cannot call the export with a null host"},
    {"create-destroy", "one panel made and ended", create_destroy, "its steps are a scenario's start and unload"},
    {"every-code", "codes 1 to 7, with the data a real host sends", every_code, untold},
    {"command-requests", "code 3 with empty, long and dotted texts, and the names of the dictionary", command_requests,
     untold},
    {random_family, "seeded random events a real host could send", random_events, nullptr},
    {"many-panels", "twelve panels at once, events mixed among them, ended in shuffled order", many_panels, nullptr},
    {"one-after-another", "twenty panels made and ended in turn", one_after_another, untold},
    {"answer-leak",
     "panels made and ended, then each answered request and each event kind repeated: the heap must not grow with them",
     answer_leak, nullptr},
    {"out-of-contract",
     "what a real host would not send: other codes, ticks no clock gave, statuses no router has, texts past any "
     "real length",
     out_of_contract, "a scenario cannot send codes outside 1 to 7, nor a status of an index no router has",
     "a real host would not send this, but the panel should survive it: "},
};

battery_case random_case(const case_form& form, unsigned seed) {
    return battery_case{std::string(random_family) + "-" + std::to_string(seed), form.description, seed, ""};
}

// The seed of a name "random-N" (N from 1), or 0.
unsigned seed_of(const std::string& name) {
    const std::string prefix = std::string(random_family) + "-";
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    std::int32_t seed = 0;
    return parse_int(name.substr(prefix.size()), seed) && seed > 0 ? static_cast<unsigned>(seed) : 0;
}

const case_form& form_of(const battery_case& c) {
    for (const case_form& form : case_forms) {
        if (c.seed > 0 ? form.name == std::string(random_family) : c.name == form.name) return form;
    }
    return case_forms[0];
}

}  // namespace

std::string no_reproducer_reason(const battery_case& which) {
    const char* reason = form_of(which).no_reproducer;
    return reason == nullptr ? "its steps were not told" : reason;
}

std::string failure_line(const battery_case& which, const std::string& detail) {
    const char* words = form_of(which).failure_words;
    return words == nullptr || detail.empty() ? detail : words + detail;
}

namespace {

// How long a child that asked its parent to stop it waits for that before it ends itself.
constexpr int parent_wait_ms = 10000;

// Asks the parent to stop a child whose case runs past its time, telling it
// what the host was doing (only the parent ends a case as hung); then holds
// the case's end back until the parent has. It owns the thread that waits.
class watchdog {
public:
    explicit watchdog(int timeout_ms)
        : thread_([this, timeout_ms] {
              mark_host_thread();
              watch(timeout_ms);
          }) {}
    ~watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        woken_.notify_one();
        thread_.join();
    }
    watchdog(const watchdog&) = delete;
    watchdog& operator=(const watchdog&) = delete;

private:
    void watch(int timeout_ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (woken_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return done_; })) return;
        write_module_counts();  // before the parent stops this process
        tell_out_of_time(current_activity());
        std::this_thread::sleep_for(std::chrono::milliseconds(parent_wait_ms));
        std::_Exit(exit_failure);  // no parent stopped it
    }

    std::mutex mutex_;
    std::condition_variable woken_;
    bool done_ = false;
    std::thread thread_;
};

// A call into the module that runs past the per-call limit: the parent is
// asked to stop the child, as for the case's own time, with the cause ("the
// module hung (no return within N ms)"); the child ends itself if no parent
// does.
void ask_stop_for_call(const run_ending& ending, const void*) {
    write_module_counts();  // before the parent stops this process: the lines up to the hang count
    tell_call_hung(ending.cause, ending.during);
    std::this_thread::sleep_for(std::chrono::milliseconds(parent_wait_ms));
    end_at_once(exit_failure);
}

// Times every call into the module against `call_timeout_ms`.
void watch_each_call(int call_timeout_ms) {
    set_hang_handler(ask_stop_for_call, nullptr);
    start_call_watchdog(call_timeout_ms);
}

// Where a case's trace goes: its file in the trace directory, standard output
// when verbose, else nowhere. Owns the file.
class case_trace {
public:
    case_trace(const case_request& request, const battery_options& options) {
        if (!options.trace_dir.empty() && request.replay.empty()) {
            file_ = std::fopen(trace_path(options.trace_dir.full, request.name).c_str(), "w");
            if (file_ == nullptr) {
                tell_parent("problem",
                            trace_path(options.trace_dir.shown, request.name) + ": cannot write the trace file");
                problems_ = 1;
            }
        }
        const bool shown = file_ != nullptr || (options.verbose && request.replay.empty());
        out_.reset(new trace(shown ? trace_format::readable : trace_format::none, file_ != nullptr ? file_ : stdout));
    }
    ~case_trace() {
        if (file_ != nullptr) std::fclose(file_);
    }
    case_trace(const case_trace&) = delete;
    case_trace& operator=(const case_trace&) = delete;
    trace& out() { return *out_; }
    int problems() const { return problems_; }  // 1 when the file could not be written

private:
    std::FILE* file_ = nullptr;
    int problems_ = 0;
    std::unique_ptr<trace> out_;
};

// The events of the scenario file an exploration run begins with; false
// (the problem told) when it is bad.
bool read_lead(const std::string& path, std::vector<panel_event>& events, int& problems) {
    scenario_reader reader;
    input_error error;
    scenario_step step;
    panel_event event;
    if (reader.open(path, error)) {
        while (reader.next(step, error)) {
            if (event_of_step(step, event)) events.push_back(event);
        }
    }
    if (error.message.empty()) return true;
    tell_parent("problem", error.message);
    ++problems;
    return false;
}

// An exploration run in its child: the tape's events, then what the run did
// told to the parent.
void explore_in_child(const case_request& request, const battery_options& options, const host_setup& setup,
                      const command_dictionary& words, session& host, trace& out, int& problems) {
    choice_tape tape;
    const case_context c{host, words, 0, 0, problems, options.paths.router_path, &tape};
    if (!read_tape_file(request.tape, tape)) return fail(c, request.tape + ": cannot read the tape");
    std::vector<panel_event> lead;
    if (!request.lead.empty() && !read_lead(request.lead, lead, problems)) return;
    behaviour_signature signature;
    run_words learned(setup, words);
    // Told first, so that a run that crashes says so too.
    if (setup.module.counters != nullptr) tell_parent("counters", "counted");
    if (setup.module.compares != nullptr) tell_parent("compares", "traced");
    out.add_sink(signature);
    host.contract().set_where(request.name);
    explore_run(c, setup, lead, signature, learned);
    out.remove_sink(signature);
    tell_parent("branches", std::to_string(signature.branches()));
    tell_parent("behaviours", behaviours_text(signature.behaviours(), signature.events()));
}

}  // namespace

const command_dictionary* case_dictionary(const battery_options& options, std::string& error) {
    static std::string module_path;
    static std::vector<std::string> module;
    static std::string dict_path;
    static std::vector<std::string> given;
    static command_dictionary words;
    static bool made = false;
    bool changed = !made || module_path != options.paths.module_path;
    if (changed) {
        module = module_words(options.paths.module_path);
        module_path = options.paths.module_path;
    }
    std::vector<std::string> now;
    if (!options.dict_path.empty() && !read_dictionary_file(options.dict_path, now, error)) return nullptr;
    if (changed || dict_path != options.dict_path || now != given) {
        given = now;
        dict_path = options.dict_path;
        words = command_dictionary(module, given);
        made = true;
    }
    return &words;
}

std::string trace_path(const std::string& dir, const std::string& case_name) {
    return dir + "/" + case_name + ".trace";
}

std::vector<battery_case> battery_cases(const battery_options& options) {
    std::vector<battery_case> cases;
    for (const case_form& form : case_forms) {
        if (form.name != std::string(random_family)) {
            cases.push_back(battery_case{form.name, form.description, 0, ""});
            continue;
        }
        for (int i = 0; i < options.seeds; ++i)
            cases.push_back(random_case(form, static_cast<unsigned>(options.first_seed + i)));
    }
    if (options.explore_seconds > 0) cases.push_back(battery_case{explore_case_name, explore_case_description, 0, ""});
    return cases;
}

bool find_case(const std::string& name, const battery_options& options, battery_case& found) {
    for (const battery_case& each : battery_cases(options)) {
        if (each.name == name) {
            found = each;
            return true;
        }
    }
    const unsigned seed = seed_of(name);
    for (const case_form& form : case_forms) {
        if (seed > 0 && form.name == std::string(random_family)) {
            found = random_case(form, seed);
            return found.name == name;  // "random-01" is no case
        }
    }
    return false;
}

void list_cases(const battery_options& options, std::FILE* out) {
    for (const battery_case& each : battery_cases(options)) {
        const std::string seed = each.seed > 0 ? " (seed " + std::to_string(each.seed) + ")" : "";
        std::fprintf(out, "%-18s %s%s\n", each.name.c_str(), each.description.c_str(), seed.c_str());
    }
}

int run_case(const case_request& request, const battery_options& options) {
    battery_case found;
    if (request.replay.empty() && request.tape.empty() && !find_case(request.name, options, found)) {
        std::printf("no case %s\n", request.name.c_str());
        return tell_end(case_end::not_started);
    }
    host_setup setup;
    std::string error;
    const command_dictionary* words = case_dictionary(options, error);
    if (words == nullptr || !prepare_host(options.paths, setup, error)) {
        std::printf("%s\n", error.c_str());
        return tell_end(case_end::not_started);
    }
    watchdog guard(options.timeout_ms);
    watch_each_call(options.call_timeout_ms);
    case_trace traced(request, options);
    session host(setup.module, setup.world, setup.layout_dir, traced.out(), stdout);
    host.contract().on_breach([](const breach_record& found_one) { tell_parent("breach", found_one.message); });
    host.contract().on_refusal([](const refusal_record& found_one) { tell_parent("warning", found_one.message); });
    // No case reads the texts the panel sent back (a replay's player keeps
    // what its expectations read): the case's memory does not grow with them.
    host.keep_sent_texts(false);
    int problems = traced.problems();
    if (!request.replay.empty() && request.leaks) {
        replay_for_leaks(request.replay, host, problems);
    } else if (!request.replay.empty()) {
        play_scenario_file(request.replay, host, stdout);
    } else if (!request.tape.empty()) {
        explore_in_child(request, options, setup, *words, host, traced.out(), problems);
    } else {
        host.contract().set_where(found.name);
        form_of(found).run(case_context{host, *words, found.seed, options.events, problems, options.paths.router_path});
        host.destroy_all();
    }
    std::fflush(stdout);
    if (host.input_errors() > 0) return tell_end(case_end::bad_input);
    return tell_end(host.contract().breaches().empty() && problems == 0 ? case_end::passed : case_end::breached);
}

}  // namespace mivo_host_emu
