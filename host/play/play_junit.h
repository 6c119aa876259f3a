// The JUnit report of `play --junit=FILE`: a testcase for each scenario
// (play/junit.h), read by a panel developer's CI server.
//
// As the JSON report (play/play_report.h), the document is written before
// each scenario (that one failed as "ended without a word", those after it
// skipped) and after it; while a scenario plays, the pieces a crash or a
// hang in this step would leave are kept ready outside any call into the
// module, and the crash guard's end hook writes them with plain system calls:
// that scenario failed as `crashed` or `hung` with the crash line as its
// message, the scenarios after it skipped.
#ifndef MIVO_HOST_PLAY_JUNIT_H
#define MIVO_HOST_PLAY_JUNIT_H

#include <chrono>
#include <string>
#include <vector>

#include "play/player.h"
#include "process/crash_guard.h"
#include "setup/user_path.h"
#include "world/contract.h"

namespace mivo_host_emu {

class play_junit : public play_progress {
public:
    // `scenarios`: every file the run is to play, in order.
    play_junit(const user_path& path, const std::string& module, const std::vector<std::string>& scenarios);

    // Scenario `index` of the list begins; writes the document as a silent
    // end of the process now would leave it. False (reported on standard
    // error) when the file cannot be written.
    bool begin(std::size_t index);
    // Keeps the pieces a crash in this step would leave (play_progress).
    void at_step(int line, const play_result& so_far, const std::vector<breach_record>& breaches) override;
    // The scenario that began last ended with `result`; writes the document.
    // `leak`: the line of the leak `--leaks` found in it (empty: none), a failure.
    bool end(const play_result& result, const std::vector<breach_record>& breaches, const std::string& leak);

    // The crash guard's end hook (`context` is the report).
    static void write_on_end(const run_ending& ending, const void* context);

private:
    bool write(const std::string& playing_case) const;
    std::string suite_open(int failures, int skipped) const;
    double seconds_since(std::chrono::steady_clock::time_point started) const;

    std::string path_;   // opened
    std::string shown_;  // in messages
    std::string module_;
    std::vector<std::string> scenarios_;
    std::string suite_name_;  // escaped
    std::string timestamp_;
    std::chrono::steady_clock::time_point run_started_, scenario_started_;
    std::size_t playing_ = 0;
    std::string played_;  // the testcases of the scenarios played, rendered
    int failures_ = 0;    // among them
    std::string later_;   // the testcases of the scenarios after the one playing, skipped

    // The pieces of the playing scenario's testcase for the crash path: its
    // opening up to the time, the place (" at file:line") and the lines so
    // far, each escaped.
    std::string case_head_;
    std::string place_;
    std::string lines_so_far_;
    std::size_t lines_kept_ = 0, breaches_kept_ = 0;
};

}  // namespace mivo_host_emu

#endif
