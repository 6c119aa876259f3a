// The benchmark program of `make bench`. It loads the module and the three
// reference panels through their export, checks that all four send the same
// texts, times every event with Google Benchmark (heap blocks counted in the
// same runs), counts the memory of many live panels, and prints the table.
//
//   mivo_bench [--instructions FILE] [--instructions-i686 FILE] [--host-figures FILE] [--quick]
//              [Google Benchmark flags]
//
// --instructions gives the instruction counts of bench/callgrind.sh on this
// build, --instructions-i686 those of its i686 twin (preset bench-i686);
// --host-figures the rows mivo_host_figures printed, which close the table.
// --quick runs fewer and shorter repetitions. The exit status is 0 even when a target is
// missed: the table says so; it is 1 only when the modules disagree or fail.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_parts.h"
#include "bench_table.h"
#include "bench_world.h"
#include "heap_counter.h"

namespace {

using module_list = std::vector<std::unique_ptr<panel_module>>;

struct run_settings {
    std::string instructionFile;
    std::string instructionFileI686;
    std::string hostFigureFile;
    int repetitions = 9;
    double minTime = 0.05;
};

// Takes this program's own flags out of argv, leaving Google Benchmark's.
run_settings own_flags(int& argc, char** argv) {
    run_settings settings;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--instructions") == 0 && i + 1 < argc) {
            settings.instructionFile = argv[++i];
        } else if (std::strcmp(argv[i], "--instructions-i686") == 0 && i + 1 < argc) {
            settings.instructionFileI686 = argv[++i];
        } else if (std::strcmp(argv[i], "--host-figures") == 0 && i + 1 < argc) {
            settings.hostFigureFile = argv[++i];
        } else if (std::strcmp(argv[i], "--quick") == 0) {
            settings.repetitions = 3;
            settings.minTime = 0.01;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return settings;
}

// The figures of the other programs the settings name; a file that cannot
// be read is reported and its figures stay absent.
void read_figures(const run_settings& settings, bench_results& results) {
    if (!settings.instructionFile.empty() && !read_instructions(settings.instructionFile, results.instructions))
        std::fprintf(stderr, "no instruction counts in %s\n", settings.instructionFile.c_str());
    if (!settings.instructionFileI686.empty() &&
        !read_instructions(settings.instructionFileI686, results.instructionsI686))
        std::fprintf(stderr, "no instruction counts in %s\n", settings.instructionFileI686.c_str());
    if (!settings.hostFigureFile.empty() && !read_rows(settings.hostFigureFile, results.hostRows))
        std::fprintf(stderr, "no host figures in %s\n", settings.hostFigureFile.c_str());
}

// The reference panels stand for the module only if they send its texts.
bool same_texts(const module_list& modules) {
    const std::vector<std::string> wanted = texts_sent(*modules.front());
    bool same = true;
    for (const auto& module : modules) {
        if (texts_sent(*module) == wanted) continue;
        std::fprintf(stderr, "%s does not send the texts Tavrin sends\n", module->label().c_str());
        same = false;
    }
    return same;
}

// Turns the growth of the heap counter since `before` into an average: kAvgIterations divides by
// the iterations run, so 2000 blocks over 1000 iterations become 2. The counter is per thread, so
// both readings must come from the thread that runs the loop.
void count_allocations(benchmark::State& state, const heap_figures& before) {
    // Read first, because adding an entry to state.counters may itself take heap blocks.
    const heap_figures after = heap_now();
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(after.allocations - before.allocations),
                                                       benchmark::Counter::kAvgIterations);
}

// Nanoseconds are what the table prints, and aggregates are what median_collector reads, so
// neither setting can change alone.
void configure(benchmark::internal::Benchmark* bench, const run_settings& settings) {
    bench->Unit(benchmark::kNanosecond)
        ->Repetitions(settings.repetitions)
        ->ReportAggregatesOnly(true)
        ->MinTime(settings.minTime);
}

// Registers one benchmark per module and event, under names such as "pick/floor". The table looks
// its figures up by the same text, so the two must stay in step.
void register_events(const module_list& modules, const run_settings& settings) {
    for (const auto& owned : modules) {
        // The lambda runs long after this function has returned, so it captures the plain pointer
        // and the event by value. The module list must therefore outlive RunSpecifiedBenchmarks.
        const panel_module* module = owned.get();
        for (panel_event event : panel_events()) {
            const std::string name = std::string(event_key(event)) + "/" + module->label();
            configure(benchmark::RegisterBenchmark(name.c_str(),
                                                   [module, event](benchmark::State& state) {
                                                       counting_host host;
                                                       panel_driver driver(*module, host);
                                                       // One delivery ahead of the first reading keeps
                                                       // one-time work, such as a buffer's first growth,
                                                       // out of both the time and the block count.
                                                       driver.deliver(event);
                                                       const heap_figures before = heap_now();
                                                       for (auto _ : state) driver.deliver(event);
                                                       count_allocations(state, before);
                                                   }),
                      settings);
        }
    }
}

