// The faults of a test module's own. crash_now: an access violation the
// platform reports as such (SIGSEGV natively, EXCEPTION_ACCESS_VIOLATION on
// Windows), raised without undefined behaviour, so that a sanitized build
// reports it as a crash too; hang_now: a call that never returns.
#ifndef MIVO_TESTS_HOST_CRASH_NOW_H
#define MIVO_TESTS_HOST_CRASH_NOW_H

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#endif

inline void crash_now() {
#if defined(_WIN32)
    RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#else
    std::raise(SIGSEGV);
#endif
}

// A hang of a test module's own: a call that never returns, busy (a sleep
// could be woken), without undefined behaviour.
inline void hang_now() {
    for (volatile int spin = 0; spin >= 0; spin = spin < 1000 ? spin + 1 : 0) {
    }
}

#endif
