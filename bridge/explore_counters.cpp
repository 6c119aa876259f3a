// The counter piece of a module built for exploration (include/mivo/mivo_explore.h).
// The compiler calls __sanitizer_cov_trace_pc at each branch of the module's
// own code; the piece counts the branch, keyed on where it came from and
// where it went, both as distances from a place in the module (so the keys
// are the same wherever the module is loaded). It is compiled without that
// option itself, owns the table, and must stay small and never fail.
#include <cstdint>
#include <cstring>

#include "mivo_explore.h"

namespace {

constexpr unsigned table_size = 1u << 14;
unsigned char table[table_size];
thread_local std::uintptr_t came_from = 0;

void anchor() {}

}  // namespace

// The name is the compiler's, so it is reserved by design.
extern "C" void __sanitizer_cov_trace_pc() {  // NOLINT(bugprone-reserved-identifier)
    const std::uintptr_t here =
        reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)) - reinterpret_cast<std::uintptr_t>(&anchor);
    const std::uintptr_t key = (here ^ (here >> 16)) * 0x9e3779b1u;
    unsigned char& count = table[((key >> 8) ^ came_from) & (table_size - 1)];
    if (count < 255) ++count;
    came_from = (key >> 9) & (table_size - 1);
}

extern "C" __attribute__((visibility("default"))) unsigned char* mivo_explore_counters(unsigned* size) {
    if (size != nullptr) *size = table_size;
    return table;
}
