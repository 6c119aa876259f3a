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
    std::function<int()> body;           // where the platform forks: run in the copy; its result is the exit code
    std::string program;                 // else, or with no body: the program started (empty: this program)
    std::vector<std::string> arguments;  // the program's arguments, after its name
};

// The bounds of a child.
struct child_limits {
    int deadline_ms = 0;                  // after this it is stopped and counted as timed out
    std::size_t most_output = 64u << 20;  // bytes of its output kept; the rest is read and dropped
};

// How a child ended.
struct child_ending {
    enum class how { exited, crashed, killed, timed_out, not_started } ending = how::not_started;
    int code = 0;             // exit code, the signal, or the exception number
    std::string output;       // what it wrote on standard output and standard error, in order
    bool output_cut = false;  // it wrote more than most_output
};

// Runs `job` in a child process whose standard output and error go to one
// pipe read by this process, with no core dump; waits for its end or its
// deadline. A child ended by SIGKILL (not by its own crash) is `killed`.
child_ending run_child(const child_job& job, const child_limits& limits);

// Whether `out` is a terminal (a live line is shown only there).
bool is_terminal(std::FILE* out);

// This process's number, as a name part of a file of its own.
long process_id();

}  // namespace mivo_host_emu

#endif
