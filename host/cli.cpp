// Sub-commands play, check and run, and the hidden __case of the battery.
#include "cli.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "check/battery.h"
#include "run/console.h"
#include "process/crash_guard.h"
#include "setup.h"
#include "formats/scenario_file.h"
#include "play/player.h"
#include "world/session.h"

namespace mivo_host_emu {
namespace {

// Reads the command line of mivo_host and runs the one sub-command it names: play, check, run or
// the internal __case. run_cli vets the command word, parse_options fills a cli_options from the
// remaining arguments, and the front end for that command turns it into set-up paths, battery
// options or console options. Wrong input is reported on stderr and becomes exit_breach. The front
// ends read operands by position, so each checks their number before using them. The usage text
// leaves __case out.
const char* usage_text =
    "usage: mivo_host COMMAND [OPTIONS] MODULE [SCENARIO...]\n"
    "\n"
    "Loads a panel module by path and acts as its host: a simulated router,\n"
    "timers, panels and controls, with every message checked against the contract.\n"
    "\n"
    "commands:\n"
    "  play MODULE SCENARIO...  replay scenario files and check their expectations\n"
    "  check MODULE             run the check battery, each case in a child process\n"
    "  run MODULE               interactive console on the real clock\n"
    "\n"
    "options:\n"
    "  --router=FILE            the world's registry and routers (default: built in)\n"
    "  --layouts=DIR            where layout files are looked up (default: the module's directory)\n"
    "  --trace[=FORMAT]         readable (the default format), jsonl or none;\n"
    "                           play traces readably unless told, run and check do not trace\n"
    "  --trace-file=FILE        write the trace to FILE instead of standard output\n"
    "  --seeds=N                check: random cases to run (default 4)\n"
    "  --events=N               check: events per random case (default 300)\n"
    "  --timeout=MS             check: time allowed for each case (default 60000)\n"
    "  --verbose                check: show every case's output\n"
    "  -h, --help               this text\n"
    "\n"
    "exit codes: 0 success, 1 an expectation unmet, 2 a contract breach, bad usage or a bad input file\n";

// The member initialisers are the defaults for whatever the command line leaves out, and one
// struct serves every sub-command, so a front end may get options it never reads. For __case the
// operands differ from the order noted here: the case name comes first and the module second.
struct cli_options {
    std::vector<std::string> operands;  // MODULE, then scenarios
    std::string router_path;
    std::string layout_dir;
    std::string trace_path;
    bool trace_given = false;
    trace_format format = trace_format::readable;
    int seeds = 4;
    int first_seed = 1;
    std::vector<std::string> cases;
    bool list = false, only_failed = false;
    std::string report_path, trace_dir, reproducer_dir = "mivo_host-failures", replay;
    int events = 300;
    int timeout_ms = 60000;
    bool verbose = false;
};

// Gives back the exit code as well as printing, so that a caller can report and leave in one
// statement.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "mivo_host: %s (mivo_host --help shows the usage)\n", message.c_str());
    return exit_breach;
}

// Matches only when "=" directly follows the name, which keeps options with a common beginning
// apart: "--trace-file=x" is not taken for "--trace", nor "--seeds=4" for "--seed". "--report="
// does match and yields an empty value. On a mismatch `value` is left alone, so the calls can be
// chained.
bool value_of(const std::string& argument, const char* name, std::string& value) {
    const std::string prefix = std::string(name) + "=";
    if (argument.rfind(prefix, 0) != 0) return false;
    value = argument.substr(prefix.size());
    return true;
}

// Accepts whole numbers from `least` up to 1000000 and writes `value` only on success, so a
// rejected text leaves the default standing.
bool count_option(const std::string& text, int least, int& value) {
    std::int32_t parsed = 0;
    if (!parse_int(text, parsed) || parsed < least || parsed > 1000000) return false;
    value = parsed;
    return true;
}

// Parses the arguments after the command word. Returns -1 when all is well,
// else the exit code.
int parse_options(int argc, char** argv, int first, cli_options& o) {
    // Options and operands may be mixed in any order. A repeated option overwrites the earlier
    // one, except --case, which adds to a list. Parsing stops at the first bad argument or at a
    // request for help.
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        if (arg == "-h" || arg == "--help") {
            std::fputs(usage_text, stdout);
            return exit_ok;
        } else if (value_of(arg, "--router", value)) {
            o.router_path = value;
        } else if (value_of(arg, "--layouts", value)) {
            o.layout_dir = value;
        } else if (arg == "--trace") {
            // trace_given records that the user chose, because the format alone cannot tell a
            // default of readable from a readable that was asked for; run depends on the
            // difference.
            o.trace_given = true;
            o.format = trace_format::readable;
        } else if (value_of(arg, "--trace", value)) {
            o.trace_given = true;
            if (value == "readable") o.format = trace_format::readable;
            else if (value == "jsonl") o.format = trace_format::jsonl;
            else if (value == "none") o.format = trace_format::none;
            else return usage_error("--trace takes readable, jsonl or none, not '" + value + "'");
        } else if (value_of(arg, "--trace-file", value)) {
            o.trace_path = value;
        } else if (value_of(arg, "--seeds", value)) {
            if (!count_option(value, 0, o.seeds)) return usage_error("--seeds takes a number of 0 or more");
        } else if (value_of(arg, "--events", value)) {
            if (!count_option(value, 1, o.events)) return usage_error("--events takes a number of 1 or more");
        } else if (value_of(arg, "--timeout", value)) {
            if (!count_option(value, 1, o.timeout_ms)) return usage_error("--timeout takes milliseconds, 1 or more");
        } else if (value_of(arg, "--seed", value)) {
            if (!count_option(value, 1, o.first_seed)) return usage_error("--seed takes a number of 1 or more");
        } else if (value_of(arg, "--case", value)) {
            o.cases.push_back(value);
        } else if (arg == "--list") {
            o.list = true;
        } else if (arg == "--only-failed") {
            o.only_failed = true;
        } else if (value_of(arg, "--report", value)) {
            o.report_path = value;
        } else if (value_of(arg, "--trace-dir", value)) {
            o.trace_dir = value;
        } else if (value_of(arg, "--reproducers", value)) {
            o.reproducer_dir = value;
        } else if (value_of(arg, "--replay", value)) {
            o.replay = value;
        } else if (arg == "--verbose") {
            o.verbose = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short to count as an option and falls through to the operands, as
            // does an empty argument.
            return usage_error("unknown option " + arg);
        } else {
            o.operands.push_back(arg);
        }
    }
    return -1;
}

