// Starting a child process: fork natively; on Windows this program is started
// again with the job's arguments. The one place of the emulator that makes a
// process.
#include "process/child_process.h"

#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>

#include <mutex>
#include <thread>
#else
#include <poll.h>
#include <signal.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace mivo_host_emu {
namespace {

// Keeps the head and the tail of what a child writes, counts the bytes
// between, and notices the limits' stop text (also across reads).
class output_keeper {
public:
    explicit output_keeper(const child_limits& limits) : limits_(limits) {}

    void take(const char* bytes, std::size_t size) {
        watch_for_stop(bytes, size);
        if (limits_.kept_mark.empty()) {
            bound(bytes, size);
            return;
        }
        for (std::size_t at = 0; at < size;) {
            const char* end = static_cast<const char*>(std::memchr(bytes + at, '\n', size - at));
            const std::size_t upto = end != nullptr ? static_cast<std::size_t>(end - bytes) + 1 : size;
            line_.append(bytes + at, upto - at);
            at = upto;
            if (end != nullptr || line_.size() > most_line) end_line();
        }
    }
    bool stop_asked() const { return stop_asked_; }

    void finish(child_ending& ending) {
        end_line();
        trim_tail();
        ending.output = head_ + tail_;
        ending.output_cut = after_head_ - tail_.size();
        ending.cut_at = head_.size();
        ending.kept = kept_;
    }

private:
    // The longest line looked at for the kept mark; a longer one is output.
    static constexpr std::size_t most_line = 64u << 10;

    // A whole line (or the start of an overlong one): the part from the kept
    // mark on is kept, the rest is output.
    void end_line() {
        const std::size_t mark = line_.find(limits_.kept_mark);
        if (mark != std::string::npos && kept_.size() + line_.size() - mark <= limits_.most_kept) {
            bound(line_.data(), mark);
            kept_.append(line_, mark, std::string::npos);
            if (kept_.back() != '\n') kept_ += '\n';
        } else {
            bound(line_.data(), line_.size());
        }
        line_.clear();
    }
    void bound(const char* bytes, std::size_t size) {
        const std::size_t room = limits_.head_bytes > head_.size() ? limits_.head_bytes - head_.size() : 0;
        const std::size_t to_head = size < room ? size : room;
        head_.append(bytes, to_head);
        after_head_ += size - to_head;
        tail_.append(bytes + to_head, size - to_head);
        if (tail_.size() > 2 * limits_.tail_bytes + 65536) trim_tail();
    }
    void trim_tail() {
        if (tail_.size() > limits_.tail_bytes) tail_.erase(0, tail_.size() - limits_.tail_bytes);
    }
    void watch_for_stop(const char* bytes, std::size_t size) {
        const std::string& stop = limits_.stop_text;
        if (stop.empty() || stop_asked_) return;
        window_.append(bytes, size);
        if (window_.find(stop) != std::string::npos) stop_asked_ = true;
        if (window_.size() >= stop.size()) window_.erase(0, window_.size() - (stop.size() - 1));
    }

    const child_limits& limits_;
    std::string head_, tail_;
    std::size_t after_head_ = 0;  // bytes written after the head
    std::string window_;          // the last bytes read, shorter than the stop text
    bool stop_asked_ = false;
    std::string line_;  // the line read so far
    std::string kept_;  // the kept lines
};

}  // namespace

std::string ending_words(const child_ending& ending) {
    switch (ending.ending) {
    case child_ending::how::exited: return "exit code " + std::to_string(ending.code);
    case child_ending::how::timed_out: return "stopped at its deadline";
    case child_ending::how::interrupted: return "stopped by an interruption";
    case child_ending::how::not_started: return "not started";
    default: break;
    }
#if defined(_WIN32)
    char words[48];
    std::snprintf(words, sizeof words, "ended by exception 0x%08X", static_cast<unsigned>(ending.code));
    return words;
#else
    return "killed by signal " + std::to_string(ending.code);
#endif
}

#if defined(_WIN32)

namespace {

// One argument quoted the way the C runtime splits a command line.
std::string quote_argument(const std::string& argument) {
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

std::string command_line(const std::string& exe, const std::vector<std::string>& arguments) {
    std::string line = quote_argument(exe);
    for (const std::string& each : arguments) line += " " + quote_argument(each);
    return line;
}

// A job object that ends every process in it when it closes, or null.
HANDLE make_job() {
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit{};
    limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limit, sizeof limit);
    return job;
}

// Held from making a child's inheritable pipe end until this process has
// closed it: a child started meanwhile from another thread would inherit it
// too and keep that pipe open past its own child's end.
std::mutex inheriting;

}  // namespace

