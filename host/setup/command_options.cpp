// The shared options of the sub-commands.
#include "setup/command_options.h"

#include <CLI/CLI.hpp>

#include "formats/text_file.h"
#include "formats/text_safety.h"
#include "process/crash_guard.h"
#include "process/exit_codes.h"

namespace mivo_host_emu {
// Declares the options that sub-commands share and turns the parsed values into a trace format, an
// output stream and a prepared host. Each declaring function binds a caller's field by reference,
// so that field must still exist when CLI11 parses. Values are checked during parsing, which lets
// the later helpers rely on them. This validator is built once, on first use, and shared by the
// options that refuse an empty value.
const CLI::Validator& not_empty_value() {
    static const CLI::Validator check(
        [](std::string& value) { return value.empty() ? std::string("the value is empty") : std::string(); }, "", "");
    return check;
}

void add_module_operand(CLI::App& command, setup_paths& paths) {
    command.add_option("MODULE", paths.module_path, "the panel module (a .so or .dll), by path")
        ->required()
        ->type_name("")
        ->check(not_empty_value());
}

void add_world_options(CLI::App& command, setup_paths& paths) {
    command.add_option("--router", paths.router_path, "the world's registry and routers (default: built in)")
        ->type_name("FILE")
        ->check(not_empty_value());
    command
        .add_option("--layouts", paths.layout_dir, "where layout files are looked up (default: the module's folder)")
        ->type_name("DIR")
        ->check(not_empty_value());
}

void add_count_option(CLI::App& command, const std::string& name, int& value, int least,
                      const std::string& description) {
    // The lower bound is captured by value because the check runs at parse time, after this
    // function has returned. With a least of 1, "0" and "1000001" are refused and "1000000"
    // passes.
    const CLI::Validator count(
        [least](std::string& text) {
            std::int32_t parsed = 0;
            if (parse_int(text, parsed) && parsed >= least && parsed <= 1000000) return std::string();
            return "takes a whole number from " + std::to_string(least) + " to 1000000, not '" + echoed(text) + "'";
        },
        "", "");
    // The help text quotes the value held at this moment, so the caller must set the default
    // before declaring the option.
    command.add_option(name, value, description + " (default " + std::to_string(value) + ")")
        ->type_name("N")
        ->check(count);
}

void add_path_option(CLI::App& command, const std::string& name, user_path& value, const std::string& type_name,
                     const std::string& description) {
    command.add_option(name, value.shown, description)
        ->type_name(type_name)
        ->check(not_empty_value())
        ->each([&value](const std::string& given) { value = user_path(given); });
}

void add_record_option(CLI::App& command, user_path& file) {
    add_path_option(command, "--record", file, "FILE",
                    "write the session to FILE, when it ends, as a scenario that play replays");
}

void add_trace_options(CLI::App& command, trace_options& trace) {
    command.add_flag("--trace{readable}", trace.format, "the trace: readable (when FORMAT is left out), jsonl or none")
        ->option_text("[=FORMAT]")
        ->check(CLI::IsMember({"readable", "jsonl", "none"}));
    add_path_option(command, "--trace-file", trace.file, "FILE", "write the trace to FILE instead of standard output");
}

trace_format format_of(const trace_options& trace, trace_format unless_told) {
    // Naming a trace file is itself a request for a trace: --trace-file alone gives readable, and
    // neither option gives the caller's fallback. An explicit none wins even when a file is named.
    if (trace.format.empty()) return trace.file.empty() ? unless_told : trace_format::readable;
    if (trace.format == "jsonl") return trace_format::jsonl;
    if (trace.format == "none") return trace_format::none;
    return trace_format::readable;
}

bool trace_output::open(const trace_options& trace) {
    close();
    if (trace.file.empty()) {
        file_ = stdout;
        return true;
    }
    file_ = std::fopen(trace.file.full.c_str(), "w");
    owned_ = file_ != nullptr;
    if (file_ == nullptr) std::fprintf(stderr, "%s: cannot write the trace file\n", trace.file.shown.c_str());
    return owned_;
}

void trace_output::close() {
    if (owned_) std::fclose(file_);
    file_ = nullptr;
    owned_ = false;
}

bool start_front_end(const setup_paths& paths, const trace_options& trace, int call_timeout_ms,
                     front_end_start& started, module_start module) {
    std::string error;
    const bool prepared = module == module_start::load ? prepare_host(paths, started.setup, error)
                                                       : prepare_world(paths, started.setup, error);
    if (!prepared) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    if (!started.trace.open(trace)) return false;
    install_crash_guard(exit_failure);
    if (call_timeout_ms != untimed_calls) start_call_watchdog(call_timeout_ms);
    return true;
}

}  // namespace mivo_host_emu
