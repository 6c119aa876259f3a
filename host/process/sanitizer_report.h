// A sanitizer's report on a module is the module's failure, told as a crash:
// once a sanitized module is loaded, the runtimes write their reports into a
// file of this process's own (in the system's temporary folder) and, at
// their end, call back here, where the report is read into one headline
// ("heap-use-after-free (read of 4 bytes) in studio::onTimer studio.cpp:212":
// the kind, and the first frame in a module's code) and the crash guard ends
// the run with it, as it does for a signal. A program built with the
// runtime itself (the asan preset's) keeps the runtime's own reports.
// Natively only.
#ifndef MIVO_HOST_SANITIZER_REPORT_H
#define MIVO_HOST_SANITIZER_REPORT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mivo_host_emu {

// After `library` (a module needing the runtimes `runtimes`) is loaded: its
// code counts as the module's in a report's frames, and the runtimes'
// reports go to this process's report file and end the run as a crash.
void watch_sanitizer_reports(void* library, const std::vector<std::string>& runtimes);

// The file the runtimes write this process's report to ("" before a
// sanitized module was loaded). It exists once a report was written.
std::string sanitizer_report_file();

// How the report's file is told as the run ends (before the crash line);
// allocates nothing. Null: the default, a line "mivo_host: the sanitizer's
// report: FILE" on the crash guard's descriptor.
using report_teller = void (*)(const char* path);
void set_sanitizer_report_teller(report_teller teller);

// Asks the leak checker of the sanitizer runtime in this process for the
// blocks leaked so far (the process goes on). With a module's runtime (the
// program started again with it) its report, the stack where each kind of
// block was allocated, goes to a file of its own, whose path is returned, as
// the reports' file is told; a program built with the runtime itself has it
// printed on standard error, as its other reports, and "" is returned. ""
// too when no leak was found, the checker is off (detect_leaks=0), or there
// is none (Windows).
std::string check_sanitizer_leaks();

// The headline of a report's text: the kind ("heap-use-after-free",
// "signed-integer-overflow"), what was accessed ("(read of 4 bytes)"), and
// "in FUNCTION FILE:LINE" of the first frame whose address `in_module` owns
// (the first frame at all when none is), the function without its
// parameters and the file without its folder; "a sanitizer report" when the
// text holds none.
std::string sanitizer_headline(const std::string& report, const std::function<bool(std::uintptr_t)>& in_module);

}  // namespace mivo_host_emu

#endif
