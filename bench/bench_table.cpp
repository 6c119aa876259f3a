// Prints the table: per event the module's figures beside the floor's and the
// peers', the ratios to each, and whether the targets hold; then the module's
// parts per input length; then the scale figures.
#include "bench_table.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "bench_parts.h"
#include "bench_world.h"
#include "table_row.h"

namespace {

using bench_table::number;
using bench_table::print_row;
using bench_table::print_rule;
using bench_table::verdict;

// What an event is held to: at most `floorLimit` times the floor (0: no
// limit), below the std::string peer, below the snprintf peer too when
// `belowSnprintf`, and `allocations` heap blocks (-1: any).
struct event_target {
    double floorLimit;
    bool belowSnprintf;
    double allocations;
};

// A command request is held to the floor alone among the fast ones: the
// snprintf peer answers without parsing, as the floor does.
event_target target_of(panel_event event) {
    // With no default label, a compiler that checks enum switches can point out an event added
    // without a target here.
    switch (event) {
    case panel_event::pick: return {1.5, true, 0};
    case panel_event::tally: return {1.3, true, 0};
    case panel_event::tick: return {1.2, true, 0};
    case panel_event::request: return {6.0, false, 0};
    // Start-up and shut-down has no floor limit and no wanted block count, so it is judged on
    // being faster than both peers.
    case panel_event::lifecycle: return {0, true, -1};
    }
    return {0, true, -1};
}

// A key with no figure gives NAN, which keeps "not measured" apart from a measured zero. Ordered
// comparisons with NAN are false, and callers rely on that or test for it first. Unlike
// operator[], this lookup adds no entry to the map.
double find(const std::map<std::string, double>& figures, const std::string& key) {
    const auto at = figures.find(key);
    return at == figures.end() ? NAN : at->second;
}

// A missing figure or a zero divisor shows as "-". With mine 150 and theirs 100 the quotient is
// 1.5, meaning the module takes half as much again; below 1 it is ahead.
std::string ratio(double mine, double theirs) {
    if (std::isnan(mine) || std::isnan(theirs) || theirs <= 0) return "-";
    return number(mine / theirs, 2) + "x";
}

// One figure of every module for `key` ("pick"), with the module's ratios.
std::vector<std::string> module_cells(const std::map<std::string, double>& figures, const std::string& key,
                                      int decimals, bool ratios) {
    // The cells follow the label order: four figures, then one ratio for each of the three other
    // modules. That makes the seven cells the headings in print_events and print_scale expect, so
    // a new module needs a new heading in both.
    const std::vector<std::string> labels = module_labels();
    std::vector<std::string> cells;
    for (const std::string& label : labels) cells.push_back(number(find(figures, key + "/" + label), decimals));
    const double mine = find(figures, key + "/" + labels.front());
    // Starts at 1 because label 0 is the module itself. Without ratios, blank cells are still
    // added so that the row keeps its width.
    for (std::size_t i = 1; i < labels.size(); ++i)
        cells.push_back(ratios ? ratio(mine, find(figures, key + "/" + labels[i])) : "");
    return cells;
}

// "ok" or "MISS" for a speed figure against its target; counts a miss.
std::string speed_verdict(const std::map<std::string, double>& figures, const std::string& key,
                          const event_target& target, int& missed) {
    // The module's own figure decides whether there is a verdict: when it is absent, as when no
    // instruction file was given, the target cell stays empty and no miss is counted.
    const double mine = find(figures, key + "/Tavrin");
    if (std::isnan(mine)) return "";
    // The comparison is strict, so a tie with the peer is a miss. A peer with no figure gives NAN,
    // the test is false, and the row counts as a miss too.
    bool ok = mine < find(figures, key + "/std::string");
    std::string rule;
    if (target.floorLimit > 0) {
        // The floor limit is inclusive: for a pick, at 1.5 times a floor of 40 ns, 60 ns passes
        // and 61 ns misses.
        ok = ok && mine <= target.floorLimit * find(figures, key + "/floor");
        rule = "<= " + number(target.floorLimit, 1) + "x floor, ";
    }
    if (target.belowSnprintf) {
        ok = ok && mine < find(figures, key + "/snprintf");
        rule += "< peers";
    } else {
        rule += "< std::string";
    }
    // One row adds at most one miss, however many of its conditions failed.
    if (!ok) ++missed;
    return verdict(ok, rule);
}

std::string allocation_verdict(double allocations, double wanted, int& missed) {
    if (wanted < 0 || std::isnan(allocations)) return "";
    // The figure is an average over iterations, so it need not be whole. One stray block in 1000
    // iterations gives 0.001 and still meets a target of 0; one in 100 gives 0.01 and misses.
    const bool ok = std::fabs(allocations - wanted) < 0.005;
    if (!ok) ++missed;
    return verdict(ok, number(wanted, 0) + " per event");
}

// An event can add up to three misses: time, instructions and allocations. The i686 row carries no
// target and is left out when no such counts were read.
void print_events(const bench_results& results, int& missed) {
    print_row("event", "figure", {"Tavrin", "floor", "std::string", "snprintf", "x floor", "x string", "x snprintf"},
              "target");
    print_rule();
    for (panel_event event : panel_events()) {
        const std::string key = event_key(event);
        const event_target target = target_of(event);
        print_row(event_name(event), "ns (median)", module_cells(results.ns, key, 1, true),
                  speed_verdict(results.ns, key, target, missed));
        print_row("", "instructions", module_cells(results.instructions, key, 0, true),
                  speed_verdict(results.instructions, key, target, missed));
        if (!results.instructionsI686.empty())
            print_row("", "instr. i686", module_cells(results.instructionsI686, key, 0, true), "");
        print_row("", "allocations", module_cells(results.allocations, key, 2, false),
                  allocation_verdict(find(results.allocations, key + "/Tavrin"), target.allocations, missed));
    }
}

// Parts are registered under the module's name alone, so the four cells for the ratios and the
// last peer stay blank.
void print_part(const bench_results& results, const std::string& what, const std::string& key, int length) {
    const std::string full = key + "/Tavrin";
    print_row(what, std::to_string(length) + " chars",
              {number(find(results.ns, full), 1), number(find(results.instructions, full), 0),
               number(find(results.allocations, full), 2), "", "", "", ""},
              "");
}

void print_parts(const bench_results& results) {
    print_rule();
    print_row("Tavrin's parts", "input", {"ns (median)", "instructions", "allocations", "", "", "", ""}, "");
    // Walking the same for_each_part as the benchmark registration yields the same keys in the
    // same order. The callable that would run the part is ignored here.
    for_each_part([&](const part_case& part, auto) { print_part(results, part.what, part.key, part.length); });
}

// These rows have no targets, so this takes no miss counter.
void print_scale(const bench_results& results) {
    print_rule();
    print_row("scale", "figure", {"Tavrin", "floor", "std::string", "snprintf", "x floor", "x string", "x snprintf"},
              "");
    for (int alive : scale_counts())
        print_row("create+destroy, " + std::to_string(alive) + " alive", "ns (median)",
                  module_cells(results.ns, "scale/" + std::to_string(alive), 1, true), "");
    // Memory was counted with the last scale count alive, so the row's label takes its number from
    // the same place.
    print_row("each of " + std::to_string(scale_counts().back()) + " alive", "heap bytes",
              module_cells(results.bytes, "memory", 0, true), "");
    print_row("", "allocs/create", module_cells(results.allocations, "memory", 2, false), "");
}

// The emulator's rows, as mivo_host_figures printed them.
void print_host(const bench_results& results, int& missed) {
    if (results.hostRows.empty()) return;
    print_rule();
    for (const std::string& row : results.hostRows) {
        std::printf("%s\n", row.c_str());
        // Host rows arrive as finished text, so whether one missed its target has to be read back
        // from the row itself.
        if (bench_table::row_missed(row)) ++missed;
    }
}

}  // namespace

