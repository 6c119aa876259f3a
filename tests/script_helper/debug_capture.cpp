#include "debug_capture.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include "mivo_debug_output.h"
#endif

namespace {

debug_capture* current = nullptr;  // the capture alive, if any

}  // namespace

void debug_capture::add(const char* text, std::size_t length) noexcept {
    try {
        texts_.emplace_back(text, length);
    } catch (...) {
        texts_.clear();  // out of memory in a test: the expectations will show it
    }
}

#if defined(_WIN32)

namespace {

// The debug string call passes the length with its NUL, then the text.
LONG CALLBACK seeDebugString(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (current == nullptr || record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const std::size_t withNul = static_cast<std::size_t>(record->ExceptionInformation[0]);
    const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    current->add(text, withNul > 0 ? withNul - 1 : 0);
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

debug_capture::debug_capture() {
    current = this;
    handler_ = AddVectoredExceptionHandler(1, seeDebugString);
}

debug_capture::~debug_capture() {
    RemoveVectoredExceptionHandler(handler_);
    current = nullptr;
}

#else

// This program's debug output, linked in place of the native stand-in: each
// text goes to the capture alive and is dropped when there is none.
void mivo_debug_output(const char* text) noexcept {
    if (current != nullptr) current->add(text, std::strlen(text));
}

debug_capture::debug_capture() { current = this; }

debug_capture::~debug_capture() { current = nullptr; }

#endif
