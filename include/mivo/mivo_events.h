// The host's records of router status (code 1) and button events (code 2),
// and the views the dispatcher hands to a panel's handlers.
//
// The records are the host's and cross the module boundary, so their layout is
// fixed (32-bit offsets below). A view holds one pointer it does not own and
// lives for one dispatcher call; each text accessor returns a new mivo_string
// the caller owns, read anew at every call (the in-place readers beside them
// copy nothing and serve within the call alone). Views check nothing: the host
// sends only complete records (every text pointer set, the status text's NUL
// inside the record).
#ifndef MIVO_EVENTS_H
#define MIVO_EVENTS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "command_parts.h"
#include "mivo_string.h"

// Code 2: the operator worked a control.
struct button_event {
    std::uint32_t hostWord0;     // offset 0: the host's; never read by the module
    std::uint32_t hostWord1;     // offset 4: the host's; never read by the module
    const char* panel;           // offset 8: id of the button's panel, such as "1"
    const char* control;         // offset 12: id of the control, such as "Sources"
    const command_parts* parts;  // offset 16: the button's command, split by the host
};

// Code 1: the router reports the status of one index.
struct router_status_event {
    std::int32_t device;      // offset 0: device number of the reporting router
    std::uint32_t hostWord1;  // offset 4: the host's; never read by the module
    std::int32_t index;       // offset 8: the router index (destination) reported
    std::uint32_t hostWord3;  // offset 12: the host's; never read by the module
    char text[1];             // offset 16: the status text, stored here up to its NUL;
                              // the host gives it as much room as it needs
};

#if defined(_WIN32) || UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(button_event, panel) == 8, "button_event layout");
static_assert(offsetof(button_event, control) == 12, "button_event layout");
static_assert(offsetof(button_event, parts) == 16, "button_event layout");
static_assert(sizeof(button_event) == 20, "button_event layout");
static_assert(offsetof(router_status_event, device) == 0, "router_status_event layout");
static_assert(offsetof(router_status_event, index) == 8, "router_status_event layout");
static_assert(offsetof(router_status_event, text) == 16, "router_status_event layout");
#endif

// View of a button event.
class button_event_ref {
public:
    explicit button_event_ref(const button_event* event) noexcept : event_(event) {}
    mivo_string panel() const { return mivo_string(event_->panel); }          // the panel id
    mivo_string control() const { return mivo_string(event_->control); }      // the control id
    mivo_string command() const { return mivo_string(event_->parts->name); }  // `name` of the button's command
    mivo_string value() const { return mivo_string(event_->parts->value); }   // `value` of the button's command

private:
    const button_event* event_;  // the host's record; not owned
};

// View of a router status event.
class router_status_ref {
public:
    explicit router_status_ref(const router_status_event* event) noexcept : event_(event) {}
    std::int32_t device() const noexcept { return event_->device; }
    std::int32_t index() const noexcept { return event_->index; }
    // The status text stored at offset 16, as a copy.
    mivo_string text() const { return mivo_string(textInPlace()); }
    // The same text read in place, for a handler that only passes it on (the
    // commands read their values in place): valid for the call alone, never
    // kept. The host stores it at whatever length it needs, so it is reached
    // from the record's first byte and not through the declared
    // one-character array.
    const char* textInPlace() const noexcept {
        return reinterpret_cast<const char*>(event_) + offsetof(router_status_event, text);
    }

private:
    const router_status_event* event_;  // the host's record; not owned
};

// View of a command request, split by the dispatcher.
class command_ref {
public:
    explicit command_ref(const command_parts* parts) noexcept : parts_(parts) {}
    mivo_string name() const { return mivo_string(parts_->name); }
    mivo_string value() const { return mivo_string(parts_->value); }
    // Whether the name or the value is `text` (null is the empty text),
    // compared in place without a copy.
    bool nameIs(const char* text) const noexcept { return same(parts_->name, text); }
    bool valueIs(const char* text) const noexcept { return same(parts_->value, text); }

private:
    static bool same(const char* piece, const char* text) noexcept {
        return text != nullptr ? std::strcmp(piece, text) == 0 : piece[0] == '\0';
    }

    const command_parts* parts_;  // the dispatcher's record; not owned
};

// View of a record notice (code 6); the module never reads the record.
class record_ref {
public:
    explicit record_ref(void* record) noexcept : record_(record) {}
    void* record() const noexcept { return record_; }

private:
    void* record_;  // the host's record; not owned
};

#endif
