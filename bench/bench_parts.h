// The measurements of the module's parts, per input length: the command
// text parser, the token decoder and the base library's text writer building
// the crosspoint command. Shared by the timed benchmarks, the
// instruction counts and the table, so all three name and measure the same
// work.
#ifndef MIVO_BENCH_PARTS_H
#define MIVO_BENCH_PARTS_H

#include <cstdint>
#include <string>
#include <vector>

// The input lengths measured for the parser and the decoder.
const std::vector<int>& part_lengths();

// A command text of `length` characters: a name, sub-parts and a value.
std::string command_text(int length);
// A reply line of `length` characters: numbers, words and quoted tokens.
std::string reply_text(int length);

// The arguments of one crosspoint command.
struct route_inputs {
    std::int32_t device;
    std::int32_t source;
    std::int32_t destination;
    const char* extra;
    bool flag;
};
const std::vector<route_inputs>& route_cases();
// The crosspoint command built the way the base library builds it, with its
// text writer; returns its length.
unsigned route_text(const route_inputs& in);
// The length of that command, to name the case.
int route_length(const route_inputs& in);

// Each part run once on its input; the results are kept from the optimiser.
void run_parser(const std::string& text);
void run_decoder(const std::string& text);
void run_route(const route_inputs& in);

// One measured part on one input: its key in benchmark names, instruction
// files and the table ("parser/64"), what the table calls it, and the length
// it shows (the input's, or for the crosspoint text the command's).
struct part_case {
    std::string key;
    const char* what;
    int length;
};

// Calls visit(part, run) for every part and input, in the table's order;
// `run` runs the part once on that input.
template <class Visit>
void for_each_part(Visit visit) {
    for (int length : part_lengths()) {
        const std::string text = command_text(length);
        visit(part_case{"parser/" + std::to_string(length), "command text parser", length},
              [text] { run_parser(text); });
    }
    for (int length : part_lengths()) {
        const std::string text = reply_text(length);
        visit(part_case{"decoder/" + std::to_string(length), "token decoder", length}, [text] { run_decoder(text); });
    }
    for (const route_inputs& in : route_cases()) {
        const int length = route_length(in);
        visit(part_case{"route/" + std::to_string(length), "routeSet's text", length}, [in] { run_route(in); });
    }
}

#endif
