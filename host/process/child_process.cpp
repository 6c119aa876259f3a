// Starting a child process: fork natively; on Windows this program is started
// again with the job's arguments. The one place of the emulator that makes a
// process.
#include "process/child_process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>

#include <cstdint>

#include <mutex>
#include <thread>
#else
#include <poll.h>
#include <signal.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <cerrno>

#include "process/whole_write.h"
#endif

namespace mivo_host_emu {
namespace {

// Keeps the head and the tail of what a child writes, counts the bytes
// between, and notices the limits' stop text (also across reads).
class output_keeper {
public:
    explicit output_keeper(const child_limits& limits) : limits_(limits) {}

    void take(const char* bytes, std::size_t size) {
        watch_for_stop(window_, bytes, size);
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
    // What the child wrote on its channel: watched for the stop text, kept
    // whole up to the bound of kept lines (or handed to the channel sink).
    void take_channel(const char* bytes, std::size_t size) {
        watch_for_stop(channel_window_, bytes, size);
        if (limits_.channel_sink) return limits_.channel_sink(bytes, size);
        const std::size_t room = limits_.most_kept > channel_.size() ? limits_.most_kept - channel_.size() : 0;
        channel_.append(bytes, size < room ? size : room);
    }
    bool stop_asked() const { return stop_asked_; }

    void finish(child_ending& ending) {
        end_line();
        trim_tail();
        ending.output = head_ + tail_;
        ending.output_cut = after_head_ - tail_.size();
        ending.cut_at = head_.size();
        if (!channel_.empty() && channel_.back() != '\n') channel_ += '\n';
        ending.kept = kept_ + channel_;
    }

private:
    // The longest line looked at for the kept mark; a longer one is output.
    static constexpr std::size_t most_line = 64u << 10;

    // A whole line (or the start of an overlong one): the part from the kept
    // mark on is kept, the rest is output.
    void end_line() {
        const std::size_t mark = limits_.kept_mark.empty() ? std::string::npos : line_.find(limits_.kept_mark);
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
    // `window` holds the last bytes read of one stream, shorter than the stop text.
    void watch_for_stop(std::string& window, const char* bytes, std::size_t size) {
        const std::string& stop = limits_.stop_text;
        if (stop.empty() || stop_asked_) return;
        window.append(bytes, size);
        if (window.find(stop) != std::string::npos) stop_asked_ = true;
        if (window.size() >= stop.size()) window.erase(0, window.size() - (stop.size() - 1));
    }

    const child_limits& limits_;
    std::string head_, tail_;
    std::size_t after_head_ = 0;  // bytes written after the head
    std::string window_;          // the last bytes of the output read, shorter than the stop text
    std::string channel_window_;  // the same of the channel
    std::string channel_;         // what the child wrote on its channel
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

// Held from making a child's inheritable pipe ends until this process has
// closed them: a child started meanwhile from another thread would inherit
// them too and keep those pipes open past its own child's end. It also
// guards the environment variable that names the channel to the child.
std::mutex inheriting;

// The environment variable that names the channel's handle to the child.
const char channel_variable[] = "MIVO_HOST_CHANNEL";

// This process's channel to its parent, or null.
HANDLE parent_channel = nullptr;

// A pipe whose write end the child inherits, its read end this process's alone.
bool make_pipe(HANDLE& read_end, HANDLE& write_end) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return false;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    return true;
}

// Reads `from` into `keeper` until it closes, setting `stop_asked` when the keeper saw the stop text.
void read_all(HANDLE from, output_keeper& keeper, std::mutex& keeping, bool channel, HANDLE stop_asked) {
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        std::lock_guard<std::mutex> hold(keeping);
        if (channel) {
            keeper.take_channel(buffer, got);
        } else {
            keeper.take(buffer, got);
        }
        if (keeper.stop_asked()) SetEvent(stop_asked);
    }
}

}  // namespace

int host_descriptor_floor() { return 3; }

int move_high(int descriptor) { return descriptor; }

bool write_to_parent(const char* text, std::size_t length) {
    if (parent_channel == nullptr) return false;
    DWORD done = 0;
    return WriteFile(parent_channel, text, static_cast<DWORD>(length), &done, nullptr) != 0 && done == length;
}

bool has_parent_channel() { return parent_channel != nullptr; }

void open_parent_channel() {
    char named[32] = "";
    const DWORD length = GetEnvironmentVariableA(channel_variable, named, sizeof named);
    if (length == 0 || length >= sizeof named || parent_channel != nullptr) return;
    SetEnvironmentVariableA(channel_variable, nullptr);  // a program this one starts has its own channel or none
    char* end = nullptr;
    const unsigned long long value = std::strtoull(named, &end, 10);
    if (end == named || *end != '\0' || value == 0) return;
    const HANDLE channel = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
    SetHandleInformation(channel, HANDLE_FLAG_INHERIT, 0);
    parent_channel = channel;
}

child_ending run_child(const child_job& job, const child_limits& limits) {
    child_ending ending;
    char exe[MAX_PATH * 4] = {0};
    if (job.program.empty() && GetModuleFileNameA(nullptr, exe, sizeof exe) == 0) return ending;
    std::unique_lock<std::mutex> starting(inheriting);
    HANDLE read_end = nullptr, write_end = nullptr, channel_read = nullptr, channel_write = nullptr;
    if (!make_pipe(read_end, write_end)) return ending;
    if (!make_pipe(channel_read, channel_write)) {
        CloseHandle(read_end);
        CloseHandle(write_end);
        return ending;
    }
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nullptr;
    start.hStdOutput = write_end;
    start.hStdError = write_end;
    PROCESS_INFORMATION process{};
    std::string line = command_line(job.program.empty() ? std::string(exe) : job.program, job.arguments);
    const std::string channel_number = std::to_string(reinterpret_cast<std::uintptr_t>(channel_write));
    SetEnvironmentVariableA(channel_variable, channel_number.c_str());
    const BOOL started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_SUSPENDED,
                                        nullptr, nullptr, &start, &process);
    SetEnvironmentVariableA(channel_variable, nullptr);
    CloseHandle(write_end);
    CloseHandle(channel_write);
    starting.unlock();
    if (!started) {
        CloseHandle(read_end);
        CloseHandle(channel_read);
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
    std::mutex keeping;  // the keeper, between the two readers
    std::thread reader([&] { read_all(read_end, keeper, keeping, false, stop_asked); });
    std::thread channel_reader([&] { read_all(channel_read, keeper, keeping, true, stop_asked); });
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
    channel_reader.join();
    keeper.finish(ending);
    if (processes != nullptr) CloseHandle(processes);
    CloseHandle(stop_asked);
    CloseHandle(read_end);
    CloseHandle(channel_read);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ending;
}

bool is_terminal(std::FILE* out) { return _isatty(_fileno(out)) != 0; }

// Windows programs are started by their name (mivo_host.exe beside the
// user's folder or on PATH), as the SDK's manual shows.
void note_program_start(const char*) {}

long process_id() { return static_cast<long>(_getpid()); }

std::string host_name() {
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof name;
    return GetComputerNameA(name, &size) && size > 0 ? std::string(name, size) : std::string("host");
}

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

// The environment variable that names the channel's descriptor to a program
// the runner started.
const char channel_variable[] = "MIVO_HOST_CHANNEL";

// This process's channel to its parent, or -1.
int parent_channel = -1;

// The program, arguments and environment of a job started as a program,
// made before the fork: between fork and exec the copy allocates nothing
// (another thread of this process may hold the allocator's lock, which the
// copy could never take). The environment names the channel.
class program_line {
public:
    program_line(const child_job& job, int channel)
        : program_(job.program.empty() ? "/proc/self/exe" : job.program), arguments_(job.arguments) {
        argv_.push_back(const_cast<char*>(program_.c_str()));
        for (const std::string& each : arguments_) argv_.push_back(const_cast<char*>(each.c_str()));
        argv_.push_back(nullptr);
        const std::string named = std::string(channel_variable) + "=";
        for (char** each = environ; *each != nullptr; ++each) {
            if (std::strncmp(*each, named.c_str(), named.size()) != 0) environment_.emplace_back(*each);
        }
        environment_.push_back(named + std::to_string(channel));
        for (const std::string& each : environment_) envp_.push_back(const_cast<char*>(each.c_str()));
        envp_.push_back(nullptr);
    }
    char* const* argv() const { return argv_.data(); }
    char* const* envp() const { return envp_.data(); }

private:
    std::string program_;
    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
    std::vector<std::string> environment_;
    std::vector<char*> envp_;
};

// Replaces the child with the job's program; a program that cannot be
// started ends the child with 127, as a shell does.
[[noreturn]] void start_program(const program_line& line) {
#if defined(__linux__)
    execvpe(line.argv()[0], line.argv(), line.envp());
#else
    execvp(line.argv()[0], line.argv());
#endif
    _exit(127);
}

// A pipe whose two ends are high and close-on-exec: no child started
// meanwhile (from another thread) inherits it, and code that closes the low
// descriptors leaves it alone.
bool make_pipe(int (&ends)[2]) {
#if defined(__linux__)
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
#else
    if (pipe(ends) != 0) return false;
#endif
    ends[0] = move_high(ends[0]);
    ends[1] = move_high(ends[1]);
    return true;
}

// The ends of the child's two pipes.
struct child_pipes {
    int output[2] = {-1, -1};
    int channel[2] = {-1, -1};
    bool output_open = true;
    bool channel_open = true;

