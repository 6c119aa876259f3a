// What the test modules written straight against the interface share: a
// copy of a host's text, and a command text sent to a host.
#ifndef MIVO_TESTS_HOST_MODULE_TALK_H
#define MIVO_TESTS_HOST_MODULE_TALK_H

#include <string>

#include "mivo_client_callback.h"
#include "mivo_codes.h"

// A copy of a text of the host's; null gives the empty text.
inline std::string text_of(const char* text) { return text ? std::string(text) : std::string(); }

// Sends `text` with code 0 to `host` (nothing with a null host); the host's reply, or null.
inline void* send_command(mivo_client_callback* host, const std::string& text) {
    return host ? host->exchange(const_cast<char*>(text.c_str()), MIVO_COMMAND) : nullptr;
}

#endif