child_ending run_child(const child_job& job, const child_limits& limits) {
    child_ending ending;
    char exe[MAX_PATH * 4] = {0};
    if (job.program.empty() && GetModuleFileNameA(nullptr, exe, sizeof exe) == 0) return ending;
    std::unique_lock<std::mutex> starting(inheriting);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return ending;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nullptr;
    start.hStdOutput = write_end;
    start.hStdError = write_end;
    PROCESS_INFORMATION process{};
    std::string line = command_line(job.program.empty() ? std::string(exe) : job.program, job.arguments);
    const BOOL started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_SUSPENDED,
                                        nullptr, nullptr, &start, &process);
    CloseHandle(write_end);
    starting.unlock();
    if (!started) {
        CloseHandle(read_end);
        return ending;
    }
    // The child and whatever it starts are one job, ended together; where a
    // job cannot be made, only the child is ended.
    HANDLE processes = make_job();
    if (processes != nullptr && !AssignProcessToJobObject(processes, process.hProcess)) {
        CloseHandle(processes);
        processes = nullptr;
    }
    ResumeThread(process.hThread);
    HANDLE stop_asked = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    output_keeper keeper(limits);
    std::thread reader([&] {
        char buffer[65536];
        DWORD got = 0;
        while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            keeper.take(buffer, got);
            if (keeper.stop_asked()) SetEvent(stop_asked);
        }
    });
    const HANDLE waited[] = {process.hProcess, stop_asked};
    // In slices, so that an interruption is seen while the child runs.
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(limits.deadline_ms);
    DWORD woke = WAIT_TIMEOUT;
    bool interrupted = false;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        const ULONGLONG left = deadline - now;
        woke = WaitForMultipleObjects(2, waited, FALSE, static_cast<DWORD>(left < 50 ? left : 50));
        // A child that shares the console got the same Ctrl-C: its end is the interruption's too.
        interrupted = limits.stop_when != nullptr && limits.stop_when();
        if (woke != WAIT_TIMEOUT || interrupted) break;
    }
    if (processes != nullptr) TerminateJobObject(processes, 1);
    if (interrupted) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        ending.ending = child_ending::how::interrupted;
    } else if (woke != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        ending.ending = child_ending::how::timed_out;
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        ending.code = static_cast<int>(code);
        ending.ending = code >= 0xC0000000u ? child_ending::how::crashed : child_ending::how::exited;
    }
    reader.join();
    keeper.finish(ending);
    if (processes != nullptr) CloseHandle(processes);
    CloseHandle(stop_asked);
    CloseHandle(read_end);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ending;
}

bool is_terminal(std::FILE* out) { return _isatty(_fileno(out)) != 0; }

long process_id() { return static_cast<long>(_getpid()); }

std::string program_command() {
    // Wine's own library answers for a name no Windows has.
    const HMODULE system = GetModuleHandleA("ntdll.dll");
    const bool wine = system != nullptr && GetProcAddress(system, "wine_get_version") != nullptr;
    return wine ? "wine mivo_host.exe" : "mivo_host.exe";
}

#else

namespace {

long long monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The program and arguments of a job started as a program, made before the
// fork: between fork and exec the copy allocates nothing (another thread of
// this process may hold the allocator's lock, which the copy could never take).
class program_line {
public:
    explicit program_line(const child_job& job)
        : program_(job.program.empty() ? "/proc/self/exe" : job.program), arguments_(job.arguments) {
        argv_.push_back(const_cast<char*>(program_.c_str()));
        for (const std::string& each : arguments_) argv_.push_back(const_cast<char*>(each.c_str()));
        argv_.push_back(nullptr);
    }
    char* const* argv() const { return argv_.data(); }

private:
    std::string program_;
    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
};

// Replaces the child with the job's program; a program that cannot be
// started ends the child with 127, as a shell does.
[[noreturn]] void start_program(const program_line& line) {
    execvp(line.argv()[0], line.argv());
    _exit(127);
}

// The signal mask and the ends of SIGINT, SIGTERM and SIGHUP as a new process has
// them: this process may block them or take them itself (check's interruption).
void default_signals() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
}

