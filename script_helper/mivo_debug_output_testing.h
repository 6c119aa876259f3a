// Test hook of the native debug output stand-in: sends each text to a
// callback instead of standard error. Only tests include this; on Windows the
// debug output is the platform's own call and has no hook.
#ifndef MIVO_DEBUG_OUTPUT_TESTING_H
#define MIVO_DEBUG_OUTPUT_TESTING_H

#include "mivo_debug_output.h"

#if !defined(_WIN32)
// Receives one text, whole, without a line end; must not throw.
typedef void (*mivo_debug_output_sink)(const char* text, void* context);

// From now on each text goes to `sink` with `context`; a null `sink` turns
// standard error back on. Not for use while another thread writes output.
void mivo_debug_output_redirect(mivo_debug_output_sink sink, void* context) noexcept;
#endif

#endif
