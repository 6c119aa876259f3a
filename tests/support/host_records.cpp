/*
 * Builds button and status records in storage the helper objects own, and performs a command
 * request together with the release of its answer.
 */
#include "host_records.h"

#include <cstddef>
#include <cstring>

host_button::host_button(const std::string& panel, const std::string& control, const char* command)
    : panel_(panel), control_(control), parts_(command), event_{} {
    // These pointers lead into this object's own members, so the record is valid only while it
    // lives.
    event_.panel = panel_.c_str();
    event_.control = control_.c_str();
    event_.parts = &parts_;
}

host_router_status::host_router_status(std::int32_t device, std::int32_t index, const std::string& text) {
    const std::size_t bytes = offsetof(router_status_event, text) + text.size() + 1;
    // Rounds up to whole 8-byte words: 21 bytes take (21 + 7) / 8 = 3.
    storage_.assign((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t), 0);
    router_status_event* event = record();
    event->device = device;
    event->index = index;
    char* textBytes = reinterpret_cast<char*>(storage_.data()) + offsetof(router_status_event, text);
    std::memcpy(textBytes, text.c_str(), text.size() + 1);
}

std::optional<std::string> host_request(mivo_client_callback& panel, const char* text) {
    void* answer = panel.exchange(const_cast<char*>(text), MIVO_COMMAND_REQUEST);
    if (answer == nullptr) return std::nullopt;
    // Copied first, because the answer is given back on the next line.
    std::string copy(static_cast<const char*>(answer));
    panel.exchange(answer, MIVO_RELEASE_ANSWER);
    return copy;
}
