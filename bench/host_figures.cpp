// The host emulator's own figures for `make bench`: `mivo_host play` run as a
// child process on scenarios written at run time (never stored), each timed
// on the wall clock and measured for its peak resident memory. It prints
// rows of the bench's table (bench/table_row.h) to standard output, which
// mivo_bench then prints as the table's last part (--host-figures FILE); a
// figure held to a target says so in its note, "MISS (...)" counting as a
// missed target of the table.
//
//   mivo_host_figures MIVO_HOST MODULE [--quick] [--explore STUDIO_EXPLORE STUDIO_PLAIN ROUTER]
//
// Figures: a pick-and-wait scenario of 10k, 100k and 1M steps (time per step
// and peak memory of each), the peak memory of 1M steps that each end with a
// `forget` and of 1M bare `forget` lines (which must stay that of the
// shortest run), and 1,000 against 8,000 `start` lines. A step is
// one pick with the five texts it causes checked, and the wait that clears it.
// Then the emulator's instructions per step, counted by callgrind (valgrind)
// as the difference of a 1,000- and a 3,000-step run of the scenario, so that
// loading and the start-up drop out. Then `mivo_host check`'s random events per second: random cases of the
// module run on one core (--jobs=1) and on every core (--jobs=N); the peak
// memory of a case of 1M events; and check's instructions per random event
// (callgrind, the parent's and the case child's, 30,000 minus 10,000 events).
// --quick leaves out the 1M-step run and shortens the check runs. With
// --explore: the run in which `mivo_host check --explore=60 --jobs=N` (all
// cores) finds the studio panel's fault behind a sequence (a crash after a
// pick of a source, a pick of a destination and a request of a name the
// panel compares with), and the seconds it took, built with the hit
// counters and without, the median of three seeds; then the runs a second of
// 5 s of exploration with one job and with every core. Exits 1 when a run fails.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// The instructions callgrind counts for `mivo_host play --trace=none MODULE
// SCENARIO`; -1 when valgrind is missing or the run fails.
double counted_instructions(const std::string& host, const std::string& module, const std::string& scenario,
                            const std::string& out) {
    const run_figures f =
        measured_run("/usr/bin/valgrind", {"--tool=callgrind", "--quiet", "--callgrind-out-file=" + out, host, "play",
                                           "--trace=none", module, scenario});
    std::ifstream in(out);
    std::string line;
    double total = -1;
    while (f.ok && std::getline(in, line)) {
        if (line.compare(0, 9, "summary: ") == 0) total = std::atof(line.c_str() + 9);
        if (line.compare(0, 8, "totals: ") == 0) total = std::atof(line.c_str() + 8);
    }
    std::remove(out.c_str());
    return total;
}

// The instructions callgrind counts for `mivo_host check --jobs=1
// --case=random-1 --events=EVENTS MODULE`, the parent's and its case
// child's summed (callgrind follows the fork into a file of its own); -1
// when valgrind is missing or the run fails.
double counted_check_instructions(const std::string& host, const std::string& module, int events,
                                  const std::string& folder) {
    const std::string dumps = folder + "/check-callgrind";
    std::filesystem::create_directories(dumps);
    const run_figures f =
        measured_run("/usr/bin/valgrind",
                     {"--tool=callgrind", "--quiet", "--callgrind-out-file=" + dumps + "/counts.%p", host, "check",
                      "--jobs=1", "--case=random-1", "--events=" + std::to_string(events), module});
    double total = f.ok ? 0 : -1;
    int files = 0;
    for (const auto& dump : std::filesystem::directory_iterator(dumps)) {
        std::ifstream in(dump.path());
        std::string line;
        while (f.ok && std::getline(in, line)) {
            if (line.compare(0, 8, "totals: ") == 0) total += std::atof(line.c_str() + 8);
        }
        ++files;
    }
    std::filesystem::remove_all(dumps);
    return files == 2 ? total : -1;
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

// A scenario of `steps` steps that each end with a `forget`: a pick, the
// first text it causes checked, the wait that clears it, and the rest forgotten.
void write_forget_steps(const std::string& path, long steps) {
    std::ofstream out(path, std::ios::binary);
    out << "start\nforget\n";
    for (long i = 0; i < steps; ++i) {
        const long source = 1 + i % 16;
        out << "pick 1 Sources " << source << "\nsent RC 12 " << source << " 64 ',' 0\nwait 200\nforget\n";
    }
}

// A scenario of one `start` and `lines` bare `forget` lines.
void write_forgets(const std::string& path, long lines) {
    std::ofstream out(path, std::ios::binary);
    out << "start\n";
    for (long i = 0; i < lines; ++i) out << "forget\n";
}

void write_starts(const std::string& path, long panels) {
    std::ofstream out(path, std::ios::binary);
    for (long i = 0; i < panels; ++i) out << "start\n";
}

// What one exploration did: the runs and seconds of the whole (its summing-up
// line, "N runs in S s"), and the run and the time that found the fault (0
// when it found none).
struct explore_figures {
    long runs = 0;
    double seconds = 0;
    long found_run = 0;
    double found_seconds = 0;
};

// The number at `at` with its thousands' commas left out.
long count_at(const char* at) {
    std::string digits;
    for (; *at != '\0' && (std::isdigit(static_cast<unsigned char>(*at)) != 0 || *at == ','); ++at) {
        if (*at != ',') digits += *at;
    }
    return std::atol(digits.c_str());
}

// Runs `mivo_host check --case=explore --explore=SECONDS --jobs=JOBS` on the
// studio panel and reads "found in run N after S s" and "N runs in S s".
explore_figures explore_once(const std::string& host, const std::string& module, const std::string& router,
                             const std::string& folder, int seed, int seconds, int jobs) {
    const std::string command =
        "'" + host + "' check --case=explore --explore=" + std::to_string(seconds) + " --jobs=" + std::to_string(jobs) +
        " --seed=" + std::to_string(seed) + " --reproducers='" + folder + "/found'" +
        (router.empty() ? std::string() : " --router='" + router + "'") + " '" + module + "' 2>&1";
    explore_figures figures;
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) return figures;
    char line[4096];
    while (std::fgets(line, sizeof line, out) != nullptr) {
        if (const char* at = std::strstr(line, "found in run ")) {
            figures.found_run = count_at(at + 13);
            if (const char* after = std::strstr(at, " after ")) figures.found_seconds = std::atof(after + 7);
        }
        const char* runs_in = std::strstr(line, " runs in ");
        if (runs_in != nullptr) {
            const char* first = runs_in;
            while (first > line && (std::isdigit(static_cast<unsigned char>(first[-1])) != 0 || first[-1] == ','))
                --first;
            figures.runs = count_at(first);
            figures.seconds = std::atof(runs_in + 9);
        }
    }
    pclose(out);
    std::system(("rm -rf '" + folder + "/found'").c_str());
    return figures;
}

