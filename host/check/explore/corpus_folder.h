// The explorer's corpus on disk (check --corpus=DIR), and the user's
// scenarios it starts from (--scenarios=DIR). A kept run is a scenario file
// a person can read and `play`: the steps it performed, then comment lines
// the explorer reads back, "# lead: LINE" for each step it performed first
// and "# tape: ROW" for each row of its tape (check/drivers/choices.h). A scenario
// file without them (the user's) is read as a lead alone: its events into
// the first panel object, up to a second `start`, a `use` or an `unload`,
// expectations left out. Several explorations may share one folder at once,
// on one machine or several: each file is written whole (to a hidden name,
// then renamed) under a name of its own (the machine, the process and
// the second it started, a counter), and each exploration looks now and then for files it has not
// seen. The folder object owns the names it writes; it never changes or
// removes a file.
#ifndef MIVO_HOST_CORPUS_FOLDER_H
#define MIVO_HOST_CORPUS_FOLDER_H

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "check/drivers/choices.h"

namespace mivo_host_emu {

// What an exploration run performs: the lead's scenario lines, then the tape's events.
struct explore_input {
    std::vector<std::string> lead;
    choice_tape tape;
};

// A file read from a folder: its input, its path, whether it holds a failure
// (its name begins with "crash-": tried before the others).
struct corpus_entry {
    explore_input input;
    std::string path;
    bool failure = false;
    bool scenario = false;           // one of the user's scenarios (read_scenario_folder)
    std::vector<std::string> names;  // a user's scenario: the names of its requests (the text before a '=')
};

// The text of a kept run: a comment naming `about` (the module), `start`
// and the steps it performed, then the lead and the tape as comment lines.
std::string corpus_file_text(const explore_input& input, const std::vector<std::string>& steps,
                             const std::string& about);
// Reads a scenario file as an input (a kept run's comments, else its event
// steps as the lead, and the names its requests ask into `names` when
// given); false with `error` ("file:line: ...").
bool read_corpus_file(const std::string& path, explore_input& input, std::string& error,
                      std::vector<std::string>* names = nullptr);
// Reads a failure's file ("crash-") as the steps it performed, all of them
// the lead: they, not its choices, are what failed (the choices draw from
// words a worker traced, which another process may not have); false with
// `error`.
bool read_failure_file(const std::string& path, explore_input& input, std::string& error);
// The scenario files (*.scenario) of `dir`, each read as an input, in the
// order of their names; false with `error` on the first bad one or when
// `dir` is no folder.
bool read_scenario_folder(const std::string& dir, std::vector<corpus_entry>& entries, std::string& error);

class corpus_folder {
public:
    explicit corpus_folder(const std::string& dir);
    // Makes the folder when it is not there; false with `error`.
    bool open(std::string& error);
    // Writes a run that showed new behaviour ("run-") or failed ("crash-")
    // whole, under a name of its own; returns its path, or "" with `error`.
    std::string keep(const std::string& text, bool failure, std::string& error);
    // The files added since the last look that this one did not write,
    // failures first, each in the order of their names; one that is no
    // scenario is passed over.
    std::vector<corpus_entry> news();
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    std::string stem_;  // the machine and process part of this one's names
    std::size_t counter_ = 0;
    std::unordered_set<std::string> seen_;  // file names looked at or written
};

}  // namespace mivo_host_emu

#endif
