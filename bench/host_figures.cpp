// The host emulator's own figures for `make bench`: `mivo_host play` run as a
// child process on scenarios written at run time (never stored), each timed
// on the wall clock and measured for its peak resident memory. It prints
// rows of the bench's table (bench/table_row.h) to standard output, which
// mivo_bench then prints as the table's last part (--host-figures FILE); a
// figure held to a target says so in its note, "MISS (...)" counting as a
// missed target of the table.
//
//   mivo_host_figures MIVO_HOST MODULE [--quick]
//
// Figures: a pick-and-wait scenario of 10k, 100k and 1M steps (time per step
// and peak memory of each), and 1,000 against 8,000 `start` lines. A step is
// one pick with the five texts it causes checked, and the wait that clears it.
// Then `mivo_host check`'s random events per second: random cases of the
// module run on one core (--jobs=1) and on every core (--jobs=N).
// --quick leaves out the 1M-step run and shortens the check runs. Exits 1
// when a run fails.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "table_row.h"

namespace {

struct run_figures {
    bool ok = false;
    double seconds = 0;
    long peak_kb = 0;
};

// Runs `host` with `arguments` (its output thrown away) and measures it.
run_figures measured_run(const std::string& host, const std::vector<std::string>& arguments) {
    run_figures figures;
    std::vector<char*> args{const_cast<char*>(host.c_str())};
    for (const std::string& each : arguments) args.push_back(const_cast<char*>(each.c_str()));
    args.push_back(nullptr);
    std::fflush(stdout);  // else the child's copy of the buffer is written again
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return figures;
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execv(host.c_str(), args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) < 0) return figures;
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    figures.peak_kb = usage.ru_maxrss;
    figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return figures;
}

// Runs `mivo_host play --trace=none MODULE SCENARIO` and measures it.
run_figures play(const std::string& host, const std::string& module, const std::string& scenario) {
    return measured_run(host, {"play", "--trace=none", module, scenario});
}

// Runs `mivo_host check --jobs=JOBS --events=EVENTS` on the random cases
// random-1 to random-CASES of the module and measures it.
run_figures check_random(const std::string& host, const std::string& module, int jobs, int cases, int events) {
    std::vector<std::string> arguments{"check", "--jobs=" + std::to_string(jobs), "--events=" + std::to_string(events)};
    for (int seed = 1; seed <= cases; ++seed) arguments.push_back("--case=random-" + std::to_string(seed));
    arguments.push_back(module);
    return measured_run(host, arguments);
}

// A pick-and-wait scenario of `steps` steps for Tavrin.
void write_pick_and_wait(const std::string& path, long steps) {
    std::ofstream out(path, std::ios::binary);
    out << "start\nforget\n";
    for (long i = 0; i < steps; ++i) {
        const long source = 1 + i % 16;
        out << "pick 1 Sources " << source << "\nsent RC 12 " << source << " 64 ',' 0\nsent ET 1 200\n"
            << "sent TP 'text=SRC " << source << "' '1' 'Mon_TALLY'\nwait 200\nsent ET 1\n"
            << "sent TP 'select=-1' '1' 'Sources'\n";
    }
}

void write_starts(const std::string& path, long panels) {
    std::ofstream out(path, std::ios::binary);
    for (long i = 0; i < panels; ++i) out << "start\n";
}

std::string scratch_folder() {
    char name[] = "/tmp/mivo_host_figures.XXXXXX";
    const char* made = mkdtemp(name);
    return made ? made : "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mivo_host_figures MIVO_HOST MODULE [--quick]\n");
        return 2;
    }
    const std::string host = argv[1], module = argv[2];
    const bool quick = argc > 3 && std::strcmp(argv[3], "--quick") == 0;
    const std::string folder = scratch_folder();
    if (folder.empty()) return 1;
    bool failed = false;

    using bench_table::number;
    using bench_table::print_row;
    print_row("host emulator", "figure", {"seconds", "us per step", "peak MB"}, "mivo_host play --trace=none");
    std::vector<long> lengths = {10000, 100000};
    if (!quick) lengths.push_back(1000000);
    for (const long steps : lengths) {
        const std::string path = folder + "/pick_and_wait.scenario";
        write_pick_and_wait(path, steps);
        const run_figures f = play(host, module, path);
        std::remove(path.c_str());
        failed = failed || !f.ok;
        print_row(std::to_string(steps) + " pick-and-wait steps", "wall clock",
                  {number(f.seconds, 2), number(f.seconds * 1e6 / static_cast<double>(steps), 2),
                   number(static_cast<double>(f.peak_kb) / 1024.0, 1)},
                  f.ok ? "" : "MISS (the run failed)");
    }
    for (const long panels : {1000L, 8000L}) {
        const std::string path = folder + "/starts.scenario";
        write_starts(path, panels);
        const run_figures f = play(host, module, path);
        std::remove(path.c_str());
        failed = failed || !f.ok;
        print_row(std::to_string(panels) + " start lines", "wall clock",
                  {number(f.seconds, 2), "", number(static_cast<double>(f.peak_kb) / 1024.0, 1)},
                  f.ok ? "" : "MISS (the run failed)");
    }

    const int cores = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    const int cases = 2 * cores, events = quick ? 5000 : 20000;
    print_row("host emulator", "figure", {"seconds", "events/s", "peak MB"},
              "mivo_host check, " + std::to_string(cases) + " random cases of " + std::to_string(events) + " events");
    for (const int jobs : {1, cores}) {
        const run_figures f = check_random(host, module, jobs, cases, events);
        failed = failed || !f.ok;
        const double per_second = f.seconds > 0 ? static_cast<double>(cases) * events / f.seconds : 0;
        print_row("check --jobs=" + std::to_string(jobs), "wall clock",
                  {number(f.seconds, 2), number(per_second, 0), number(static_cast<double>(f.peak_kb) / 1024.0, 1)},
                  f.ok ? "" : "MISS (the run failed)");
    }
    rmdir(folder.c_str());
    return failed ? 1 : 0;
}
