// The file serve's session is recorded into as it goes, one line at a time,
// so that a long session costs no memory and a crash or hang of the module
// leaves the recording up to it. It is the `--record` file, or, without one,
// a file in the system's temporary folder that is removed at a clean end and
// copied to `mivo_host-failures/serve-<time>-<process>.scenario` when the
// module fails (a name no other serve takes). Every file is opened by its
// path from the root, made at the start: a module that changes the working
// directory moves none; the paths shown are as the user gave them.
//
// It keeps what the crash path needs in fixed buffers (the paths, the last
// step's text and line), so that `write_failure` may run in a signal handler:
// it uses plain system calls only and allocates nothing.
#ifndef MIVO_HOST_RECORDING_FILE_H
#define MIVO_HOST_RECORDING_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "setup/user_path.h"

namespace mivo_host_emu {

class recording_file {
public:
    // `record_path` empty: a temporary file, kept only when the module fails.
    explicit recording_file(const user_path& record_path);
    ~recording_file();
    recording_file(const recording_file&) = delete;
    recording_file& operator=(const recording_file&) = delete;

    // Opens the file; false with one line on standard error when it cannot.
    bool open();
    // Adds one line (without its line end) and flushes it to the file.
    void line(const std::string& text);
    // The line just written is the step being performed: it is where the
    // crash guard's line points (the reproducer's path and this line).
    void mark_step();
    // What comes next is a line not written yet (the "wait" up to a tick
    // that `write_failure` adds), `line_text` left for it to fill in.
    void mark_next_line();
    // How many bytes were written so far (what a reader may take whole).
    std::uint64_t size() const { return size_; }
    // Reads up to `most` bytes from `offset` into `out`; false when the file cannot be read.
    bool read(std::uint64_t offset, std::size_t most, std::string& out) const;

    // The failure of the module, from the crash path: adds a "wait" up to
    // the world's time `now` (when the waits written reach only `written_until`)
    // and a comment with `why`, then, without a `--record` file, copies the
    // file to the reproducer's place. Plain system calls only.
    void write_failure(std::int64_t now, std::int64_t written_until, const char* why);
    // The path the reproducer is at (or will be at after a failure).
    const char* reproducer_path() const { return shown_; }
    // The text of the step the crash guard's place points at.
    const char* step_text() const { return step_; }
    // A clean end: the temporary file is removed; the --record file is closed.
    void finish();

private:
    std::FILE* file_ = nullptr;
    bool temporary_ = false;
    std::uint64_t size_ = 0;
    std::size_t lines_ = 0;
    std::string path_;           // the file written
    char written_[1024] = "";    // the same, for the crash path
    char shown_[1024] = "";      // where the reproducer is, as the user names it from where serve started
    char target_[1024] = "";     // the same from the root, where a failure copies the temporary file
    char folder_[1024] = "";     // the reproducers' folder, made at a failure; empty with --record
    char last_[256] = "";        // the last line written (cut)
    char step_[256] = "";        // the step the place points at
    bool next_is_tick_ = false;  // the place points at the "wait" write_failure adds
};

}  // namespace mivo_host_emu

#endif
