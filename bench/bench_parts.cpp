// The inputs and the single runs of the module's parts.
#include "bench_parts.h"

#include <climits>
#include <cstring>

#include "command_parts.h"
#include "mivo_command_writer.h"
#include "decodeMIVOString.h"
#include "mivo_string.h"

namespace {

// Keeps `value` from being optimised away without costing a store to memory.
template <class T>
void keep(const T& value) {
    // The empty assembly takes the value as an input, in a register or in memory, so the compiler
    // has to compute it. The memory clobber makes it assume that memory is read and written here,
    // so earlier stores are not dropped.
    asm volatile("" : : "r,m"(value) : "memory");
}

}  // namespace

const std::vector<int>& part_lengths() {
    static const std::vector<int> lengths{8, 64, 512, 4096};
    return lengths;
}

// The name fills about half the length and the value the rest. For 64, the name grows to 35
// characters, "=" makes 36, five "value." reach 66, and the resize cuts two. For 8 the result is
// "cmd.sub=", with an empty value.
std::string command_text(int length) {
    std::string text = "cmd";
    while (static_cast<int>(text.size()) < length / 2) text += ".sub";
    text += "=";
    while (static_cast<int>(text.size()) < length) text += "value.";
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Each repeat adds 20 characters, so 64 is met exactly after three. Other lengths are cut,
// possibly inside a quoted token: 8 gives "12 0 'qu".
std::string reply_text(int length) {
    std::string text = "12 0";
    while (static_cast<int>(text.size()) < length) text += " 'quoted token' word";
    text.resize(static_cast<std::size_t>(length));
    return text;
}

const std::vector<route_inputs>& route_cases() {
    // for_each_part builds keys from the command's length, so the cases must give different
    // lengths. INT_MIN gives the longest decimal, 11 characters.
    static const std::vector<route_inputs> cases{
        {12, 3, 64, "", false},
        {12345, 54321, 10000, "ab", true},
        {INT_MIN, INT_MIN, INT_MIN, "extra-field-of-24-chars!", true},
        {12, 3, 64,
         "an extra field long enough that the whole command no longer fits the writer's own area, "
         "so that its text takes one block of the module's allocator",
         false},
    };
    return cases;
}

unsigned route_text(const route_inputs& in) {
    using namespace mivo_command;
    const text written = command("RC", number(in.device), number(in.source), number(in.destination),
                                 quoted(literal(","), value(in.extra)), number(in.flag ? 1 : 0));
    return static_cast<unsigned>(std::strlen(written));
}

int route_length(const route_inputs& in) { return static_cast<int>(route_text(in)); }

void run_parser(const std::string& text) {
    // Both results are kept, so neither can be optimised out of the parse.
    const command_parts parts(text.c_str());
    keep(parts.count);
    keep(parts.value);
}

void run_decoder(const std::string& text) {
    const decodeMIVOString tokens(text.c_str(), '\'');
    keep(tokens.count);
}

void run_route(const route_inputs& in) { keep(route_text(in)); }
