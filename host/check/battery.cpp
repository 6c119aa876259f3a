// The check battery's cases and its report.
#include "check/battery.h"

#include <algorithm>
#include <random>

#include "world/session.h"

namespace mivo_host_emu {
namespace {

// Texts a random case sends; within the contract (no quote followed by a space).
const char* const sample_texts[] = {"", "abc", "SRC 3", "it's", "a=b=c", "x.y.z=w", "index=3", "index=-3",
                                    "index=0", "return=all", "return=x", "_events", "_commands", "select=-1",
                                    "%1 %2", "tab\there", "\xc3\xa9t\xc3\xa9"};

std::string long_text(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

// Drives one session for a case; owns the random generator.
class case_driver {
public:
    case_driver(session& host, unsigned seed) : host_(host), random_(seed) {}

    int below(int limit) { return std::uniform_int_distribution<int>(0, limit - 1)(random_); }
    const char* some_text() { return sample_texts[below(static_cast<int>(sizeof sample_texts / sizeof *sample_texts))]; }

    // One event of any kind the host may send within the contract.
    void random_event(int who) {
        if (!host_.alive(who)) return;
        switch (below(10)) {
        case 0: case 1: case 2: pick_something(who); break;
        case 3: press_something(who); break;
        case 4: status_something(who); break;
        case 5: route_something(); break;
        case 6: host_.advance(below(450)); break;
        case 7: host_.request(who, below(8) == 0 ? nullptr : some_text()); break;
        case 8: host_.value_notice(who, below(2001) - 1000); break;
        default: host_.record_notice(who, some_text()); break;
        }
    }

    void pick_something(int who) {
        std::vector<std::pair<std::string, const control*>> selectors;
        for (const panel_layout& panel : host_.the_world().space(who).panels) {
            for (const control& each : panel.controls) {
                if (each.kind == control_kind::selector) selectors.emplace_back(panel.id, &each);
            }
        }
        if (selectors.empty()) return press_something(who);
        const auto& chosen = selectors[static_cast<std::size_t>(below(static_cast<int>(selectors.size())))];
        std::string error;
        host_.pick(who, chosen.first, chosen.second->id, 1 + below(chosen.second->items), error);
    }

    void press_something(int who) {
        const auto& panels = host_.the_world().space(who).panels;
        std::string panel = below(4) == 0 ? "2" : "1";
        std::string control_id = below(3) == 0 ? "ActionAll" : "Sources";
        if (!panels.empty() && below(2) == 0) {
            const panel_layout& chosen = panels[static_cast<std::size_t>(below(static_cast<int>(panels.size())))];
            panel = chosen.id;
            if (!chosen.controls.empty())
                control_id = chosen.controls[static_cast<std::size_t>(below(static_cast<int>(chosen.controls.size())))].id;
        }
        host_.button(who, panel, control_id, some_text());
    }

    void status_something(int who) {
        const std::int32_t devices[] = {12, 12, 0, 13, -1};
        const std::int32_t indexes[] = {64, 64, 63, 1, 0, -5, 1000};
        host_.router_status(who, devices[below(5)], indexes[below(7)], below(10) == 0 ? long_text(1000) : some_text());
    }

    void route_something() {
        const auto& routers = host_.the_world().routers();
        if (routers.empty()) return;
        const router_setup& router = routers[static_cast<std::size_t>(below(static_cast<int>(routers.size())))];
        std::string error;
        host_.route(router.device, 1 + below(static_cast<int>(router.labels.size())),
                    below(3) == 0 ? 64 : 1 + below(static_cast<int>(router.routed.size())), error);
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
        host_.request(who, long_text(5000).c_str());
        std::string dots;
        for (int i = 0; i < 40; ++i) dots += "a.";
        host_.request(who, (dots + "=v").c_str());
    }

private:
    session& host_;
    std::mt19937 random_;
};

// What a case is given: its session, the directory text for the export, and
// for a random case its seed and length.
struct case_context {
    session& host;
    unsigned seed;
    int events;
};

void null_host(const case_context& c) {
    case_driver driver(c.host, 1);
    const int who = c.host.create("", false);
    if (c.host.alive(who)) driver.every_code(who);
}

void create_destroy(const case_context& c) { c.host.create(""); }

void every_code(const case_context& c) {
    case_driver driver(c.host, 1);
    const int who = c.host.create("");
    if (c.host.alive(who)) driver.every_code(who);
}

void command_requests(const case_context& c) {
    case_driver driver(c.host, 1);
    const int who = c.host.create("");
    if (c.host.alive(who)) driver.command_requests(who);
}

void random_events(const case_context& c) {
    case_driver seeded(c.host, c.seed);
    const int who = c.host.create("");
    for (int i = 0; i < c.events && c.host.alive(who); ++i) seeded.random_event(who);
}

void many_panels(const case_context& c) {
    case_driver mixed(c.host, 99);
    std::vector<int> panels;
    for (int i = 0; i < 12; ++i) panels.push_back(c.host.create(""));
    for (int i = 0; i < 600; ++i) mixed.random_event(panels[static_cast<std::size_t>(mixed.below(12))]);
    std::shuffle(panels.begin(), panels.end(), std::mt19937(7));
    for (const int who : panels) c.host.destroy(who);
}

void one_after_another(const case_context& c) {
    case_driver driver(c.host, 1);
    for (int round = 0; round < 20; ++round) {
        const int who = c.host.create("");
        driver.random_event(who);
        c.host.destroy(who);
    }
}

void load_only(const case_context&) {}

struct case_form {
    const char* name;  // "random" is a family: random-1 ... random-N, one per seed
    const char* description;
    void (*run)(const case_context&);
};

// The battery, in the order it runs.
const case_form case_forms[] = {
    {"load", "the module loads and has its export", load_only},
    {"null-host", "the export with a null host, then every code", null_host},
    {"create-destroy", "one panel made and ended", create_destroy},
    {"every-code", "codes -1, 0, 1 to 8 and 100, with the data the contract allows", every_code},
    {"command-requests", "code 3 with null, empty, long and dotted texts", command_requests},
    {"random", "seeded random events within the contract", random_events},
    {"many-panels", "twelve panels at once, events mixed among them, ended in shuffled order", many_panels},
    {"one-after-another", "twenty panels made and ended in turn", one_after_another},
};

const char* ending_word(const case_outcome& outcome) {
    switch (outcome.how) {
    case case_outcome::ending::exited:
        return outcome.code == case_passed ? "ok" : outcome.code == case_crashed ? "CRASHED" : "FAILED";
    case case_outcome::ending::crashed: return "CRASHED";
    case case_outcome::ending::hung: return "HUNG";
    default: return "FAILED";
    }
}

std::string describe(const case_outcome& outcome) {
    switch (outcome.how) {
    case case_outcome::ending::exited:
        if (outcome.code == case_breached) return "contract breaches";
        if (outcome.code == case_crashed) return "the module crashed";
        if (outcome.code == case_not_started) return "the case could not start";
        if (outcome.code == case_bad_input) return "a bad input file";
        return outcome.code == case_passed ? "" : "exit code " + std::to_string(outcome.code);
    case case_outcome::ending::crashed: return "the module crashed (" + std::to_string(outcome.code) + ")";
    case case_outcome::ending::hung: return "no end within the time allowed; stopped";
    default: return "the child process did not start";
    }
}

void print_output(std::FILE* out, const std::string& output) {
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::fprintf(out, "          %s\n", output.substr(start, end - start).c_str());
        start = end + 1;
    }
}

}  // namespace

std::vector<battery_case> battery_cases(const battery_options& options) {
    std::vector<battery_case> cases;
    for (const case_form& form : case_forms) {
        if (std::string(form.name) != "random") {
            cases.push_back(battery_case{form.name, form.description, 0});
            continue;
        }
        for (int seed = 1; seed <= options.seeds; ++seed)
            cases.push_back(battery_case{"random-" + std::to_string(seed), form.description, static_cast<unsigned>(seed)});
    }
    return cases;
}

int run_case(const std::string& name, const battery_options& options) {
    const std::vector<battery_case> cases = battery_cases(options);
    const auto found = std::find_if(cases.begin(), cases.end(), [&](const battery_case& c) { return c.name == name; });
    if (found == cases.end()) {
        std::printf("no case %s\n", name.c_str());
        return case_not_started;
    }
    host_setup setup;
    std::string error;
    if (!prepare_host(options.paths, setup, error)) {
        std::printf("%s\n", error.c_str());
        return case_not_started;
    }
    trace quiet(options.verbose ? trace_format::readable : trace_format::none, stdout);
    session host(setup.module, setup.world, setup.layout_dir, quiet, stdout);
    host.contract().set_where(name);
    const std::string family = found->seed > 0 ? "random" : name;
    for (const case_form& form : case_forms) {
        if (family == form.name) form.run(case_context{host, found->seed, options.events});
    }
    host.destroy_all();
    std::fflush(stdout);
    if (host.input_errors() > 0) return case_bad_input;
    return host.contract().breaches().empty() ? case_passed : case_breached;
}

int run_battery(const battery_options& options, std::FILE* out) {
    const std::vector<battery_case> cases = battery_cases(options);
    std::fprintf(out, "checking %s\n", options.paths.module_path.c_str());
    int failed = 0, ran = 0;
    for (const battery_case& each : cases) {
        const std::string& name = each.name;
        const case_outcome outcome = run_case_in_child(name, options);
        ++ran;
        const bool passed = outcome.how == case_outcome::ending::exited && outcome.code == case_passed;
        if (!passed) ++failed;
        const std::string detail = describe(outcome);
        std::fprintf(out, "  %-8s %s%s%s\n", ending_word(outcome), name.c_str(), detail.empty() ? "" : ": ",
                     detail.c_str());
        if (!passed || options.verbose) print_output(out, outcome.output);
        std::fflush(out);
        if (name == "load" && !passed) break;  // nothing else can run
    }
    const int total = static_cast<int>(cases.size());
    std::fprintf(out, "%d cases: %d passed, %d failed", total, ran - failed, failed);
    if (ran < total) std::fprintf(out, ", %d not run", total - ran);
    std::fprintf(out, "\n");
    return failed == 0 ? 0 : 2;
}

}  // namespace mivo_host_emu
