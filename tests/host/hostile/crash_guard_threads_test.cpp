// The crash guard's blame by thread, each case a death test: once the module
// was called, a fault on a thread the host did not mark is a thread of the
// module's, one on a marked thread is the host's (also while another thread
// runs the module's code), and a signal the process raises itself outside a
// call is still the module's end.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "process/crash_guard.h"

namespace mivo_host_emu {
namespace {

// A call of code 2 into panel #3 that has returned, as the session makes it.
void one_call_made() {
    set_call_activity(2, "button event", 3);
    set_in_module(true);
    set_calling_module(true);
    set_calling_module(false);
    set_in_module(false);
    set_activity("the host's loop");
}

// Runs `fault` on a thread of its own, marked as the host's or not, and waits for it.
template <typename Fault>
void on_thread(bool marked, Fault fault) {
    std::thread([marked, fault] {
        if (marked) mark_host_thread();
        fault();
    }).join();
}

void crash() { std::raise(SIGSEGV); }

TEST(CrashGuardThreads, AFaultOnAThreadOfTheModuleIsTheModules) {
    EXPECT_EXIT(
        {
            install_crash_guard(2);
            one_call_made();
            on_thread(false, crash);
        },
        testing::ExitedWithCode(2),
        "^mivo_host: a thread of the module crashed \\(signal 11\\) [0-9]+ ms after its last call into panel #3 "
        "during the host's loop\n$");
}

TEST(CrashGuardThreads, AFaultOnAThreadOfTheHostsIsTheHostsEvenWhileTheModuleRuns) {
    EXPECT_EXIT(
        {
            install_crash_guard(2);
            one_call_made();
            set_call_activity(2, "button event", 3);
            set_in_module(true);  // this thread runs the module's code; the other one is the host's
            on_thread(true, crash);
        },
        testing::ExitedWithCode(2),
        "^mivo_host: the host failed \\(a fault of mivo_host\\) \\(signal 11\\) during code 2 \\(button event\\) into "
        "panel #3\n$");
}

TEST(CrashGuardThreads, BeforeAnyCallEveryThreadIsTheHosts) {
    EXPECT_EXIT(
        {
            install_crash_guard(2);
            on_thread(false, crash);
        },
        testing::ExitedWithCode(2), "^mivo_host: the host failed \\(a fault of mivo_host\\) \\(signal 11\\)");
}

TEST(CrashGuardThreads, ASignalTheProcessRaisesOutsideACallIsTheModulesEnd) {
    EXPECT_EXIT(
        {
            install_crash_guard(2);
            one_call_made();
            std::raise(SIGALRM);
        },
        testing::ExitedWithCode(2),
        "^mivo_host: the module ended the process with signal 14 \\(SIGALRM\\) [0-9]+ ms after its last call into "
        "panel #3 during the host's loop\n$");
}

}  // namespace
}  // namespace mivo_host_emu
