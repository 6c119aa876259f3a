// The records a host hands a panel with its events, built as the host
// builds them, with what it takes to see afterwards whether the panel wrote
// into them; and small helpers to drive a panel's `exchange` by hand. The
// library mivo_host_records, for the host emulator and the tests: never
// installed, never linked into a module.
#ifndef MIVO_HOST_RECORDS_H
#define MIVO_HOST_RECORDS_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_parts.h"
#include "mivo_client_callback.h"
#include "mivo_events.h"

// A button event (code 2): the host's words 2 and 0, the panel and control
// ids and the button's command text, split as the host splits it. Owns
// everything the record points to. The split command's copy lies inside a
// block of the host's own, past a zeroed head, so that a panel releasing it
// fails in its own call (the allocator refuses a pointer it never gave), and
// the host never releases a pointer the panel could have changed. A host
// that delivers many events keeps one and sets it again for each, so that
// its storage is reused.
class host_button {
public:
    host_button(std::string_view panel, std::string_view control, const char* command);
    // The record of a null command, to be set before use.
    host_button();
    ~host_button();
    // Makes this the record of another event, reusing its storage.
    void set(std::string_view panel, std::string_view control, const char* command);
    host_button(const host_button&) = delete;
    host_button& operator=(const host_button&) = delete;

    button_event* record() { return &event_; }

    // What the panel must leave as it found it, taken before a call: the
    // record, the fields of its split command, and the ids, name and value
    // the record points to.
    class copy {
    public:
        explicit copy(const host_button& button);
        copy() = default;
        // Takes what `button` holds now, reusing this copy's storage.
        void take(const host_button& button);

    private:
        friend class host_button;
        button_event event_{};
        const char* name_ = nullptr;
        const char* subs_[command_parts::maxSubs] = {};
        const char* value_ = nullptr;
        std::int32_t count_ = 0;
        bool hasValue_ = false;
        const char* buffer_ = nullptr;
        // The ids, name and value one after another, each with its NUL;
        // the storage only grows, so that taking reuses it.
        std::vector<char> texts_;
        std::size_t panelLength_ = 0, controlLength_ = 0, nameLength_ = 0, valueLength_ = 0;
    };
    // True when nothing of `before` changed. The texts are read only when
    // every pointer is still the host's.
    bool same_as(const copy& before) const;

private:
    std::string panel_;
    std::string control_;
    command_parts parts_;
    std::unique_ptr<char[]> block_;  // holds parts_.buffer, past its head
    std::size_t block_size_ = 0;     // the bytes of block_
    button_event event_;
};

// A router status event (code 1) with its status text stored in the record:
// int32 words (the record's alignment), zeroed, holding the record's fields
// and from offset 16 the text and its NUL, rounded up to a whole word.
class host_router_status {
public:
    host_router_status(std::int32_t device, std::int32_t index, std::string_view text);
    host_router_status() : host_router_status(0, 0, std::string_view()) {}
    // Makes this the record of another report, reusing its storage.
    void set(std::int32_t device, std::int32_t index, std::string_view text);

    router_status_event* record() { return reinterpret_cast<router_status_event*>(storage_.data()); }
    // The record's bytes, as words.
    const std::vector<std::int32_t>& words() const { return storage_; }

    // The record's bytes as they were before a call.
    class copy {
    public:
        explicit copy(const host_router_status& status) : words_(status.storage_) {}
        copy() = default;
        // Takes the record's bytes as they are now, reusing this copy's storage.
        void take(const host_router_status& status) { words_.assign(status.storage_.begin(), status.storage_.end()); }

    private:
        friend class host_router_status;
        std::vector<std::int32_t> words_;
    };
    // True when no byte of the record changed since `before`.
    bool same_as(const copy& before) const { return storage_ == before.words_; }

private:
    std::vector<std::int32_t> storage_;
};

// The integer a host carries in a pointer's value (codes 4 and 7).
inline void* host_integer(std::int32_t value) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(value)); }

// Sends a command request (code 3) to `panel` and hands a non-null answer
// straight back (code 5). Gives the answer's text, or nothing for null.
std::optional<std::string> host_request(mivo_client_callback& panel, const char* text);

#endif
