// The headline of a sanitizer's report: its kind, the access, and the first
// frame in the module's code, from the texts the runtimes write; and,
// natively, what a sanitized module file needs and the loader's refusal of
// it where its runtime is missing.
#include <gtest/gtest.h>

#include <string>

#include "process/loader.h"
#include "process/sanitizer_report.h"
#include "process/sanitizer_runtime.h"

namespace mivo_host_emu {
namespace {

// Addresses from 0x7000 on are the module's in these reports.
bool in_module(std::uintptr_t address) { return address >= 0x7000; }

struct headline_case {
    const char* report;
    const char* headline;
};

const headline_case cases[] = {
    // The first frame is the runtime's copy: the module's caller is shown.
    {"==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020 at pc 0x10 bp 0x1 sp 0x1\n"
     "READ of size 4 at 0x6020 thread T0\n"
     "    #0 0x1000 in __interceptor_memcpy ../../../../src/libsanitizer/sanitizer_common/x.inc:827\n"
     "    #1 0x7f10 in studio::onTimer(int) const /home/me/studio/studio.cpp:212:9\n"
     "    #2 0x2000 in main /src/host.cpp:17\n\n"
     "freed by thread T0 here:\n"
     "    #0 0x7a00 in studio::restart() /home/me/studio/studio.cpp:90\n\n"
     "SUMMARY: AddressSanitizer: heap-use-after-free /home/me/studio/studio.cpp:212 in studio::onTimer(int) const\n",
     "heap-use-after-free (read of 4 bytes) in studio::onTimer studio.cpp:212"},
    // No frame of the module: the first frame; templates keep their arguments.
    {"==1==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x6020\n"
     "WRITE of size 1 at 0x6020 thread T0\n"
     "    #0 0x1000 in std::vector<int, std::allocator<int> >::push_back(int const&) /usr/include/vector.h:12\n",
     "heap-buffer-overflow (write of 1 byte) in std::vector<int, std::allocator<int> >::push_back vector.h:12"},
    // No summary: the error line's words before " on ".
    {"==1==ERROR: AddressSanitizer: attempting double-free on 0x6020 in thread T0:\n"
     "    #0 0x7000 in (anonymous namespace)::drop() /p/panel.cpp:4\n",
     "attempting double-free in (anonymous namespace)::drop panel.cpp:4"},
    // Frames the runtime could not name show the kind alone.
    {"==1==ERROR: AddressSanitizer: stack-buffer-overflow on address 0x7ffc\n"
     "READ of size 8 at 0x7ffc thread T0\n"
     "    #0 0x7f10  (panel.so+0x1278)\n",
     "stack-buffer-overflow (read of 8 bytes)"},
    // Undefined behaviour, with its stack and without.
    {"/home/me/probe.cpp:56:24: runtime error: signed integer overflow: 5 * 536870912 cannot be represented in "
     "type 'int'\n"
     "    #0 0x7f5d in probe_panel::step() /home/me/probe.cpp:56\n"
     "    #1 0x7f5d in probe_panel::onButton(button_event_ref&) /home/me/probe.cpp:30\n",
     "signed-integer-overflow in probe_panel::step probe.cpp:56"},
    {"probe.cpp:12:3: runtime error: load of null pointer of type 'int'\n", "null-pointer-use at probe.cpp:12"},
    {"probe.cpp:12:3: runtime error: shift exponent 40 is too large for 32-bit type 'int'\n",
     "invalid-shift-exponent at probe.cpp:12"},
    {"p.cpp:1:1: runtime error: something new\n", "undefined-behavior at p.cpp:1"},
    // A leak found at the end of the run (when the user's options ask for that).
    {"==1==ERROR: LeakSanitizer: detected memory leaks\n\n"
     "Direct leak of 48 byte(s) in 1 object(s) allocated from:\n"
     "    #0 0x1000 in operator new(unsigned long) ../../../../src/libsanitizer/asan/asan_new_delete.cpp:99\n"
     "    #1 0x7100 in my_panel::onCommand(command_ref&) /p/my_panel.cpp:61\n\n"
     "SUMMARY: AddressSanitizer: 48 byte(s) leaked in 1 allocation(s).\n",
     "memory-leak (48 byte(s) leaked in 1 allocation(s)) in my_panel::onCommand my_panel.cpp:61"},
    {"", "a sanitizer report"},
    {"some output of the module\n", "a sanitizer report"},
};

TEST(SanitizerHeadline, KindAccessAndTheModulesFirstFrame) {
    for (const headline_case& each : cases) EXPECT_EQ(sanitizer_headline(each.report, in_module), each.headline);
}

#if defined(MIVO_TEST_SANITIZED_MODULE)

TEST(SanitizedModule, NeedsItsRuntimeFoundOnTheLibraryPath) {
    const std::vector<std::string> runtimes = sanitizer_runtimes_of(MIVO_TEST_SANITIZED_MODULE);
    ASSERT_EQ(runtimes.size(), 2u);
    EXPECT_EQ(runtimes[0].compare(0, 10, "libasan.so"), 0);
    EXPECT_EQ(runtimes[1].compare(0, 11, "libubsan.so"), 0);
    EXPECT_NE(find_library(runtimes[0], MIVO_TEST_SANITIZED_MODULE), "");
    // A build with the sanitizers everywhere (asan preset) has no plain module.
    if (!program_has_sanitizer_runtime()) {
        EXPECT_TRUE(sanitizer_runtimes_of(MIVO_TEST_PLAIN_MODULE).empty());
    }
    EXPECT_TRUE(sanitizer_runtimes_of(MIVO_TEST_SOURCE_FILE).empty());  // no ELF file
}

// Loaded late, the runtime would end this process: the loader says why instead.
TEST(SanitizedModule, RefusedWhereItsRuntimeIsMissing) {
    if (program_has_sanitizer_runtime()) GTEST_SKIP() << "this test program has the runtime itself";
    module_file module(MIVO_TEST_SANITIZED_MODULE);
    EXPECT_EQ(module.load(), nullptr);
    EXPECT_NE(module.error().find(": cannot load the module: it needs the sanitizer runtime libasan.so"),
              std::string::npos)
        << module.error();
}

#endif

}  // namespace
}  // namespace mivo_host_emu