// Needs at least one operand, with the module in front. Callers make sure of both beforehand:
// check pads the list for --list, and hidden_case removes the case name.
setup_paths paths_of(const cli_options& o) {
    setup_paths paths;
    paths.module_path = o.operands[0];
    paths.router_path = o.router_path;
    paths.layout_dir = o.layout_dir;
    return paths;
}

// The set-up of play and run; false when an input is bad (already reported).
bool prepare(const cli_options& o, host_setup& setup) {
    std::string error;
    if (prepare_host(paths_of(o), setup, error)) return true;
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
}

// Where the trace goes; null when the file cannot be opened.
std::FILE* open_trace(const cli_options& o) {
    // An empty path means standard output, which the caller must not close. Opening with "w"
    // empties a file that already exists.
    if (o.trace_path.empty()) return stdout;
    std::FILE* file = std::fopen(o.trace_path.c_str(), "w");
    if (file == nullptr) std::fprintf(stderr, "%s: cannot write the trace file\n", o.trace_path.c_str());
    return file;
}

// Works in stages: all scenario files are checked, then the host is set up, then the trace is
// opened, and only then are the scenarios played. A typing error in the last file is thus found
// before the first one runs.
int play(const cli_options& o) {
    if (o.operands.size() < 2) return usage_error("play takes a module and one or more scenario files");
    set_activity("the check of the scenario files");
    for (std::size_t i = 1; i < o.operands.size(); ++i) {
        input_error error;  // every file is checked before anything runs
        if (!check_scenario(o.operands[i], error)) {
            std::fprintf(stderr, "%s\n", error.message.c_str());
            return exit_breach;
        }
    }
    host_setup setup;
    if (!prepare(o, setup)) return exit_breach;
    // Opened after the set-up, so that a bad module or router file does not wipe the trace of an
    // earlier run. It is opened once for all scenarios, whose traces follow each other in it.
    std::FILE* trace_out = open_trace(o);
    if (trace_out == nullptr) return exit_breach;
    install_crash_guard(exit_breach);
    bool breached = false, unmet = false, bad_input = false;
    for (std::size_t i = 1; i < o.operands.size(); ++i) {
        const std::string& path = o.operands[i];
        trace out(o.format, trace_out);
        // Each scenario gets a session of its own, so breaches and input errors are counted per
        // file; the set-up and the trace output are shared.
        session host(setup.module, setup.world, setup.layout_dir, out, stderr);
        const play_result result = play_scenario_file(path, host, stderr);
        const std::size_t breaches = host.contract().breaches().size();
        // The flags only ever turn on, and the loop goes on after a failing scenario, so one run
        // reports on every file.
        bad_input = bad_input || result.bad_input || host.input_errors() > 0;
        std::fprintf(stderr, "%s: %d of %d expectations met, %d contract breaches\n", path.c_str(),
                     result.expectations, result.expectations + result.unmet, static_cast<int>(breaches));
        breached = breached || breaches > 0;
        unmet = unmet || result.unmet > 0;
    }
    if (trace_out != stdout) std::fclose(trace_out);
    // A breach or bad input outranks an unmet expectation: with one scenario unmet and another in
    // breach, the exit code is 2, not 1.
    if (breached || bad_input) return exit_breach;
    return unmet ? exit_unmet : exit_ok;
}

