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

namespace {

// What an event is held to: at most `floorLimit` times the floor (0: no
// limit), ahead of both peers, and `allocations` heap blocks (-1: any).
struct event_target {
    double floorLimit;
    double allocations;
};

// A limit of 0 still leaves the comparison with the peers, while -1 allocations switches that
// check off. Start-up and shut-down are thus judged on speed against the peers alone.
event_target target_of(panel_event event) {
    switch (event) {
    case panel_event::pick: return {2.0, 0};
    case panel_event::tally: return {2.0, 0};
    case panel_event::tick: return {1.5, 0};
    case panel_event::request: return {0, 1};
    case panel_event::lifecycle: return {0, -1};
    }
    return {0, -1};
}

// NAN stands for a figure that was not measured. It prints as "-", and every comparison with it is
// false, which the verdicts below build on.
double find(const std::map<std::string, double>& figures, const std::string& key) {
    const auto at = figures.find(key);
    return at == figures.end() ? NAN : at->second;
}

std::string number(double value, int decimals) {
    if (std::isnan(value)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Above 1 means the module costs more: 30 against 20 gives "1.50x". The check on `theirs` also
// keeps a zero figure from being divided by.
std::string ratio(double mine, double theirs) {
    if (std::isnan(mine) || std::isnan(theirs) || theirs <= 0) return "-";
    return number(mine / theirs, 2) + "x";
}

// Each cell takes a space and 11 characters. print_rule adds up the same widths, 26 + 1 + 13 + 7 *
// 12, plus 30 for the note, so a change here belongs there too.
void print_row(const std::string& what, const std::string& figure, const std::vector<std::string>& cells,
               const std::string& note) {
    std::printf("%-26s %-13s", what.c_str(), figure.c_str());
    for (const std::string& cell : cells) std::printf(" %11s", cell.c_str());
    std::printf("  %s\n", note.c_str());
}

void print_rule() { std::printf("%s\n", std::string(26 + 1 + 13 + 7 * 12 + 30, '-').c_str()); }

// One figure of every module for `key` ("pick"), with the module's ratios.
std::vector<std::string> module_cells(const std::map<std::string, double>& figures, const std::string& key,
                                      int decimals, bool ratios) {
    // The result has seven cells: four figures in label order, then the first module's ratio to
    // each of the other three. The order must match the headings in print_events and print_scale.
    const std::vector<std::string> labels = module_labels();
    std::vector<std::string> cells;
    for (const std::string& label : labels) cells.push_back(number(find(figures, key + "/" + label), decimals));
    const double mine = find(figures, key + "/" + labels.front());
    // Without ratios the cells are left empty, not dropped, so that the note keeps its column.
    for (std::size_t i = 1; i < labels.size(); ++i)
        cells.push_back(ratios ? ratio(mine, find(figures, key + "/" + labels[i])) : "");
    return cells;
}

// "ok" or "MISS" for a speed figure against its target; counts a miss.
std::string speed_verdict(const std::map<std::string, double>& figures, const std::string& key,
                          const event_target& target, int& missed) {
    // With no figure of its own the module gets no verdict and no miss, as in the instruction rows
    // when no file was given.
    const double mine = find(figures, key + "/Tavrin");
    if (std::isnan(mine)) return "";
    bool ok = true;
    std::string rule = "< peers";
    if (target.floorLimit > 0) {
        // With a limit of 2.0 and a floor of 40 ns, 80 still passes. If the floor's figure is
        // absent the comparison is false and the row counts as a miss.
        ok = mine <= target.floorLimit * find(figures, key + "/floor");
        rule = "<= " + number(target.floorLimit, 1) + "x floor, " + rule;
    }
    // Strictly faster than both peers: a tie is a miss, and so is a peer without a figure.
    ok = ok && mine < find(figures, key + "/std::string") && mine < find(figures, key + "/snprintf");
    if (!ok) ++missed;
    return (ok ? "ok   (" : "MISS (") + rule + ")";
}

std::string allocation_verdict(double allocations, double wanted, int& missed) {
    if (wanted < 0 || std::isnan(allocations)) return "";
    // The figure is an average over many iterations, so a rare extra block is tolerated: 3 in 1000
    // events give 0.003 and pass, while 1 in 100 gives 0.01 and does not.
    const bool ok = std::fabs(allocations - wanted) < 0.005;
    if (!ok) ++missed;
    return (ok ? "ok   (" : "MISS (") + number(wanted, 0) + " per event)";
}

// Each event takes three rows, and all the verdicts add to the same `missed`, which becomes the
// closing count.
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
        print_row("", "allocations", module_cells(results.allocations, key, 2, false),
                  allocation_verdict(find(results.allocations, key + "/Tavrin"), target.allocations, missed));
    }
}

// The first three cells follow the headings print_parts sets. The four empty ones fill the ratio
// columns, since the parts are measured for this module alone.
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
    // Walking the parts with the function that registered them gives the same keys in the same
    // order; the run itself is ignored here.
    for_each_part([&](const part_case& part, auto) { print_part(results, part.what, part.key, part.length); });
}

void print_scale(const bench_results& results) {
    print_rule();
    print_row("scale", "figure", {"Tavrin", "floor", "std::string", "snprintf", "x floor", "x string", "x snprintf"},
              "");
    // The key stops before the label, which module_cells appends: "scale/100" becomes
    // "scale/100/floor".
    for (int alive : scale_counts())
        print_row("create+destroy, " + std::to_string(alive) + " alive", "ns (median)",
                  module_cells(results.ns, "scale/" + std::to_string(alive), 1, true), "");
    print_row("each of " + std::to_string(scale_counts().back()) + " alive", "heap bytes",
              module_cells(results.bytes, "memory", 0, true), "");
    print_row("", "allocs/create", module_cells(results.allocations, "memory", 2, false), "");
}

}  // namespace

bool read_instructions(const std::string& file, bench_results& results) {
    std::ifstream in(file);
    if (!in) return false;
    // Reading stops at the first pair that does not parse, and the pairs before it are kept. A key
    // that occurs twice keeps its last value.
    std::string key;
    double value = 0;
    while (in >> key >> value) results.instructions[key] = value;
    return true;
}

// print_events must run before the last line, because it is what fills `missed`; parts and scale
// carry no targets.
int print_table(const bench_results& results) {
    int missed = 0;
    std::printf(
        "\nTavrin against the floor and two peers; ns = median of %d runs, instructions by callgrind,\n"
        "allocations = heap blocks (malloc and operator new) per event.\n\n",
        results.repetitions);
    print_events(results, missed);
    print_parts(results);
    print_scale(results);
    print_rule();
    std::printf("%d target%s missed\n", missed, missed == 1 ? "" : "s");
    return missed;
}
