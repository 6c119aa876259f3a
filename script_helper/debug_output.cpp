// The platform's debug output. On Windows it is the system's debug string
// call; natively a stand-in hands each text to the host's hook when the
// program offers one (MIVO_DEBUG_OUTPUT_HOOK), else writes the text and a
// line end to standard error. This file holds that one function alone, so
// that a test program can link its own in its place.
#include "mivo_debug_output.h"

#if defined(_WIN32)

#include <windows.h>

void mivo_debug_output(const char* text) noexcept { OutputDebugStringA(text); }

#else

#include <dlfcn.h>

#include <cstdio>

namespace {

// The host's hook, looked up once in the whole process; null without a host.
mivo_debug_output_hook* host_hook() noexcept {
    static mivo_debug_output_hook* const found =
        reinterpret_cast<mivo_debug_output_hook*>(dlsym(RTLD_DEFAULT, MIVO_DEBUG_OUTPUT_HOOK));
    return found;
}

}  // namespace

void mivo_debug_output(const char* text) noexcept {
    if (mivo_debug_output_hook* hook = host_hook()) {
        hook(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text);
}

#endif