// `run` is copied into the lambda together with the input it carries, so the benchmark does not
// depend on the caller's variables. The "/Tavrin" suffix is the one print_part adds when it looks
// the figures up.
template <class Run>
void register_part(const std::string& name, const run_settings& settings, Run run) {
    configure(benchmark::RegisterBenchmark((name + "/Tavrin").c_str(),
                                           [run](benchmark::State& state) {
                                               // A first run outside the loop, for the same reason
                                               // as the first delivery in register_events.
                                               run();
                                               const heap_figures before = heap_now();
                                               for (auto _ : state) run();
                                               count_allocations(state, before);
                                           }),
              settings);
}

// The visitor takes `run` as auto because for_each_part passes a different closure type for
// parser, decoder and route.
void register_parts(const run_settings& settings) {
    for_each_part([&](const part_case& part, auto run) { register_part(part.key, settings, run); });
}

// One panel created and destroyed while `alive` others of the module live.
void register_scale(const module_list& modules, const run_settings& settings) {
    // Names take the form "scale/100/floor". No allocation counter is set here, so these runs
    // yield times alone; blocks per panel come from count_memory.
    for (const auto& owned : modules) {
        const panel_module* module = owned.get();
        for (int alive : scale_counts()) {
            const std::string name = "scale/" + std::to_string(alive) + "/" + module->label();
            configure(benchmark::RegisterBenchmark(name.c_str(),
                                                   [module, alive](benchmark::State& state) {
                                                       // Google Benchmark's clock runs just during the loop
                                                       // over `state`, so building and destroying the
                                                       // `alive` panels around it is not timed. With 0
                                                       // alive, the figure is the plain cost of one create
                                                       // and destroy.
                                                       counting_host host;
                                                       std::vector<mivo_client_callback*> panels;
                                                       panels.reserve(static_cast<std::size_t>(alive));
                                                       for (int i = 0; i < alive; ++i)
                                                           panels.push_back(
                                                               module->create(&host, event_records::layoutPath));
                                                       for (auto _ : state)
                                                           mivo_destroy(
                                                               module->create(&host, event_records::layoutPath));
                                                       for (mivo_client_callback* panel : panels) mivo_destroy(panel);
                                                   }),
                      settings);
        }
    }
}

// Heap bytes and blocks each live panel holds, with the largest count alive.
void count_memory(const module_list& modules, bench_results& results) {
    // print_scale names its memory row after the same last entry, so the count measured and the
    // count shown agree.
    const int count = scale_counts().back();
    for (const auto& module : modules) {
        counting_host host;
        std::vector<mivo_client_callback*> panels;
        // Reserved before the first reading; otherwise the vector's own growth would be charged to
        // the panels.
        panels.reserve(static_cast<std::size_t>(count));
        // Bytes are summed only while tracking is on, so it must be on before the first reading
        // and stay on until the second. It goes off again before the timed runs, which then skip
        // the size query on every malloc and free.
        heap_track_bytes(true);
        const heap_figures before = heap_now();
        for (int i = 0; i < count; ++i) panels.push_back(module->create(&host, event_records::layoutPath));
        const heap_figures after = heap_now();
        heap_track_bytes(false);
        for (mivo_client_callback* panel : panels) mivo_destroy(panel);
        const std::string key = "memory/" + module->label();
        // The figure is what the allocator set aside, not what was requested: 2,400,000 more live
        // bytes over 10000 panels give 240 each.
        results.bytes[key] = static_cast<double>(after.liveBytes - before.liveBytes) / count;
        results.allocations[key] = static_cast<double>(after.allocations - before.allocations) / count;
    }
}

// Keeps the medians of every benchmark; prints nothing itself.
class median_collector : public benchmark::BenchmarkReporter {
public:
    explicit median_collector(bench_results& results) : results_(results) {}
    bool ReportContext(const Context&) override { return true; }
    // A failed run is reported and skipped, so its figure stays absent and the table shows "-". Of
    // the aggregates, the median alone is kept; mean and deviation are passed over.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                std::fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
                continue;
            }
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            // function_name is the name as registered. benchmark_name() would add suffixes for
            // minimum time and repetitions, and the table's lookups would miss.
            const std::string& key = run.run_name.function_name;
            // This is the time per iteration in the benchmark's own unit, nanoseconds through
            // configure.
            results_.ns[key] = run.GetAdjustedRealTime();
            // The scale benchmarks carry no such counter, so its absence is normal.
            const auto allocations = run.counters.find("allocations");
            if (allocations != run.counters.end()) results_.allocations[key] = allocations->second.value;
            std::fprintf(stderr, ".");
        }
    }
    void Finalize() override { std::fprintf(stderr, "\n"); }

private:
    bench_results& results_;
};

}  // namespace

int main(int argc, char** argv) {
    const run_settings settings = own_flags(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        module_list modules;
        for (const std::string& label : module_labels())
            modules.push_back(std::make_unique<panel_module>(label, module_path(label)));
        if (!same_texts(modules)) return 1;

        bench_results results;
        results.repetitions = settings.repetitions;
        read_figures(settings, results);
        register_events(modules, settings);
        register_parts(settings);
        register_scale(modules, settings);
        count_memory(modules, results);
        median_collector collector(results);
        benchmark::RunSpecifiedBenchmarks(&collector);
        print_table(results);
        benchmark::Shutdown();
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "mivo_bench: %s\n", failure.what());
        return 1;
    }
}
