// The platform's debug output: receives each diagnostic text whole.
// On Windows it is OutputDebugStringA; elsewhere a stand-in writes the text
// and a line end to standard error.
#ifndef MIVO_DEBUG_OUTPUT_H
#define MIVO_DEBUG_OUTPUT_H

// Writes `text` (NUL-terminated, not null) to the debug output; never fails.
void mivo_debug_output(const char* text) noexcept;

#endif
