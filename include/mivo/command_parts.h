// A command text of the form name.sub1.sub2...=value, split in place.
//
// The record keeps its own copy of the text, cuts the copy at the separators
// and points its fields into it, so no piece is copied again. The host builds
// these for button events and the dispatcher for command requests, so the
// layout is shared with the host and fixed to the byte (32-bit offsets below).
#ifndef MIVO_COMMAND_PARTS_H
#define MIVO_COMMAND_PARTS_H

#include <cstddef>
#include <cstdint>

#include "mivo_allocator.h"

// The module's one static, read-only, empty text. Every text field of a
// command_parts (and of decodeMIVOString) with no piece points at it; a field
// is "unset" exactly when it is this pointer.
extern const char mivo_empty_text[1];

struct command_parts {
    static constexpr int maxSubs = 32;

    // Parses `text` (may be null); the text is only read. If the copy cannot
    // be allocated the record is that of a null text.
    explicit command_parts(const char* text);
    // The same; `copied` tells whether the record holds the text (false only
    // when a text with characters could not be copied).
    command_parts(const char* text, bool& copied);
    // A record of the `length` characters at `copy` (its NUL at
    // `copy[length]`), cut in place at once as `cut` does; a null `copy`
    // gives the record of a null text. The destructor releases `buffer`, so
    // a copy that is not a block of mivo_allocate has its owner set `buffer`
    // to null before the record ends.
    command_parts(char* copy, std::size_t length) noexcept;
    // Releases `buffer`, if any.
    ~command_parts() {
        if (buffer != nullptr) mivo_release(buffer);
    }
    command_parts(const command_parts&) = delete;
    command_parts& operator=(const command_parts&) = delete;

    // Fills every field from `text`; a second run releases the earlier copy
    // once the new one is made, so `text` may point into it. False when the
    // copy cannot be allocated: the record is then that of a null text.
    bool parse(const char* text);
    // Fills every field from the `length` characters at `copy`, whose NUL is
    // at `copy[length]`, cut in place: `copy` becomes `buffer` but stays the
    // caller's, never released here (the caller sets `buffer` to null before
    // this record ends). For a host that keeps the copy in a block of its own.
    void cut(char* copy, std::size_t length) noexcept;

    char* name;           // offset 0: before the first '.' or '='; never null
    char* subs[maxSubs];  // offset 4: the sub-parts; subs[count..31] are mivo_empty_text
    char* value;          // offset 132: after the first '=' the scan reached; never null
    std::int32_t count;   // offset 136: sub-parts found, 0 to 32
    bool hasValue;        // offset 140: an '=' was split off
    char* buffer;         // offset 144: the owned, cut copy; null for a null or empty text
};

#if defined(_WIN32) || UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(command_parts, name) == 0, "command_parts layout");
static_assert(offsetof(command_parts, subs) == 4, "command_parts layout");
static_assert(offsetof(command_parts, value) == 132, "command_parts layout");
static_assert(offsetof(command_parts, count) == 136, "command_parts layout");
static_assert(offsetof(command_parts, hasValue) == 140, "command_parts layout");
static_assert(offsetof(command_parts, buffer) == 144, "command_parts layout");
static_assert(sizeof(command_parts) == 148, "command_parts layout");
#endif

#endif
