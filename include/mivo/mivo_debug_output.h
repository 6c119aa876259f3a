// The platform's debug output: receives each diagnostic text whole.
// On Windows it is OutputDebugStringA; elsewhere a stand-in hands the text to
// the host's hook when the process offers one, else writes the text and a
// line end to standard error.
#ifndef MIVO_DEBUG_OUTPUT_H
#define MIVO_DEBUG_OUTPUT_H

// Writes `text` (NUL-terminated, not null) to the debug output; never fails.
void mivo_debug_output(const char* text) noexcept;

// The hook a host program offers natively to take the debug output: a
// function of this type exported under this name by the program itself,
// looked up at run time by the stand-in. It takes the text, NUL-terminated,
// and must not fail.
#define MIVO_DEBUG_OUTPUT_HOOK "mivo_host_debug_output"
extern "C" typedef void mivo_debug_output_hook(const char* text);

#endif
