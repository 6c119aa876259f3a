// How a fuzz target reports a broken invariant: a line on standard error,
// then abort, which the fuzzer records as a crash together with its input.
#ifndef MIVO_FUZZ_CHECK_H
#define MIVO_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>
#include <string>

[[noreturn]] inline void fuzz_fail(const std::string& what) {
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::abort();
}

// Fails with `what` (built only then) unless `holds`.
#define FUZZ_CHECK(holds, what) \
    do { \
        if (!(holds)) fuzz_fail(what); \
    } while (0)

// Fails with `fault` unless it is empty (the checks of invariants.h).
inline void fuzz_no_fault(const std::string& fault, const char* where) {
    if (!fault.empty()) fuzz_fail(std::string(where) + ": " + fault);
}

#endif
