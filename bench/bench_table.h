// The one table `make bench` prints: every figure of the run, the module
// against the floor and the two peers, with the targets it is held to.
#ifndef MIVO_BENCH_TABLE_H
#define MIVO_BENCH_TABLE_H

#include <map>
#include <string>
#include <vector>

// Every figure of one run, by key ("pick/Tavrin", "parser/64/Tavrin",
// "scale/10000/floor"): median nanoseconds and allocations per event from
// the timed benchmarks, instructions per event from callgrind (of this build
// and of its i686 twin), bytes per panel from the memory count. A figure that
// was not measured is absent. `hostRows` are the emulator's rows, printed as
// they stand.
struct bench_results {
    std::map<std::string, double> ns;
    std::map<std::string, double> allocations;
    std::map<std::string, double> instructions;
    std::map<std::string, double> instructionsI686;
    std::map<std::string, double> bytes;
    std::vector<std::string> hostRows;
    int repetitions = 0;
};

// Reads the instruction counts written by bench/callgrind.sh: one
// "key instructions-per-event" pair a line. False when the file is missing.
bool read_instructions(const std::string& file, std::map<std::string, double>& instructions);

// Reads the rows mivo_host_figures printed, one a line. False when the file
// is missing.
bool read_rows(const std::string& file, std::vector<std::string>& rows);

// Prints the table to standard output. Returns the number of targets missed.
int print_table(const bench_results& results);

#endif
