// The report of `play --report=FILE`: one JSON document for the whole run,
// read by a panel developer's CI. Its format is in host/README.md.
//
// The document is written before each scenario and after it. While a
// scenario plays, the document as it would read if a crash or a hang ended
// the run now is kept ready in pieces (updated before each step, outside any
// call into the module); the crash guard's end hook writes those pieces and
// the few numbers of the end with plain system calls, so a crash or a hang
// leaves the whole document: that scenario `crashed` or `hung` with its line,
// cause and counts so far, the scenarios after it `not_run`.
#ifndef MIVO_HOST_PLAY_REPORT_H
#define MIVO_HOST_PLAY_REPORT_H

#include <string>
#include <vector>

#include "play/player.h"
#include "process/crash_guard.h"
#include "setup/user_path.h"
#include "world/contract.h"

namespace mivo_host_emu {

class play_report : public play_progress {
public:
    // `scenarios`: every file the run is to play, in order.
    play_report(const user_path& path, const std::string& module, const std::vector<std::string>& scenarios);

    // Scenario `index` of the list begins: writes the report with it
    // `ended` (what stays if the process is ended without a word) and those
    // after it `not_run`. False (reported on standard error) when the file
    // cannot be written.
    bool begin(std::size_t index);
    // Keeps the document a crash in this step would leave (play_progress).
    void at_step(int line, const play_result& so_far, const std::vector<breach_record>& breaches) override;
    // The scenario that began last ended with `result`; writes the report.
    // `leak`: the line of the leak `--leaks` found in it (empty: none).
    bool end(const play_result& result, const std::vector<breach_record>& breaches, const std::string& leak);

    // The crash guard's end hook (`context` is the report): writes the
    // document of a run that a crash or a hang ended.
    static void write_on_end(const run_ending& ending, const void* context);

private:
    bool write(const std::string& playing_entry) const;

    std::string path_;   // opened
    std::string shown_;  // in messages
    std::string module_;
    std::vector<std::string> scenarios_;
    std::size_t playing_ = 0;          // the index of the scenario playing now
    std::vector<std::string> played_;  // an entry per scenario played, rendered

    // The pieces of the document while a scenario plays: everything before
    // its entry, its file, its unmet expectations and breaches so far (each
    // item rendered, joined), everything after its entry.
    std::string before_;
    std::string file_;
    std::string unmet_items_;
    std::string breach_items_;
    std::string after_;
    std::size_t unmet_kept_ = 0, breaches_kept_ = 0;
    int line_ = 0, met_ = 0, total_ = 0, not_run_ = 0, warnings_ = 0;
};

}  // namespace mivo_host_emu

#endif