    bool make() {
        if (!make_pipe(output)) return false;
        if (make_pipe(channel)) return true;
        close_all();
        return false;
    }
    void close_all() {
        for (int* each : {&output[0], &output[1], &channel[0], &channel[1]}) {
            if (*each >= 0) close(*each);
            *each = -1;
        }
    }
    bool open() const { return output_open || channel_open; }
};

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

[[noreturn]] void child_side(child_pipes& pipes, const child_job& job, const program_line& line) {
    setpgid(0, 0);  // the leader of a group of its own, which the parent ends with it
    default_signals();
#if defined(__linux__)
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // and it ends when the parent does
#endif
    close(pipes.output[0]);
    close(pipes.channel[0]);
    dup2(pipes.output[1], STDOUT_FILENO);
    dup2(pipes.output[1], STDERR_FILENO);
    close(pipes.output[1]);
    parent_channel = pipes.channel[1];
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (!job.body) {
        fcntl(parent_channel, F_SETFD, 0);  // the program keeps it; it makes it close-on-exec again
        start_program(line);
    }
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

// Reads one ready pipe end into `keeper`; false when it is closed.
bool read_ready(int read_end, output_keeper& keeper, bool channel, bool& got_data) {
    char buffer[65536];
    const ssize_t got = read(read_end, buffer, sizeof buffer);
    if (got < 0) return errno == EINTR || errno == EAGAIN;
    if (got == 0) return false;
    if (channel) {
        keeper.take_channel(buffer, static_cast<std::size_t>(got));
    } else {
        keeper.take(buffer, static_cast<std::size_t>(got));
    }
    got_data = true;
    return true;
}

// Reads from the child's output and channel what is there within `wait_ms`.
read_result read_some(child_pipes& pipes, output_keeper& keeper, int wait_ms) {
    if (!pipes.open()) return read_result::closed;
    pollfd wait_for[2] = {{pipes.output_open ? pipes.output[0] : -1, POLLIN, 0},
                          {pipes.channel_open ? pipes.channel[0] : -1, POLLIN, 0}};
    const int ready = poll(wait_for, 2, wait_ms);
    if (ready <= 0) return pipes.open() ? read_result::quiet : read_result::closed;
    bool got_data = false;
    if (wait_for[0].revents != 0) pipes.output_open = read_ready(pipes.output[0], keeper, false, got_data);
    if (wait_for[1].revents != 0) pipes.channel_open = read_ready(pipes.channel[0], keeper, true, got_data);
    if (got_data) return read_result::data;
    return pipes.open() ? read_result::quiet : read_result::closed;
}

// A tenth of a millisecond: the pause between two looks at a child that
// closed its output but has not ended yet.
void pause_briefly() {
    timespec pause{0, 100000};
    nanosleep(&pause, nullptr);
}

// How a watch of a child ended.
enum class watched { ended, stopped, interrupted };

// Reads the child's output until the child has ended, or its time is up or
// it asked to be stopped, or the caller's stop_when says so. A process the
// child made may hold the pipes open after the child's end: the child's end
// is watched, not the pipes'; it is looked at when the output is quiet or
// closed, and at least every slice while it flows.
watched watch_child(pid_t child, child_pipes& pipes, output_keeper& keeper, long long deadline, bool (*stop_when)()) {
    constexpr int slice_ms = 20;
    long long looked = 0;  // when the child's end was last looked at
    while (true) {
        if (keeper.stop_asked()) return watched::stopped;
        const long long now = monotonic_ms();
        if (now - looked >= slice_ms || !pipes.open()) {
            // An interruption first: a child that ended meanwhile may have been ended by it too.
            if (stop_when != nullptr && stop_when()) return watched::interrupted;
            if (has_ended(child)) return watched::ended;
            looked = now;
        }
        const long long left = deadline - now;
        if (left <= 0) return watched::stopped;
        if (!pipes.open()) {
            pause_briefly();
            continue;
        }
        const read_result got = read_some(pipes, keeper, static_cast<int>(left < slice_ms ? left : slice_ms));
        if (got == read_result::quiet) looked = 0;  // quiet: look at once
    }
}

}  // namespace

int host_descriptor_floor() {
    rlimit most{};
    if (getrlimit(RLIMIT_NOFILE, &most) != 0 || most.rlim_cur == RLIM_INFINITY) return 512;
    // Past the loops that close "every" descriptor up to a round number
    // (1024, 4096), below the limit; no higher, as a fork copies the table
    // of descriptors up to the highest open one.
    const long limit = static_cast<long>(most.rlim_cur);
    const long floor = std::min(limit - limit / 8, 4100L);
    return floor < 10 ? 10 : static_cast<int>(floor);
}

int move_high(int descriptor) {
    if (descriptor < 0) return descriptor;
    const int high = fcntl(descriptor, F_DUPFD_CLOEXEC, host_descriptor_floor());
    if (high < 0) {
        fcntl(descriptor, F_SETFD, FD_CLOEXEC);
        return descriptor;
    }
    close(descriptor);
    return high;
}

bool write_to_parent(const char* text, std::size_t length) {
    return parent_channel >= 0 && write_whole(parent_channel, text, length);
}

bool has_parent_channel() { return parent_channel >= 0; }

void open_parent_channel() {
    const char* named = std::getenv(channel_variable);
    if (named == nullptr || parent_channel >= 0) return;
    char* end = nullptr;
    const long descriptor = std::strtol(named, &end, 10);
    unsetenv(channel_variable);  // a program this one starts has its own channel or none
    if (end == named || *end != '\0' || descriptor < 0 || fcntl(static_cast<int>(descriptor), F_GETFD) < 0) return;
    parent_channel = move_high(static_cast<int>(descriptor));
}

child_ending run_child(const child_job& job, const child_limits& limits) {
    child_ending ending;
    child_pipes pipes;
    if (!pipes.make()) return ending;
    const program_line line(job, pipes.channel[1]);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        pipes.close_all();
        return ending;
    }
    if (child == 0) child_side(pipes, job, line);
    setpgid(child, child);  // as the child does: whichever runs first
    close(pipes.output[1]);
    close(pipes.channel[1]);
    pipes.output[1] = pipes.channel[1] = -1;
    output_keeper keeper(limits);
    const watched how = watch_child(child, pipes, keeper, monotonic_ms() + limits.deadline_ms, limits.stop_when);
    // The child's group: the child when it is still running, and every
    // process it made. Then what they wrote before their end is read.
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
    const long long drained_by = monotonic_ms() + 1000;
    while (monotonic_ms() < drained_by && read_some(pipes, keeper, 20) != read_result::closed) {
    }
    keeper.finish(ending);
    pipes.close_all();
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

std::string host_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "host";
    return name;
}

namespace {
std::string started_as = "mivo_host";  // NOLINT(cert-err58-cpp): set once by main, before any thread
}  // namespace

namespace {

// Whether the bare `name` on PATH is this very program (the first found is what a shell runs).
bool found_on_path_as_this(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    std::error_code failed;
    for (std::size_t at = 0; at <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', at), folders.size());
        const std::string folder = end > at ? folders.substr(at, end - at) : ".";
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return std::filesystem::equivalent(candidate, "/proc/self/exe", failed);
        at = end + 1;
    }
    return false;
}

}  // namespace

void note_program_start(const char* argv0) {
    if (argv0 == nullptr || argv0[0] == '\0') return;
    const std::string name = argv0;
    std::error_code failed;
    // A bare name the shell found on PATH is found so again; anything else is named from the root.
    if (name.find('/') == std::string::npos && found_on_path_as_this(name)) {
        started_as = shell_word(name);
        return;
    }
    const std::filesystem::path where = name.find('/') == std::string::npos
                                            ? std::filesystem::read_symlink("/proc/self/exe", failed)
                                            : std::filesystem::absolute(name, failed);
    started_as = shell_word(failed ? name : where.lexically_normal().string());
}

std::string program_command() { return started_as; }

#endif

std::string shell_word(const std::string& word) {
    const bool safe = !word.empty() && word.find_first_not_of(
                                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                           "0123456789_-+=./:,@%") == std::string::npos;
    if (safe) return word;
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace mivo_host_emu
