// `mivo_host serve`: one panel object of a module on the real clock, shown
// and worked in a browser. The HTTP side (the page, the JSON interface, the
// live feed and the rules that keep other web pages out) lives here; the
// session it drives is `live_session`.
#ifndef MIVO_HOST_SERVE_H
#define MIVO_HOST_SERVE_H

#include <cstdio>
#include <string>

#include "process/end_signals.h"
#include "setup/setup.h"
#include "setup/user_path.h"
#include "world/trace.h"

namespace mivo_host_emu {

struct serve_options {
    std::string module_path;          // shown on the page and in the recording
    std::string bind = "127.0.0.1";   // the address to listen on
    int port = 8080;                  // 0: any free port
    user_path record_path;            // where the session is written as a scenario as it goes; empty: a temporary file
    bool watch = false;               // a rebuilt module file is loaded again by itself
    std::FILE* trace_copy = nullptr;  // where a copy of the trace goes; not owned, may be null
    trace_format copy_format = trace_format::jsonl;  // the copy's format: readable or jsonl
};

// Serves until SIGINT or SIGTERM, then ends the panel through its
// destructor. Prints "serving http://ADDR:PORT/" first. Returns the exit
// code: 0, or 2 when the address cannot be had, the recording cannot be
// written, the module breached the contract, hung, or a layout was bad. A
// crash or another end of the process made by the module ends it at once
// (the crash guard), with the recording up to it left as a reproducer.
// `ending` was made before any other thread of the process.
int run_serve(const host_setup& setup, const serve_options& options, end_signals& ending);

}  // namespace mivo_host_emu

#endif
