// The module's debug output, caught for the host. Natively the stand-in
// debug output of the module looks up the hook this file defines
// (MIVO_DEBUG_OUTPUT_HOOK in mivo_debug_output.h), which the mivo_host
// program exports; on Windows the loader points the module's imports of the
// debug string call at the host's own function (catch_debug_output).
//
// Each text goes to the receiver set on the thread that wrote it. A text
// with no receiver there (another thread, no session, or a receiver that
// declines it) goes where it goes without a host: standard error natively,
// the system's debug string call on Windows. A receiver is never called
// from a thread other than the one that set it.
#ifndef MIVO_HOST_DEBUG_OUTPUT_H
#define MIVO_HOST_DEBUG_OUTPUT_H

#include <functional>

namespace mivo_host_emu {

// Takes one debug text (NUL-terminated, not null); false leaves it to the
// platform's own output. Must not throw.
using debug_text_receiver = std::function<bool(const char* text)>;

// The receiver of this thread's debug texts while it lives; the one set
// before it on the thread takes them again afterwards. Made and ended on
// the same thread.
class debug_output_receiver {
public:
    explicit debug_output_receiver(debug_text_receiver take);
    ~debug_output_receiver();
    debug_output_receiver(const debug_output_receiver&) = delete;
    debug_output_receiver& operator=(const debug_output_receiver&) = delete;

    // Hands `text` to this thread's receiver; false when none took it.
    static bool hand_on(const char* text) noexcept;

private:
    debug_text_receiver take_;
    debug_output_receiver* previous_;
};

// Points the module's imports of the system's debug string call at the
// host's catcher (Windows; natively nothing: the stand-in finds the hook).
// `library` is the loaded module's handle.
void catch_debug_output(void* library);

}  // namespace mivo_host_emu

#endif