[[noreturn]] void child_side(int write_end, const child_job& job, const program_line& line) {
    setpgid(0, 0);  // the leader of a group of its own, which the parent ends with it
    default_signals();
#if defined(__linux__)
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // and it ends when the parent does
#endif
    dup2(write_end, STDOUT_FILENO);
    dup2(write_end, STDERR_FILENO);
    close(write_end);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (!job.body) start_program(line);
    const int code = job.body();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

// Whether `child` has ended; it stays unreaped (its number, and so its
// group's, cannot be taken by another process meanwhile).
bool has_ended(pid_t child) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
}

// What a read of the child's output found.
enum class read_result { data, quiet, closed };

// Reads from `read_end` what is there within `wait_ms`.
read_result read_some(int read_end, output_keeper& keeper, int wait_ms) {
    char buffer[65536];
    pollfd wait_for{read_end, POLLIN, 0};
    const int ready = poll(&wait_for, 1, wait_ms);
    if (ready <= 0) return read_result::quiet;
    const ssize_t got = read(read_end, buffer, sizeof buffer);
    if (got < 0) return errno == EINTR || errno == EAGAIN ? read_result::quiet : read_result::closed;
    if (got == 0) return read_result::closed;
    keeper.take(buffer, static_cast<std::size_t>(got));
    return read_result::data;
}

// A tenth of a millisecond: the pause between two looks at a child that
// closed its output but has not ended yet.
void pause_briefly() {
    timespec pause{0, 100000};
    nanosleep(&pause, nullptr);
}

// How a watch of a child ended.
enum class watched { ended, stopped, interrupted };

// Reads the child's output until the child has ended, or its time is
// up or it asked to be stopped, or the caller's stop_when says so. A process the child made may hold
// the pipe open after the child's end: the child's end is watched, not the
// pipe's; it is looked at when the output is quiet or closed, and at least
// every slice while it flows.
watched watch_child(pid_t child, int read_end, output_keeper& keeper, long long deadline, bool (*stop_when)()) {
    constexpr int slice_ms = 20;
    bool open = true;
    long long looked = 0;  // when the child's end was last looked at
    while (true) {
        if (keeper.stop_asked()) return watched::stopped;
        const long long now = monotonic_ms();
        if (now - looked >= slice_ms || !open) {
            // An interruption first: a child that ended meanwhile may have been ended by it too.
            if (stop_when != nullptr && stop_when()) return watched::interrupted;
            if (has_ended(child)) return watched::ended;
            looked = now;
        }
        const long long left = deadline - now;
        if (left <= 0) return watched::stopped;
        if (!open) {
            pause_briefly();
            continue;
        }
        const read_result got = read_some(read_end, keeper, static_cast<int>(left < slice_ms ? left : slice_ms));
        if (got == read_result::closed) open = false;
        if (got == read_result::quiet) looked = 0;  // quiet: look at once
    }
}

}  // namespace

child_ending run_child(const child_job& job, const child_limits& limits) {
    child_ending ending;
    const program_line line(job);
    int ends[2];
    if (pipe(ends) != 0) return ending;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return ending;
    }
    if (child == 0) {
        close(ends[0]);
        child_side(ends[1], job, line);
    }
    setpgid(child, child);  // as the child does: whichever runs first
    close(ends[1]);
    output_keeper keeper(limits);
    const watched how = watch_child(child, ends[0], keeper, monotonic_ms() + limits.deadline_ms, limits.stop_when);
    // The child's group: the child when it is still running, and every
    // process it made. Then what they wrote before their end is read.
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
    const long long drained_by = monotonic_ms() + 1000;
    while (monotonic_ms() < drained_by && read_some(ends[0], keeper, 20) != read_result::closed) {
    }
    keeper.finish(ending);
    close(ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (how == watched::interrupted) {
        ending.ending = child_ending::how::interrupted;
    } else if (how == watched::stopped) {
        ending.ending = child_ending::how::timed_out;
    } else if (WIFSIGNALED(status)) {
        ending.ending = WTERMSIG(status) == SIGKILL ? child_ending::how::killed : child_ending::how::crashed;
        ending.code = WTERMSIG(status);
    } else {
        ending.ending = child_ending::how::exited;
        ending.code = WEXITSTATUS(status);
    }
    return ending;
}

bool is_terminal(std::FILE* out) { return isatty(fileno(out)) != 0; }

long process_id() { return static_cast<long>(getpid()); }

std::string program_command() { return "mivo_host"; }

#endif

}  // namespace mivo_host_emu
