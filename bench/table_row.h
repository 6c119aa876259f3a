// The form of one row of the table `make bench` prints, the same for every
// program that adds rows to it: mivo_bench prints its own, and
// mivo_host_figures prints the emulator's rows, which mivo_bench takes into
// the table as they stand (--host-figures). A row whose note starts with
// "MISS" counts as a missed target.
#ifndef MIVO_BENCH_TABLE_ROW_H
#define MIVO_BENCH_TABLE_ROW_H

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace bench_table {

constexpr int whatWidth = 26;
constexpr int figureWidth = 13;
constexpr int cellWidth = 11;
constexpr int cellCount = 7;

// What is measured, which figure of it, up to seven cells and a note (the
// target and whether it holds).
inline void print_row(const std::string& what, const std::string& figure, const std::vector<std::string>& cells,
                      const std::string& note) {
    std::printf("%-*s %-*s", whatWidth, what.c_str(), figureWidth, figure.c_str());
    for (const std::string& cell : cells) std::printf(" %*s", cellWidth, cell.c_str());
    for (std::size_t i = cells.size(); i < static_cast<std::size_t>(cellCount); ++i) std::printf(" %*s", cellWidth, "");
    if (note.empty()) {
        std::printf("\n");
    } else {
        std::printf("  %s\n", note.c_str());
    }
}

inline void print_rule() {
    std::printf("%s\n", std::string(whatWidth + 1 + figureWidth + cellCount * (cellWidth + 1) + 30, '-').c_str());
}

// A figure with `decimals` decimals, "-" when it was not measured (NaN).
inline std::string number(double value, int decimals) {
    if (std::isnan(value)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// "ok   (RULE)" or "MISS (RULE)"; a miss is what the table counts.
inline std::string verdict(bool ok, const std::string& rule) { return (ok ? "ok   (" : "MISS (") + rule + ")"; }

// True for a row that print_row printed with a missed target.
inline bool row_missed(const std::string& row) { return row.find("  MISS (") != std::string::npos; }

}  // namespace bench_table

#endif