// Reading stops at the first entry that is not a key followed by a number, keeping the pairs
// before it. A repeated key keeps its last value, and a file that opens but is empty still returns
// true.
bool read_instructions(const std::string& file, std::map<std::string, double>& instructions) {
    std::ifstream in(file);
    if (!in) return false;
    std::string key;
    double value = 0;
    while (in >> key >> value) instructions[key] = value;
    return true;
}

// Rows are appended to what the vector already holds, and blank lines are dropped.
bool read_rows(const std::string& file, std::vector<std::string>& rows) {
    std::ifstream in(file);
    if (!in) return false;
    for (std::string row; std::getline(in, row);)
        if (!row.empty()) rows.push_back(row);
    return true;
}

int print_table(const bench_results& results) {
    // One counter runs through the event rows and the host rows, so the closing line can be
    // printed only after both.
    int missed = 0;
    std::printf(
        "\nTavrin against the floor and two peers, the shipped build (-O3 -g); ns = median of %d runs,\n"
        "instructions by callgrind (instr. i686: the same build with -m32), allocations = heap blocks\n"
        "(malloc and operator new) per event.\n\n",
        results.repetitions);
    print_events(results, missed);
    print_parts(results);
    print_scale(results);
    print_host(results, missed);
    print_rule();
    std::printf("%d target%s missed\n", missed, missed == 1 ? "" : "s");
    return missed;
}