// Carries the parsed options over to the battery, for the list, for a full run and for a single
// case in a child alike. An option the battery is to obey must be copied here.
battery_options battery_of(const cli_options& o) {
    battery_options b;
    b.paths = paths_of(o);
    b.seeds = o.seeds;
    b.events = o.events;
    b.timeout_ms = o.timeout_ms;
    b.verbose = o.verbose;
    // The cast cannot wrap, since parse_options lets --seed be 1 to 1000000 and the default is 1.
    b.first_seed = static_cast<unsigned>(o.first_seed);
    b.cases = o.cases;
    b.only_failed = o.only_failed;
    b.report_path = o.report_path;
    b.trace_dir = o.trace_dir;
    b.trace_as = o.trace_given ? o.format : trace_format::readable;
    b.reproducer_dir = o.reproducer_dir;
    return b;
}

int check(const cli_options& o) {
    if (o.list) {
        cli_options listed = o;
        // --list works without a module: resizing to one operand adds an empty module path, so
        // that paths_of has an element to read. Extra operands are dropped.
        listed.operands.resize(1);
        list_cases(battery_of(listed), stdout);
        return exit_ok;
    }
    if (o.operands.size() != 1) return usage_error("check takes one module");
    host_setup setup;
    std::string error;  // a bad router file or layout directory fails here, not in every case
    // The set-up made here serves only as a test and is thrown away; the battery gets the paths,
    // not the prepared world.
    if (!prepare_world(paths_of(o), setup, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return exit_breach;
    }
    return run_battery(battery_of(o), stdout);
}

int hidden_case(const cli_options& o) {
    if (o.operands.size() != 2) return usage_error("__case takes a case name and a module");
    cli_options shifted = o;
    // Drops the case name so that the module becomes operand 0, where paths_of looks for it: the
    // operands "replay", "panel.so" become just "panel.so". The name is still read from the
    // untouched `o` below.
    shifted.operands.erase(shifted.operands.begin());
    // Replaces the exit code set in run_cli, so that a crash in this process ends with
    // case_crashed rather than with the general exit_breach.
    install_crash_guard(case_crashed);
    const int code = run_case(case_request{o.operands[0], o.replay}, battery_of(shifted));
    std::fflush(stdout);
    return code;
}

int run(const cli_options& o) {
    if (o.operands.size() != 1) return usage_error("run takes one module");
    host_setup setup;
    if (!prepare(o, setup)) return exit_breach;
    install_crash_guard(exit_breach);
    console_options c;
    // The console stays untraced unless --trace was given; passing o.format straight on would
    // trace readably by default.
    c.format = o.trace_given ? o.format : trace_format::none;
    const int code = run_console(setup, c, std::cin, stdout);
    // _Exit runs no destructors or exit handlers and need not flush the streams, so both are
    // flushed by hand first. This function therefore never returns to run_cli.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);  // the input thread may still be blocked in a read
}

}  // namespace

int run_cli(int argc, char** argv) {
    // Usage shown for lack of a command is an error and goes to stderr with exit_breach; usage
    // that was asked for goes to stdout with exit_ok.
    if (argc < 2) {
        std::fputs(usage_text, stderr);
        return exit_breach;
    }
    const std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(usage_text, stdout);
        return exit_ok;
    }
    // The command must be the first argument: "mivo_host --verbose check m" is refused here as an
    // unknown command.
    if (command != "play" && command != "check" && command != "run" && command != "__case")
        return usage_error("unknown command '" + command + "'");
    install_crash_guard(exit_breach);  // the host's own faults are reported from the start
    cli_options o;
    const int parsed = parse_options(argc, argv, 2, o);
    // Zero counts as finished too, since --help returns exit_ok; only -1 means carry on.
    if (parsed >= 0) return parsed;
    // __case is let through because hidden_case counts its own operands, and --list because check
    // can do without a module. With play or run, --list does not help: both still refuse an empty
    // operand list.
    if (o.operands.empty() && command != "__case" && !o.list) return usage_error(command + " needs a module");
    if (command == "play") return play(o);
    if (command == "check") return check(o);
    if (command == "run") return run(o);
    return hidden_case(o);
}

}  // namespace mivo_host_emu
