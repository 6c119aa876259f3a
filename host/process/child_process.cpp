// Running one battery case in a child process: fork natively; on Windows the
// emulator starts itself again with the hidden sub-command "__case".
#include "check/battery.h"

#if defined(_WIN32)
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
#include <cstring>

#include "process/crash_guard.h"
#endif

namespace mivo_host_emu {

// The child's own watchdog ends a case after its time and says what the host
// was doing; the parent stops a child that is still running this much later.
constexpr int child_grace_ms = 5000;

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

std::string child_command_line(const std::string& exe, const case_request& request, const battery_options& options) {
    std::string line = quote_argument(exe) + " __case " + quote_argument(request.name) + " " +
                       quote_argument(options.paths.module_path);
    if (!options.paths.layout_dir.empty()) line += " " + quote_argument("--layouts=" + options.paths.layout_dir);
    if (!options.paths.router_path.empty()) line += " " + quote_argument("--router=" + options.paths.router_path);
    line += " --seed=" + std::to_string(options.first_seed) + " --seeds=" + std::to_string(options.seeds) +
            " --events=" + std::to_string(options.events) + " --timeout=" + std::to_string(options.timeout_ms);
    if (!options.trace_dir.empty()) line += " " + quote_argument("--trace-dir=" + options.trace_dir);
    if (!request.replay.empty()) line += " " + quote_argument("--replay=" + request.replay);
    if (options.verbose) line += " --verbose";
    return line;
}

}  // namespace

case_outcome run_case_in_child(const case_request& request, const battery_options& options) {
    case_outcome outcome;
    char exe[MAX_PATH * 4] = {0};
    if (GetModuleFileNameA(nullptr, exe, sizeof exe) == 0) return outcome;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return outcome;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nullptr;
    start.hStdOutput = write_end;
    start.hStdError = write_end;
    PROCESS_INFORMATION process{};
    std::string line = child_command_line(exe, request, options);
    const BOOL started =
        CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &start, &process);
    CloseHandle(write_end);
    if (!started) {
        CloseHandle(read_end);
        return outcome;
    }
    std::thread reader([&] {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) outcome.output.append(buffer, got);
    });
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(options.timeout_ms + child_grace_ms)) == WAIT_TIMEOUT) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        outcome.how = case_outcome::ending::hung;
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        outcome.code = static_cast<int>(code);
        outcome.how = code >= 0xC0000000u ? case_outcome::ending::crashed : case_outcome::ending::exited;
    }
    reader.join();
    CloseHandle(read_end);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return outcome;
}

#else

namespace {

long long monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

[[noreturn]] void child_side(int write_end, const case_request& request, const battery_options& options) {
    dup2(write_end, STDOUT_FILENO);
    dup2(write_end, STDERR_FILENO);
    close(write_end);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    install_crash_guard(case_crashed);
    const int code = run_case(request, options);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

// Reads the child's output until it closes the pipe or the time is up.
bool read_until_closed(int read_end, std::string& output, long long deadline) {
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
        output.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

case_outcome run_case_in_child(const case_request& request, const battery_options& options) {
    case_outcome outcome;
    int ends[2];
    if (pipe(ends) != 0) return outcome;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return outcome;
    }
    if (child == 0) {
        close(ends[0]);
        child_side(ends[1], request, options);
    }
    close(ends[1]);
    const bool closed = read_until_closed(ends[0], outcome.output, monotonic_ms() + options.timeout_ms + child_grace_ms);
    if (!closed) kill(child, SIGKILL);
    close(ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!closed) {
        outcome.how = case_outcome::ending::hung;
    } else if (WIFSIGNALED(status)) {
        outcome.how = WTERMSIG(status) == SIGKILL ? case_outcome::ending::hung : case_outcome::ending::crashed;
        outcome.code = WTERMSIG(status);
    } else {
        outcome.how = case_outcome::ending::exited;
        outcome.code = WEXITSTATUS(status);
    }
    return outcome;
}

#endif

}  // namespace mivo_host_emu
