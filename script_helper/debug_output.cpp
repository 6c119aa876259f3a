// The platform's debug output. On Windows it is the system's debug string
// call; natively a stand-in writes each text and a line end to standard
// error. This file holds that one function alone, so that a test program
// can link its own in its place.
#include "mivo_debug_output.h"

#if defined(_WIN32)

#include <windows.h>

void mivo_debug_output(const char* text) noexcept { OutputDebugStringA(text); }

#else

#include <cstdio>

void mivo_debug_output(const char* text) noexcept { std::fprintf(stderr, "%s\n", text); }

#endif
