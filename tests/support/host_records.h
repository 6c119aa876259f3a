// The records a host hands a panel with its events, built as a host builds
// them, and small helpers to drive a panel's `exchange` by hand.
#ifndef MIVO_TEST_HOST_RECORDS_H
#define MIVO_TEST_HOST_RECORDS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command_parts.h"
#include "mivo_client_callback.h"
#include "mivo_events.h"

// A button event (code 2): panel and control ids and the button's command
// text, split as the host splits it. Owns everything the record points to.
class host_button {
public:
    host_button(const std::string& panel, const std::string& control, const char* command);
    host_button(const host_button&) = delete;
    host_button& operator=(const host_button&) = delete;

    button_event* record() { return &event_; }

private:
    std::string panel_;
    std::string control_;
    command_parts parts_;
    button_event event_;
};

// A router status event (code 1) with its status text stored in the record.
class host_router_status {
public:
    host_router_status(std::int32_t device, std::int32_t index, const std::string& text);

    router_status_event* record() { return reinterpret_cast<router_status_event*>(storage_.data()); }

private:
    std::vector<std::uint64_t> storage_;  // room for the record and its text, suitably aligned
};

// The integer a host carries in a pointer's value (codes 4 and 7).
inline void* host_integer(std::int32_t value) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(value)); }

// Sends a command request (code 3) to `panel` and hands a non-null answer
// straight back (code 5). Gives the answer's text, or nothing for null.
std::optional<std::string> host_request(mivo_client_callback& panel, const char* text);

#endif
