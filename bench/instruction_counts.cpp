// Runs every measured event and part a fixed number of times under callgrind,
// and asks callgrind for one dump of its counts per measurement, labelled
// "key count". bench/callgrind.sh runs it and turns the dumps into
// instructions per event. Outside valgrind the requests do nothing.
//
//   mivo_bench_instructions [count]
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_parts.h"
#include "bench_world.h"

namespace {

// Runs `work` a few times to settle lazy binding and caches, then `count`
// times between a reset and a dump of callgrind's counters.
template <class Work>
void measure(const std::string& key, int count, Work work) {
    for (int i = 0; i < 16; ++i) work();
    const std::string label = key + " " + std::to_string(count);
    CALLGRIND_ZERO_STATS;
    for (int i = 0; i < count; ++i) work();
    CALLGRIND_DUMP_STATS_AT(label.c_str());
}

void measure_module(const std::string& label, int count) {
    const panel_module module(label, module_path(label));
    counting_host host;
    panel_driver driver(module, host);
    for (panel_event event : panel_events())
        measure(std::string(event_key(event)) + "/" + label, count, [&] { driver.deliver(event); });
}

void measure_parts(int count) {
    for_each_part([&](const part_case& part, auto run) { measure(part.key + "/Tavrin", count, run); });
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (count <= 0) {
        std::fprintf(stderr, "usage: mivo_bench_instructions [count]\n");
        return 2;
    }
    try {
        for (const std::string& label : module_labels()) measure_module(label, count);
        measure_parts(count);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "mivo_bench_instructions: %s\n", failure.what());
        return 1;
    }
    return 0;
}
