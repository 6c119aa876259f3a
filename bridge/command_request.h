// The dispatcher's parsed command request: a command_parts whose own copy of
// the text lies in a room inside this record when the text fits, and in one
// block of the module's allocator when it is longer, so that the requests a
// host sends take no allocation. Not installed; the dispatcher includes it.
#ifndef MIVO_COMMAND_REQUEST_H
#define MIVO_COMMAND_REQUEST_H

#include <cstddef>
#include <cstring>

#include "command_parts.h"
#include "mivo_allocator.h"

class command_request {
public:
    // The room's bytes, the copy's NUL included. The requests a host sends
    // are short: the panel contract's "return=all", "_events" and
    // "_commands" are at most 10 characters, a layout's commands are a name
    // and a number ("index=16", "select=-1"), and mivo_host's words are at
    // most 32 characters, alone or with "=" and a value. 64 bytes holds all
    // of these with room to spare; a longer text goes to the heap.
    static constexpr std::size_t roomSize = 64;

    // Parses `text` (may be null); the text is only read. Inline, so that
    // the dispatcher's request is parsed without a call of its own.
    explicit command_request(const char* text) noexcept
        : length_(text == nullptr ? 0 : std::strlen(text)), parts_(copyOf(text), length_) {}
    // Releases the copy when it took a block; the room is never the
    // allocator's, so the parts must not release it.
    ~command_request() {
        if (parts_.buffer == room_) parts_.buffer = nullptr;
    }
    command_request(const command_request&) = delete;
    command_request& operator=(const command_request&) = delete;

    // False only when a text too long for the room could not be copied: the
    // parts are then those of a null text.
    bool copied() const noexcept { return length_ == 0 || parts_.buffer != nullptr; }
    const command_parts& parts() const noexcept { return parts_; }

private:
    // The room or a new block holding the text and its NUL; null for an
    // empty text, or when the block cannot be had.
    char* copyOf(const char* text) noexcept {
        if (length_ == 0) return nullptr;
        if (length_ >= roomSize) return mivo_allocate_copy(text, length_);
        copyIntoRoom(text, length_ + 1);
        return room_;
    }
    // Copies `count` bytes (1 to roomSize) into the room without a call: two
    // copies of the widest fixed size that fits, which may overlap, and as
    // many more of 16 bytes as a longer text needs. Reads nothing past them.
    void copyIntoRoom(const char* text, std::size_t count) noexcept {
        if (count >= 16) {
            for (std::size_t at = 0; at + 16 < count; at += 16) std::memcpy(room_ + at, text + at, 16);
            std::memcpy(room_ + count - 16, text + count - 16, 16);
        } else if (count >= 8) {
            std::memcpy(room_, text, 8);
            std::memcpy(room_ + count - 8, text + count - 8, 8);
        } else if (count >= 4) {
            std::memcpy(room_, text, 4);
            std::memcpy(room_ + count - 4, text + count - 4, 4);
        } else {
            room_[0] = text[0];
            room_[count / 2] = text[count / 2];
            room_[count - 1] = text[count - 1];
        }
    }

    char room_[roomSize];
    std::size_t length_;  // the text's characters
    command_parts parts_;
};

#endif
