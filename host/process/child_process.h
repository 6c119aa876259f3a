// Running a piece of work in a child process, with a deadline and its output
// captured: the platform layer's one way to start a process. It knows nothing
// of what the child does. The work is a function, run in a copy of this
// process where the platform can fork, or a program started with arguments:
// a caller that must run on both gives both (this program started again
// with arguments that make it do what the function does).
#ifndef MIVO_HOST_CHILD_PROCESS_H
#define MIVO_HOST_CHILD_PROCESS_H

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace mivo_host_emu {

// What a child runs.
struct child_job {
    // Where the platform forks: run in the copy; its result is the exit code.
    // Only from a process without other threads (in a copy of one with
    // threads a lock another thread held may stay held); else leave it empty.
    std::function<int()> body;
    std::string program;                 // else, or with no body: the program started (empty: this program)
    std::vector<std::string> arguments;  // the program's arguments, after its name
};

// The bounds of a child.
struct child_limits {
    int deadline_ms = 0;                 // after this it is stopped and counted as timed out
    std::size_t head_bytes = 64u << 10;  // the first bytes of its output kept
    std::size_t tail_bytes = 64u << 10;  // and the last; those between are read and counted
    // A child that writes this text (when not empty) is stopped at once and
    // counted as timed out: a child whose own clock ran out asks so.
    std::string stop_text;
    // Lines holding this text (when not empty) are the caller's own: each is
    // kept whole, from the text on, in `kept` and outside the head and the
    // tail, up to `most_kept` bytes (then like any other output).
    std::string kept_mark;
    std::size_t most_kept = 64u << 20;
    // When set, what the child writes on its channel is handed here as it
    // is read (after the stop text is looked for), in place of being kept:
    // a caller that writes it into a file keeps its memory flat however
    // much the child tells.
    std::function<void(const char* bytes, std::size_t size)> channel_sink;
    // Looked at while the child runs (when not null): once it answers true
    // the child is ended at once and counted as interrupted (the user
    // stopped this process, process/interruption.h).
    bool (*stop_when)() = nullptr;
};

// How a child ended.
struct child_ending {
    enum class how { exited, crashed, killed, timed_out, interrupted, not_started } ending = how::not_started;
    int code = 0;                // exit code, the signal, or the exception number
    std::string output;          // what it wrote on standard output and standard error, in order: head, then tail
    std::size_t output_cut = 0;  // bytes dropped between the head and the tail
    std::size_t cut_at = 0;      // where in `output` they were dropped (when output_cut > 0)
    std::string kept;            // the lines holding the kept mark, from the mark on, in order; then the
                                 // lines the child wrote on its channel, in order (without a channel sink)
};

// Runs `job` in a child process whose standard output and error go to one
// pipe read by this process, with no core dump, and with a channel to this
// process of its own besides (see write_to_parent); waits for its end or its
// deadline, reading its output all the while. The child and every process it
// makes are ended together when it ends or is stopped (natively a process
// group the child leads, on Windows a job object): none outlives the call.
// A child ended by SIGKILL that this process did not send is `killed`. The
// child starts with the default signal mask and the default end for SIGINT,
// SIGTERM and SIGHUP, whatever this process set for itself.
child_ending run_child(const child_job& job, const child_limits& limits);

// The channel of a child to its parent: a pipe apart from the child's
// standard output and error, for the caller's own lines (a protocol), kept
// whole in the ending's `kept` up to `most_kept` bytes, and watched for the
// stop text. In the child it lives on a high, close-on-exec descriptor, so
// that code in the child that closes or redirects standard output and error
// (a module) leaves it alone. A program the runner started takes it up with
// open_parent_channel; a function run in a copy has it from the start.
// Writes `text` on the channel unbuffered, in one write where it fits the
// pipe's atomic size; allocates nothing (a signal handler may call it).
// False when this process has no channel or the write failed (the channel
// was closed or replaced by code in the child).
bool write_to_parent(const char* text, std::size_t length);
// Whether this process has a channel to its parent.
bool has_parent_channel();
// In a program the runner started: takes up the channel it was given, if
// any (natively the descriptor named in its environment, moved high and
// made close-on-exec). Called early, before any code of a module runs.
void open_parent_channel();

// Moves descriptor `descriptor` of this process to a high number, above
// where code that closes or redirects the low descriptors reaches (the
// lowest free one at or past host_descriptor_floor()), close-on-exec, and
// closes the original; the descriptor it is now (the original when it
// cannot be moved). Natively only; on Windows handles are not numbered so.
int move_high(int descriptor);
// The floor of the host's own descriptors: 4100, or an eighth of the
// process's limit below that limit where that is lower; at least 10.
int host_descriptor_floor();

// How a child ended, in words: "exit code 3", "killed by signal 9", "ended
// by exception 0xC0000005", "stopped at its deadline", "not started".
std::string ending_words(const child_ending& ending);

// Whether `out` is a terminal (a live line is shown only there).
bool is_terminal(std::FILE* out);

// This process's number, as a name part of a file of its own.
long process_id();
// This machine's name, as a name part of a file in a folder that several
// machines share ("host" when it has none it can tell).
std::string host_name();

// Notes how the program was started (main's argv[0]), for program_command.
void note_program_start(const char* argv0);

// The words that start this program again as a user would type them, from
// the folder the user stands in: natively the bare name it was started by
// when it was found on PATH, else its absolute path (shell-quoted); on
// Windows "mivo_host.exe", and under wine "wine mivo_host.exe".
std::string program_command();

// `word` as a shell reads it back: as it is when it holds only safe
// characters, else in single quotes.
std::string shell_word(const std::string& word);

}  // namespace mivo_host_emu

#endif
