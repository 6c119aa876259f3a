// Starting a child process: fork natively; on Windows this program is started
// again with the job's arguments. The one place of the emulator that makes a
// process.
#include "process/child_process.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>

#include <thread>
#else
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace mivo_host_emu {
namespace {

// Keeps what a child writes up to the limit and counts what it drops.
void take_output(child_ending& ending, const char* bytes, std::size_t size, std::size_t most) {
    const std::size_t room = most > ending.output.size() ? most - ending.output.size() : 0;
    if (size > room) ending.output_cut = true;
    ending.output.append(bytes, size < room ? size : room);
}

}  // namespace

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

}  // namespace

child_ending run_child(const child_job& job, const child_limits& limits) {
    child_ending ending;
    char exe[MAX_PATH * 4] = {0};
    if (job.program.empty() && GetModuleFileNameA(nullptr, exe, sizeof exe) == 0) return ending;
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
    const BOOL started =
        CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &start, &process);
    CloseHandle(write_end);
    if (!started) {
        CloseHandle(read_end);
        return ending;
    }
    std::thread reader([&] {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0)
            take_output(ending, buffer, got, limits.most_output);
    });
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(limits.deadline_ms)) == WAIT_TIMEOUT) {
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
    CloseHandle(read_end);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ending;
}

bool is_terminal(std::FILE* out) { return _isatty(_fileno(out)) != 0; }

long process_id() { return static_cast<long>(_getpid()); }

#else

namespace {

long long monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Replaces the child with the job's program; a program that cannot be
// started ends the child with 127, as a shell does.
[[noreturn]] void start_program(const child_job& job) {
    const std::string program = job.program.empty() ? "/proc/self/exe" : job.program;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& each : job.arguments) argv.push_back(const_cast<char*>(each.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

[[noreturn]] void child_side(int write_end, const child_job& job) {
    dup2(write_end, STDOUT_FILENO);
    dup2(write_end, STDERR_FILENO);
    close(write_end);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (!job.body) start_program(job);
    const int code = job.body();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

// Reads the child's output until it closes the pipe or the time is up.
bool read_until_closed(int read_end, child_ending& ending, long long deadline, std::size_t most) {
    char buffer[4096];
    while (true) {
        const long long left = deadline - monotonic_ms();
        if (left <= 0) return false;
        pollfd wait_for{read_end, POLLIN, 0};
        const int ready = poll(&wait_for, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return ready == 0 ? false : true;
        const ssize_t got = read(read_end, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;
        take_output(ending, buffer, static_cast<std::size_t>(got), most);
    }
}

}  // namespace

child_ending run_child(const child_job& job, const child_limits& limits) {
    child_ending ending;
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
        child_side(ends[1], job);
    }
    close(ends[1]);
    const bool closed = read_until_closed(ends[0], ending, monotonic_ms() + limits.deadline_ms, limits.most_output);
    if (!closed) kill(child, SIGKILL);
    close(ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!closed) {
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

#endif

}  // namespace mivo_host_emu
