// Catches what reaches the platform's debug output while it lives. Natively
// the program links its own debug output in place of the stand-in's standard
// error (debug_capture.cpp); on Windows it watches
// the real debug string call, which raises DBG_PRINTEXCEPTION_C with the text
// (wine does the same), through a vectored exception handler. One at a time.
#ifndef MIVO_TEST_DEBUG_CAPTURE_H
#define MIVO_TEST_DEBUG_CAPTURE_H

#include <string>
#include <vector>

class debug_capture {
public:
    debug_capture();
    ~debug_capture();
    debug_capture(const debug_capture&) = delete;
    debug_capture& operator=(const debug_capture&) = delete;

    // Each text received, whole, in order.
    const std::vector<std::string>& texts() const { return texts_; }

    void add(const char* text, std::size_t length) noexcept;

private:
    std::vector<std::string> texts_;
#if defined(_WIN32)
    void* handler_ = nullptr;  // the vectored handler's handle
#endif
};

#endif
