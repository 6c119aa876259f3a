// The explore piece of a module built for exploration (include/mivo/mivo_explore.h).
// The compiler calls __sanitizer_cov_trace_pc at each branch of the module's
// own code; the piece counts the branch, keyed on where it came from and
// where it went, both as distances from a place in the module (so the keys
// are the same wherever the module is loaded). It calls the compare hooks at
// each compare of the module's code (-fsanitize-coverage=trace-cmp), and the
// link sends the module's memcmp, strcmp and strncmp here first (--wrap):
// constants that look like text and both sides of text compares go into the
// ring of operands. It is compiled without those options itself, owns the
// table and the ring, and must stay small and never fail.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mivo_explore.h"

namespace {

constexpr unsigned table_size = 1u << 14;
unsigned char table[table_size];
thread_local std::uintptr_t came_from = 0;
mivo_explore_compare_ring compares;

void anchor() {}

void keep(unsigned char kind, const void* bytes, std::size_t size) {
    mivo_explore_operand& slot = compares.ring[compares.written % mivo_explore_compare_ring::ring_size];
    slot.kind = kind;
    slot.size =
        static_cast<unsigned char>(size < mivo_explore_operand::most_bytes ? size : mivo_explore_operand::most_bytes);
    std::memcpy(slot.bytes, bytes, slot.size);
    ++compares.written;
}

// An integer constant of `size` bytes, kept when every byte is printable.
void keep_constant(std::uint64_t value, std::size_t size) {
    unsigned char bytes[8];
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
        if (bytes[i] < 0x20 || bytes[i] > 0x7e) return;
    }
    keep(mivo_explore_operand::integer, bytes, size);
}

// One side of a text compare of at most `most` bytes (up to its NUL when `to_nul`).
void keep_text(const void* side, std::size_t most, bool to_nul) {
    const std::size_t cut = most < mivo_explore_operand::most_bytes ? most : mivo_explore_operand::most_bytes;
    const std::size_t size = to_nul ? strnlen(static_cast<const char*>(side), cut) : cut;
    if (size >= 2) keep(mivo_explore_operand::text, side, size);
}

}  // namespace

// The names below are the compiler's and the linker's, so they are reserved by design.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" {

void __sanitizer_cov_trace_pc() {
    const std::uintptr_t here =
        reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)) - reinterpret_cast<std::uintptr_t>(&anchor);
    const std::uintptr_t key = (here ^ (here >> 16)) * 0x9e3779b1u;
    unsigned char& count = table[((key >> 8) ^ came_from) & (table_size - 1)];
    if (count < 255) ++count;
    came_from = (key >> 9) & (table_size - 1);
}

// Compares of two values the code computed, and of single bytes: nothing to keep.
void __sanitizer_cov_trace_cmp1(std::uint8_t, std::uint8_t) {}
void __sanitizer_cov_trace_cmp2(std::uint16_t, std::uint16_t) {}
void __sanitizer_cov_trace_cmp4(std::uint32_t, std::uint32_t) {}
void __sanitizer_cov_trace_cmp8(std::uint64_t, std::uint64_t) {}
void __sanitizer_cov_trace_cmpf(float, float) {}
void __sanitizer_cov_trace_cmpd(double, double) {}
void __sanitizer_cov_trace_const_cmp1(std::uint8_t, std::uint8_t) {}

// A compare with a constant: the first operand is the constant.
void __sanitizer_cov_trace_const_cmp2(std::uint16_t constant, std::uint16_t) { keep_constant(constant, 2); }
void __sanitizer_cov_trace_const_cmp4(std::uint32_t constant, std::uint32_t) { keep_constant(constant, 4); }
void __sanitizer_cov_trace_const_cmp8(std::uint64_t constant, std::uint64_t) { keep_constant(constant, 8); }

// A switch: cases[0] is the number of cases, cases[1] their width in bits, then the cases.
void __sanitizer_cov_trace_switch(std::uint64_t, const std::uint64_t* cases) {
    const std::size_t width = static_cast<std::size_t>(cases[1] / 8);
    if (width != 2 && width != 4 && width != 8) return;
    for (std::uint64_t i = 0; i < cases[0]; ++i) keep_constant(cases[2 + i], width);
}

int __real_memcmp(const void* a, const void* b, std::size_t size);
int __real_strcmp(const char* a, const char* b);
int __real_strncmp(const char* a, const char* b, std::size_t size);

int __wrap_memcmp(const void* a, const void* b, std::size_t size) {
    keep_text(a, size, false);
    keep_text(b, size, false);
    return __real_memcmp(a, b, size);
}

int __wrap_strcmp(const char* a, const char* b) {
    keep_text(a, mivo_explore_operand::most_bytes, true);
    keep_text(b, mivo_explore_operand::most_bytes, true);
    return __real_strcmp(a, b);
}

int __wrap_strncmp(const char* a, const char* b, std::size_t size) {
    keep_text(a, size, true);
    keep_text(b, size, true);
    return __real_strncmp(a, b, size);
}

__attribute__((visibility("default"))) unsigned char* mivo_explore_counters(unsigned* size) {
    if (size != nullptr) *size = table_size;
    return table;
}

__attribute__((visibility("default"))) const mivo_explore_compare_ring* mivo_explore_compares() { return &compares; }

}  // extern "C"
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)
