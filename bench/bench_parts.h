// The inputs of the measurements of the module's parts, per input length:
// the command text parser, the token decoder and the string library's arg
// chain that builds the crosspoint command. Shared by the timed benchmarks
// and the instruction counts, so both measure the same work.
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
// The crosspoint command built the way the base library builds it, with the
// string library's arg chain; returns its length.
unsigned route_chain(const route_inputs& in);
// The length of that command, to name the case.
int route_length(const route_inputs& in);

// Each part run once on its input; the results are kept from the optimiser.
void run_parser(const std::string& text);
void run_decoder(const std::string& text);

#endif
