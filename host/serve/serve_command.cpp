// The serve sub-command: its options, then the server.
#include "serve/serve_command.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "process/exit_codes.h"
#include "formats/text_file.h"
#include "serve/serve.h"

namespace mivo_host_emu {

// The options are bound by reference and filled when app parses, so the options object must
// outlive the parsing.
CLI::App* add_serve_command(CLI::App& app, serve_command_options& options) {
    CLI::App* command = app.add_subcommand("serve", "the panel in a browser, on the real clock (until Ctrl-C)");
    add_module_operand(*command, options.paths);
    add_world_options(*command, options.paths);
    add_trace_options(*command, options.trace);
    const CLI::Validator port(
        [](std::string& text) {
            // CLI11 takes an empty string as accepted and other text as the error to show. So 0
            // and 65535 pass, while 65536 or a word is refused with the message below.
            std::int32_t parsed = 0;
            if (parse_int(text, parsed) && parsed >= 0 && parsed <= 65535) return std::string();
            return std::string("takes a port number, 0 to 65535");
        },
        "", "");
    command->add_option("--port", options.port, "the port (default 8080; 0 picks a free one)")
        ->type_name("N")
        ->check(port);
    command->add_option("--bind", options.bind, "the address to listen on (default 127.0.0.1)")
        ->type_name("ADDR")
        ->check(not_empty_value());
    add_record_option(*command, options.record);
    add_count_option(*command, "--timeout", options.timeout_ms, 1,
                     "milliseconds each call into the panel may take; a longer one is a hang");
    command->add_flag("--watch", options.watch,
                      "when the module file changes, end the panel and load the rebuilt module (world and trace kept)");
    return command;
}

int run_serve_command(const serve_command_options& options) {
    // An end asked from outside is taken by one thread of ours, made before any other.
    end_signals ending;
    front_end_start started;  // its module is not loaded: serve loads a copy of the file (serve/module_build)
    const trace_format format = format_of(options.trace, trace_format::none);
    // A copy, because options is const and the file may have to be cleared before the front end
    // starts.
    trace_options trace = options.trace;
    if (format == trace_format::none) trace.file = {};  // no trace: no file made for it
    if (!start_front_end(options.paths, trace, options.timeout_ms, started, module_start::world_only))
        return exit_failure;
    serve_options serve;
    serve.module_path = options.paths.module_path;
    serve.bind = options.bind;
    serve.port = options.port;
    serve.record_path = options.record;
    serve.watch = options.watch;
    // The stream belongs to started.trace and is only lent to serve, so started must outlive
    // run_serve. With no trace format there is no copy, and the pointer is null.
    serve.trace_copy = format == trace_format::none ? nullptr : started.trace.file();
    serve.copy_format = format;
    // When a call into the module hangs and is abandoned, run_serve ends the process itself
    // instead of returning, after flushing the standard streams; the steps below are then not
    // reached.
    const int code = run_serve(started.setup, serve, ending);
    // Closed only now, since the session may write its trace copy to this file until run_serve
    // returns.
    started.trace.close();
    std::fflush(stdout);
    return code;
}

}  // namespace mivo_host_emu
