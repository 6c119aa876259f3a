// The check battery's cases, and a case's side in its child process.
#include "check/battery.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "check/case_child.h"
#include "check/case_result.h"
#include "formats/scenario_writer.h"
#include "formats/text_file.h"
#include "play/player.h"
#include "process/crash_guard.h"
#include "process/exit_codes.h"
#include "world/session.h"

namespace mivo_host_emu {
namespace {

// Texts a random case sends; within the contract (no quote followed by a space).
const char* const sample_texts[] = {"",
                                    "abc",
                                    "SRC 3",
                                    "it's",
                                    "a=b=c",
                                    "x.y.z=w",
                                    "index=3",
                                    "index=-3",
                                    "index=0",
                                    "return=all",
                                    "return=x",
                                    "_events",
                                    "_commands",
                                    "select=-1",
                                    "%1 %2",
                                    "tab\there",
                                    "\xc3\xa9t\xc3\xa9"};

// Letters cycle from a to z, so a length of 28 ends in yzab; with no quote in it, the text stays
// within the contract at any length.
std::string long_text(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

// Drives one session for a case; owns the random generator. A random case
// tells its parent each event as a scenario line before performing it.
class case_driver {
public:
    case_driver(session& host, unsigned seed, bool telling = false) : host_(host), random_(seed), telling_(telling) {}

    // Draws from 0 to limit - 1, so limit must be at least 1. Adding, dropping or moving a draw
    // changes what a seed does from there on. The standard fixes the generator's numbers but not
    // how the distribution maps them, so a seed is sure to repeat its events only with the same
    // standard library.
    int below(int limit) { return std::uniform_int_distribution<int>(0, limit - 1)(random_); }
    const char* some_text() {
        return sample_texts[below(static_cast<int>(sizeof sample_texts / sizeof *sample_texts))];
    }

    // One event of any kind the host may send within the contract.
    void random_event(int who) {
        // many_panels and one_after_another pass panels they have not checked, so one that is not
        // alive is skipped here, before any draw.
        if (!host_.alive(who)) return;
        // Ten equal chances: a pick takes 0 to 2, three in ten, and record_something gets the one
        // left over, 9.
        switch (below(10)) {
        case 0:
        case 1:
        case 2: pick_something(who); break;
        case 3: press_something(who); break;
        case 4: status_something(who); break;
        case 5: route_something(); break;
        case 6: wait_some(); break;
        case 7: request_something(who); break;
        case 8: value_something(who); break;
        default: record_something(who); break;
        }
    }

    void pick_something(int who) {
        std::vector<std::pair<std::string, const control*>> selectors;
        for (const panel_layout& panel : host_.view().panels(who)) {
            for (const control& each : panel.controls) {
                if (each.kind == control_kind::selector) selectors.emplace_back(panel.id, &each);
            }
        }
        // Without a selector on the panels the event becomes a press, so the step is not lost.
        if (selectors.empty()) return press_something(who);
        const auto& chosen = selectors[static_cast<std::size_t>(below(static_cast<int>(selectors.size())))];
        // Items are numbered from 1: with 5 items, below(5) gives 0 to 4 and the pick 1 to 5.
        const std::int32_t item = 1 + below(chosen.second->items);
        tell([&](scenario_writer& w) { w.pick(chosen.first, chosen.second->id, item); });
        std::string error;
        host_.pick(who, chosen.first, chosen.second->id, item, error);
    }

    // Starts from fixed ids, panel 1 three times in four and Sources twice in three, which need
    // not be in a loaded layout. Then, half the time when there are panels, it takes one of those
    // and one of its controls; a chosen panel without controls keeps the fixed control id.
    void press_something(int who) {
        const auto& panels = host_.view().panels(who);
        std::string panel = below(4) == 0 ? "2" : "1";
        std::string control_id = below(3) == 0 ? "ActionAll" : "Sources";
        if (!panels.empty() && below(2) == 0) {
            const panel_layout& chosen = panels[static_cast<std::size_t>(below(static_cast<int>(panels.size())))];
            panel = chosen.id;
            if (!chosen.controls.empty())
                control_id =
                    chosen.controls[static_cast<std::size_t>(below(static_cast<int>(chosen.controls.size())))].id;
        }
        const std::string command = some_text();
        // Leaving before tell keeps such a press out of the told steps, so the steps told and the
        // events performed stay the same.
        if (!press_not_run(host_.view(), who, panel, control_id).empty()) return;  // play would not run it
        tell([&](scenario_writer& w) { w.press(panel, control_id, command); });
        host_.button(who, panel, control_id, command);
    }

    void status_something(int who) {
        const std::int32_t devices[] = {12, 12, 0, 13, -1};
        // Repeated entries weight the draw: device 12 comes up two times in five and index 64 two
        // in seven, so both meet in about 4 of 35 statuses.
        const std::int32_t indexes[] = {64, 64, 63, 1, 0, -5, 1000};
        const std::int32_t device = devices[below(5)], index = indexes[below(7)];
        const std::string text = below(10) == 0 ? long_text(1000) : some_text();
        if (!status_not_run(host_.view(), device, index).empty()) return;  // play would not run it
        tell([&](scenario_writer& w) { w.status(device, index, text); });
        host_.router_status(who, device, index, text);
    }

    void route_something() {
        const auto& routers = host_.view().routers();
        if (routers.empty()) return;
        const router_setup& router = routers[static_cast<std::size_t>(below(static_cast<int>(routers.size())))];
        const std::int32_t source = 1 + below(static_cast<int>(router.labels.size()));
        // One time in three the destination is 64; otherwise it runs from 1 to the size of routed,
        // so 16 entries give 1 to 16.
        const std::int32_t destination = below(3) == 0 ? 64 : 1 + below(static_cast<int>(router.routed.size()));
        tell([&](scenario_writer& w) { w.route(router.device, source, destination); });
        std::string error;
        host_.route(router.device, source, destination, error);
    }

    void wait_some() {
        const int milliseconds = below(450);
        tell([&](scenario_writer& w) { w.wait(milliseconds); });
        host_.advance(milliseconds);
    }

    void request_something(int who) {
        const bool null_text = below(8) == 0;
        // A null request draws no text. The writer gets a null pointer for it too, which keeps it
        // apart from a request with an empty text.
        const std::string text = null_text ? std::string() : some_text();
        tell([&](scenario_writer& w) { w.request(null_text ? nullptr : &text); });
        host_.request(who, null_text ? nullptr : text.c_str());
    }

    void value_something(int who) {
        // below(2001) gives 0 to 2000, so the value runs from -1000 to 1000, both ends included.
        const std::int32_t value = below(2001) - 1000;
        tell([&](scenario_writer& w) { w.value(value); });
        host_.value_notice(who, value);
    }

    void record_something(int who) {
        const std::string text = some_text();
        tell([&](scenario_writer& w) { w.record(text); });
        host_.record_notice(who, text);
    }

    // Every message code once or more, with data the contract allows.
    void every_code(int who) {
        for (const int code : {0, 8, -1, 100}) host_.raw_code(who, code, 0);
        host_.raw_code(who, 5, 0);
        host_.router_status(who, 12, 64, "SRC 1");
        host_.router_status(who, 12, 64, "");
        host_.router_status(who, 0, 0, long_text(1000));
        host_.button(who, "1", "Sources", "index=3");
        host_.button(who, "2", "Sources", "index=3");
        host_.button(who, "1", "Other", "");
        host_.advance(1000);
        for (const char* text : {"return=all", "_events", ""}) host_.request(who, text);
        host_.request(who, nullptr);
        host_.timer_tick(who, 1);
        host_.timer_tick(who, 7);
        host_.record_notice(who, "record");
        host_.value_notice(who, 7);
        host_.value_notice(who, -1);
        host_.advance(1000);
    }

    void command_requests(int who) {
        for (const char* text : sample_texts) host_.request(who, text);
        host_.request(who, nullptr);
        // The temporary string lives until the whole statement ends, so its characters stay valid
        // throughout the call.
        host_.request(who, long_text(5000).c_str());
        std::string dots;
        // Forty times "a." and then "=v" make 82 characters, with the last of the forty dots right
        // before the equals sign.
        for (int i = 0; i < 40; ++i) dots += "a.";
        host_.request(who, (dots + "=v").c_str());
    }

private:
    // Tells the parent the step `write` makes, when this case tells its steps.
    template <typename Write>
    void tell(Write write) {
        // Leaving before write runs means a case that does not tell its steps builds no scenario
        // text.
        if (!telling_) return;
        scenario_writer one;
        write(one);
        // The step goes out as a line without its newline, and nothing is sent when the writer
        // wrote nothing.
        std::string line = one.text();
        while (!line.empty() && line.back() == '\n') line.pop_back();
        if (!line.empty()) tell_parent("step", line);
    }

    session& host_;
    std::mt19937 random_;
    bool telling_;
};

// What a case is given: its session, for a random case its seed and length,
// and the count of its failures that are no breach.
struct case_context {
    session& host;
    unsigned seed;
    int events;
    // Refers to the counter in run_case, which starts with the trace's problems. The context is
    // passed as const, yet fail can still add to the count through the reference.
    int& problems;
};

// A failure of the case that is no breach, told to the parent.
void fail(const case_context& c, const std::string& problem) {
    tell_parent("problem", problem);
    // Telling alone would not fail the case: run_case reads this count, and a count above 0 keeps
    // the case from passing even when the checker has no breach.
    ++c.problems;
}

// One panel, made with the host or a null one, then every code.
void every_code_on(const case_context& c, bool with_host) {
    // The seed has no effect here, since every_code draws nothing.
    case_driver driver(c.host, 1);
    const int who = c.host.create("", with_host);
    if (c.host.alive(who)) driver.every_code(who);
}

void null_host(const case_context& c) { every_code_on(c, false); }

// Only makes the panel; destroy_all in run_case ends it, before the verdict is taken.
void create_destroy(const case_context& c) {
    const int who = c.host.create("");
    if (!c.host.view().made(who)) fail(c, "the export made no panel");
}

void every_code(const case_context& c) { every_code_on(c, true); }

void command_requests(const case_context& c) {
    case_driver driver(c.host, 1);
    const int who = c.host.create("");
    if (c.host.alive(who)) driver.command_requests(who);
}

void random_events(const case_context& c) {
    case_driver seeded(c.host, c.seed, true);
    const int who = c.host.create("");
    // Stops once the panel is no longer alive, so fewer events than asked for may run.
    for (int i = 0; i < c.events && c.host.alive(who); ++i) seeded.random_event(who);
}

void many_panels(const case_context& c) {
    case_driver mixed(c.host, 99);
    std::vector<int> panels;
    for (int i = 0; i < 12; ++i) panels.push_back(c.host.create(""));
    // 600 events over twelve panels come to about fifty each. An event for a panel no longer alive
    // does nothing but still uses up its turn.
    for (int i = 0; i < 600; ++i) mixed.random_event(panels[static_cast<std::size_t>(mixed.below(12))]);
    std::shuffle(panels.begin(), panels.end(), std::mt19937(7));
    for (const int who : panels) c.host.destroy(who);
}

void one_after_another(const case_context& c) {
    // Made once, outside the loop, so the draws go on from round to round; a driver made inside
    // with seed 1 would start each of the twenty panels on the same draw.
    case_driver driver(c.host, 1);
    for (int round = 0; round < 20; ++round) {
        const int who = c.host.create("");
        driver.random_event(who);
        c.host.destroy(who);
    }
}

// Has no events to send: the set-up and session that run_case makes around it are the whole test.
void load_only(const case_context&) {}

struct case_form {
    const char* name;  // "random" is a family: random-1, random-2 ..., one per seed
    const char* description;
    // Called with a session made for this case alone. It may leave panels behind, since run_case
    // ends them afterwards.
    void (*run)(const case_context&);
};

const char* const random_family = "random";

// The battery, in the order it runs.
const case_form case_forms[] = {
    {"load", "the module loads and has its export", load_only},
    {"null-host", "the export with a null host, then every code", null_host},
    {"create-destroy", "one panel made and ended", create_destroy},
    {"every-code", "codes -1, 0, 1 to 8 and 100, with the data the contract allows", every_code},
    {"command-requests", "code 3 with null, empty, long and dotted texts", command_requests},
    {random_family, "seeded random events within the contract", random_events},
    {"many-panels", "twelve panels at once, events mixed among them, ended in shuffled order", many_panels},
    {"one-after-another", "twenty panels made and ended in turn", one_after_another},
};

battery_case random_case(const case_form& form, unsigned seed) {
    return battery_case{std::string(random_family) + "-" + std::to_string(seed), form.description, seed};
}

// The seed of a name "random-N" (N from 1), or 0.
unsigned seed_of(const std::string& name) {
    // For random-12 the rest after the prefix, 12, is the seed; random-0 gives 0. A name shorter
    // than the prefix simply compares unequal.
    const std::string prefix = std::string(random_family) + "-";
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    std::int32_t seed = 0;
    return parse_int(name.substr(prefix.size()), seed) && seed > 0 ? static_cast<unsigned>(seed) : 0;
}

// A seed above 0 marks a random case, whose name, such as random-3, is not the form's own; the
// others are found by their exact name.
const case_form& form_of(const battery_case& c) {
    for (const case_form& form : case_forms) {
        if (c.seed > 0 ? form.name == std::string(random_family) : c.name == form.name) return form;
    }
    return case_forms[0];
}

// Asks the parent to stop a child whose case runs past its time, telling it
// what the host was doing (only the parent ends a case as hung); then holds
// the case's end back until the parent has. It owns the thread that waits.
class watchdog {
public:
    explicit watchdog(int timeout_ms) : thread_([this, timeout_ms] { watch(timeout_ms); }) {}
    ~watchdog() {
        {
            // done_ changes under the mutex, so the waiting thread cannot miss it between testing
            // it and going to sleep. Once the time has run out, that thread keeps the mutex, and
            // the destructor blocks here: this is what holds the case's end back.
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        woken_.notify_one();
        // The lock must be gone by now: the thread takes the mutex again to wake, and joining
        // while holding it would wait forever.
        thread_.join();
    }
    watchdog(const watchdog&) = delete;
    watchdog& operator=(const watchdog&) = delete;

private:
    static constexpr int parent_wait_ms = 10000;

    void watch(int timeout_ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers a done_ set before the wait began and wakes without cause; true
        // means the case ended in time.
        if (woken_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return done_; })) return;
        tell_out_of_time(current_activity());
        // Sleeps with the mutex still held, so a case that finishes late cannot get past the
        // destructor and report a normal end.
        std::this_thread::sleep_for(std::chrono::milliseconds(parent_wait_ms));
        // Ends the process from this thread without destructors or exit handlers, as the case's
        // own thread may never return.
        std::_Exit(exit_breach);  // no parent stopped it
    }

    std::mutex mutex_;
    std::condition_variable woken_;
    bool done_ = false;
    // Declared last, so that mutex_, woken_ and done_ exist before the thread that uses them
    // starts.
    std::thread thread_;
};

// A call into the module that runs past the per-call limit: the parent is
// asked to stop the child, as for the case's own time, with the cause; the
// crash guard ends the run if no parent does.
void ask_stop_for_call(const char* cause) {
    tell_call_hung(cause, current_activity());
    std::this_thread::sleep_for(std::chrono::milliseconds(10000));
}

// Times every call into the module against `call_timeout_ms`.
void watch_each_call(int call_timeout_ms) {
    set_hang_hook(ask_stop_for_call);
    start_call_watchdog(call_timeout_ms);
}

// Where a case's trace goes: its file in the trace directory, standard output
// when verbose, else nowhere. Owns the file.
class case_trace {
public:
    case_trace(const case_request& request, const battery_options& options) {
        if (!options.trace_dir.empty() && request.replay.empty()) {
            const std::string path = trace_path(options.trace_dir, request.name);
            file_ = std::fopen(path.c_str(), "w");
            if (file_ == nullptr) {
                tell_parent("problem", path + ": cannot write the trace file");
                // Goes into run_case's count: the case still runs to its end, but does not pass
                // without its trace file.
                problems_ = 1;
            }
        }
        // An open file gets the trace. Without one, a verbose run shows it on standard output,
        // also when the file could not be opened. A replay opens no file and shows no trace.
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

}  // namespace

std::string trace_path(const std::string& dir, const std::string& case_name) {
    return dir + "/" + case_name + ".trace";
}

std::vector<battery_case> battery_cases(const battery_options& options) {
    std::vector<battery_case> cases;
    for (const case_form& form : case_forms) {
        // Compared as a std::string, because comparing two char pointers would compare addresses
        // and not the names.
        if (form.name != std::string(random_family)) {
            cases.push_back(battery_case{form.name, form.description, 0});
            continue;
        }
        // A first seed of 5 with 3 seeds gives random-5, random-6 and random-7.
        for (int i = 0; i < options.seeds; ++i)
            cases.push_back(random_case(form, static_cast<unsigned>(options.first_seed + i)));
    }
    return cases;
}

bool find_case(const std::string& name, const battery_options& options, battery_case& found) {
    for (const battery_case& each : battery_cases(options)) {
        if (each.name == name) {
            found = each;
            return true;
        }
    }
    // A random case need not be among the chosen seeds: with the default seeds 1 to 4, random-9 is
    // still built from its name.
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
    if (request.replay.empty() && !find_case(request.name, options, found)) {
        std::printf("no case %s\n", request.name.c_str());
        return tell_end(case_end::not_started);
    }
    host_setup setup;
    std::string error;
    if (!prepare_host(options.paths, setup, error)) {
        std::printf("%s\n", error.c_str());
        return tell_end(case_end::not_started);
    }
    watchdog guard(options.timeout_ms);
    watch_each_call(options.call_timeout_ms);
    case_trace traced(request, options);
    session host(setup.module, setup.world, setup.layout_dir, traced.out(), stdout);
    host.contract().on_breach([](const breach_record& found_one) { tell_parent("breach", found_one.message); });
    int problems = traced.problems();
    if (!request.replay.empty()) {
        play_scenario_file(request.replay, host, stdout);
    } else {
        host.contract().set_where(found.name);
        form_of(found).run(case_context{host, found.seed, options.events, problems});
        host.destroy_all();
    }
    std::fflush(stdout);
    if (host.input_errors() > 0) return tell_end(case_end::bad_input);
    return tell_end(host.contract().breaches().empty() && problems == 0 ? case_end::passed : case_end::breached);
}

}  // namespace mivo_host_emu