// The exploration figure: the median over seeds 1 to 3 of the run and the
// time that found the fault (one that did not find it within the minute
// counting as the slowest); false when one did not find it.
constexpr int explore_seeds = 3;
bool explore_figure(const std::string& host, const std::string& module, const std::string& router,
                    const std::string& folder, int jobs, explore_figures& median) {
    std::vector<explore_figures> all;
    for (int seed = 1; seed <= explore_seeds; ++seed)
        all.push_back(explore_once(host, module, router, folder, seed, 60, jobs));
    for (explore_figures& f : all) {
        if (f.found_run == 0) f.found_seconds = 1e9;
    }
    std::sort(all.begin(), all.end(),
              [](const explore_figures& a, const explore_figures& b) { return a.found_seconds < b.found_seconds; });
    median = all[explore_seeds / 2];
    return std::all_of(all.begin(), all.end(), [](const explore_figures& f) { return f.found_run > 0; });
}

std::string scratch_folder() {
    char name[] = "/tmp/mivo_host_figures.XXXXXX";
    const char* made = mkdtemp(name);
    return made ? made : "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: mivo_host_figures MIVO_HOST MODULE [--quick] [--explore STUDIO_EXPLORE STUDIO_PLAIN "
                     "ROUTER]\n");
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
    long flat_kb = 0;  // the peak of the shortest run: what a longer scenario should stay within
    for (const long steps : lengths) {
        const std::string path = folder + "/pick_and_wait.scenario";
        write_pick_and_wait(path, steps);
        const run_figures f = play(host, module, path);
        std::remove(path.c_str());
        failed = failed || !f.ok;
        if (flat_kb == 0) flat_kb = f.peak_kb;
        print_row(std::to_string(steps) + " pick-and-wait steps", "wall clock",
                  {number(f.seconds, 2), number(f.seconds * 1e6 / static_cast<double>(steps), 2),
                   number(static_cast<double>(f.peak_kb) / 1024.0, 1)},
                  f.ok ? "" : "MISS (the run failed)");
    }
    // Memory that must not grow with the steps: a `forget` in every step,
    // and a file of nothing but `forget` lines.
    const long many = quick ? 100000 : 1000000;
    const struct {
        std::string name;
        void (*write)(const std::string&, long);
    } flat_runs[] = {{std::to_string(many) + " pick+forget steps", write_forget_steps},
                     {std::to_string(many) + " forget lines", write_forgets}};
    for (const auto& run : flat_runs) {
        const std::string path = folder + "/flat.scenario";
        run.write(path, many);
        const run_figures f = play(host, module, path);
        std::remove(path.c_str());
        failed = failed || !f.ok;
        const bool flat = f.peak_kb <= flat_kb + 4096;
        print_row(run.name, "peak memory",
                  {number(f.seconds, 2), "", number(static_cast<double>(f.peak_kb) / 1024.0, 1)},
                  f.ok ? bench_table::verdict(flat, "peak within 4 MB of the 10000-step run's")
                       : "MISS (the run failed)");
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
    // Instructions per step: the difference of a short and a longer run, so
    // that loading and the start-up drop out.
    const long few = 1000, more = 3000;
    const std::string few_path = folder + "/few.scenario", more_path = folder + "/more.scenario";
    write_pick_and_wait(few_path, few);
    write_pick_and_wait(more_path, more);
    const double few_counted = counted_instructions(host, module, few_path, folder + "/few.callgrind");
    const double more_counted = counted_instructions(host, module, more_path, folder + "/more.callgrind");
    std::remove(few_path.c_str());
    std::remove(more_path.c_str());
    const bool counted = few_counted >= 0 && more_counted >= 0;
    const double per_step = counted ? (more_counted - few_counted) / static_cast<double>(more - few) : std::nan("");
    print_row("emulator, per step", "instructions", {number(per_step, 0)},
              counted ? bench_table::verdict(per_step <= 8000, "<= 8,000; callgrind, 3,000 minus 1,000 steps")
                      : "not measured (valgrind missing or the run failed)");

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
    // The random driver's own rate: the events a 1M-event case adds to a
    // 100k-event one, so that the start-up of the check and its child drops out.
    const run_figures shorter_run = check_random(host, module, 1, 1, 100000);
    const run_figures longer_run = check_random(host, module, 1, 1, 1000000);
    failed = failed || !shorter_run.ok || !longer_run.ok;
    const double driver_rate = 900000.0 / (longer_run.seconds - shorter_run.seconds);
    print_row("check, random driver", "events per s", {"", number(driver_rate, 0)},
              shorter_run.ok && longer_run.ok
                  ? bench_table::verdict(driver_rate >= 600000, ">= 600,000 per s; one case, 1M minus 100k events")
                  : "MISS (a run failed)");
    // The memory of a long case: the larger peak of check and its case child.
    const double long_case_mb = static_cast<double>(longer_run.peak_kb) / 1024.0;
    print_row("check, 1M random events", "peak MB", {"", "", number(long_case_mb, 1)},
              longer_run.ok ? bench_table::verdict(long_case_mb < 30, "< 30 MB; check and its case child, the larger")
                            : "MISS (the run failed)");
    // Instructions per random event: the difference of a short and a longer
    // case, so that the start-up of the check and its child drops out.
    const int few_events = 10000, more_events = 30000;
    const double few_check = counted_check_instructions(host, module, few_events, folder);
    const double more_check = counted_check_instructions(host, module, more_events, folder);
    const bool check_counted = few_check >= 0 && more_check >= 0;
    const double per_event = check_counted ? (more_check - few_check) / (more_events - few_events) : std::nan("");
    print_row("check, per random event", "instructions", {number(per_event, 0)},
              check_counted ? bench_table::verdict(per_event <= 4000,
                                                   "<= 4,000; callgrind, check and its case child, 30,000 minus "
                                                   "10,000 events of random-1")
                            : "not measured (valgrind missing or the run failed)");

    int explore_at = 0;  // the place of --explore among the arguments
    for (int i = 3; i + 3 < argc; ++i) {
        if (std::strcmp(argv[i], "--explore") == 0) explore_at = i;
    }
    if (explore_at > 0) {
        const std::string router = argv[explore_at + 3];
        print_row("check --explore=60", "figure", {"seconds", "run"},
                  "the studio panel's fault behind a sequence: the run that found it, median of seeds 1 to " +
                      std::to_string(explore_seeds) + ", --jobs=" + std::to_string(cores));
        const char* const names[] = {"explore, hit counters", "explore, behaviour alone"};
        for (int i = 0; i < 2; ++i) {
            explore_figures f;
            const bool found = explore_figure(host, argv[explore_at + 1 + i], router, folder, cores, f);
            const bool any = f.found_run > 0;
            print_row(names[i], "time to find",
                      {any ? number(f.found_seconds, 1) : "-", any ? std::to_string(f.found_run) : "-"},
                      found ? "" : "a seed did not find it within 60 s");
        }
        // The rate alone: Tavrin in its default world, which has no fault
        // for the runs to end on, so that they fill the 5 s.
        print_row("check --explore=5", "figure", {"runs", "runs per s"}, "Tavrin, seed 2, runs in 5 s");
        for (const int jobs : {1, cores}) {
            const explore_figures f = explore_once(host, module, "", folder, 2, 5, jobs);
            const bool ran = f.runs > 0 && f.seconds > 0;
            print_row("explore --jobs=" + std::to_string(jobs), "runs per s",
                      {ran ? std::to_string(f.runs) : "-",
                       ran ? number(static_cast<double>(f.runs) / f.seconds, 0) : "-"},
                      ran ? "" : "MISS (the run failed)");
            failed = failed || !ran;
        }
    }
    rmdir(folder.c_str());
    return failed ? 1 : 0;
}
