// Options that more than one sub-command takes, each declared by the front
// end that takes it (a sub-command declares only the options it acts on, so
// that any other is an error). The CLI11 application itself is in cli.cpp.
#ifndef MIVO_HOST_COMMAND_OPTIONS_H
#define MIVO_HOST_COMMAND_OPTIONS_H

#include <cstdio>
#include <string>

#include "setup/setup.h"
#include "setup/user_path.h"
#include "world/trace.h"

namespace CLI {
class App;
class Validator;
}

namespace mivo_host_emu {

// Refuses an empty value: an empty path or number is a mistake, never "the default".
const CLI::Validator& not_empty_value();

// The MODULE operand, into `paths.module_path`.
void add_module_operand(CLI::App& command, setup_paths& paths);
// --router=FILE and --layouts=DIR, into `paths`.
void add_world_options(CLI::App& command, setup_paths& paths);
// An option NAME=N (N a whole number from `least` to 1,000,000) into `value`,
// which keeps its default when the option is not given.
void add_count_option(CLI::App& command, const std::string& name, int& value, int least,
                      const std::string& description);

// An option NAME=PATH into `value`: the path as given, and from the root as
// it was read (every front end opens the full path, and prints the given one).
void add_path_option(CLI::App& command, const std::string& name, user_path& value, const std::string& type_name,
                     const std::string& description);

// --record=FILE into `file`: where the session is written, when it ends, as
// a scenario that play replays.
void add_record_option(CLI::App& command, user_path& file);

// What --trace and --trace-file asked for.
struct trace_options {
    std::string format;  // empty: not given; else readable, jsonl or none
    user_path file;      // empty: standard output
};
void add_trace_options(CLI::App& command, trace_options& trace);
// The format asked for; without --trace, readable when a trace file is named, else `unless_told`.
trace_format format_of(const trace_options& trace, trace_format unless_told);
// Where the trace goes: standard output, which is never its own to close,
// or the trace file it opened, which it closes once (at close() or its end).
class trace_output {
public:
    trace_output() = default;
    ~trace_output() { close(); }
    trace_output(const trace_output&) = delete;
    trace_output& operator=(const trace_output&) = delete;

    // Standard output, or the file named; false (reported) when the file
    // cannot be written.
    bool open(const trace_options& trace);
    // Standard output, the file, or null when none is open.
    std::FILE* file() const { return file_; }
    // Closes the file; standard output is left open.
    void close();

private:
    std::FILE* file_ = nullptr;
    bool owned_ = false;  // file_ is the trace file, opened here
};

// What a front end that runs the module starts with.
struct front_end_start {
    host_setup setup;    // the world, the layout directory, the module loaded
    trace_output trace;  // where the trace goes
};
// A call timeout of start_front_end's: calls into the module are not timed.
constexpr int untimed_calls = 0;
// What start_front_end loads: the module and the world, or the world only
// (serve loads a copy of the module file of its own, serve/module_build).
enum class module_start { load, world_only };
// The one start of a front end that runs the module: `paths` prepared, the
// trace opened, the crash guard installed (a crash ends with exit_failure)
// and, unless `call_timeout_ms` is untimed_calls, the call watchdog started.
// False when an input is bad or the trace cannot be written (reported, one
// line on standard error). A front end that takes an end asked from outside
// makes its end_signals before it, so that no thread of ours takes a signal.
bool start_front_end(const setup_paths& paths, const trace_options& trace, int call_timeout_ms,
                     front_end_start& started, module_start module = module_start::load);

}  // namespace mivo_host_emu

#endif
