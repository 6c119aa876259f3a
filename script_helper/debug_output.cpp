// The platform's debug output. On Windows it is the system's debug string
// call; natively a stand-in writes each text and a line end to standard
// error, or to the sink a test has put in its place.
#include "mivo_debug_output.h"

#if defined(_WIN32)

#include <windows.h>

void mivo_debug_output(const char* text) noexcept { OutputDebugStringA(text); }

#else

#include <cstdio>

#include "mivo_debug_output_testing.h"

namespace {

mivo_debug_output_sink testSink = nullptr;  // set only by tests
void* testContext = nullptr;

}  // namespace

void mivo_debug_output_redirect(mivo_debug_output_sink sink, void* context) noexcept {
    testSink = sink;
    testContext = context;
}

void mivo_debug_output(const char* text) noexcept {
    if (testSink != nullptr) {
        testSink(text, testContext);
        return;
    }
    std::fprintf(stderr, "%s\n", text);
}

#endif
