// The command text parser: one owned copy per record, cut in place, with every
// piece a pointer into it. Fields without a piece point at mivo_empty_text and
// are told apart from empty pieces by pointer identity, never by content.
#include "command_parts.h"

#include <cstddef>
#include <cstdint>

#include "mivo_allocator.h"
#include "owned_text.h"

const char mivo_empty_text[1] = {'\0'};

namespace {

// The shared empty text in the record's field type. Nothing ever writes
// through a field that holds it: the parser writes only into its own copy.
char* unsetText() noexcept { return const_cast<char*>(mivo_empty_text); }

// Every field as for a null text, except `buffer`, which the caller owns.
// The sub-parts are set in one straight run of stores: the 32-bit build has
// no vector stores to fill them with, and a loop costs four instructions a
// slot there.
void clearFields(command_parts& parts) noexcept {
    char* const unset = unsetText();
    parts.name = unset;
#pragma GCC unroll 32
    for (char*& sub : parts.subs) sub = unset;
    parts.value = unset;
    parts.count = 0;
    parts.hasValue = false;
}

// The bytes the scan stops at: the two separators, and the NUL that ends
// the copy (an inner NUL is passed over), so that an ordinary character
// costs one look-up and no compare with the end.
struct stop_table {
    bool stops[256];
    constexpr stop_table() : stops{} {
        stops[static_cast<unsigned char>('\0')] = true;
        stops[static_cast<unsigned char>('.')] = true;
        stops[static_cast<unsigned char>('=')] = true;
    }
};
constexpr stop_table stopTable{};

bool stopsAt(const char* at) noexcept { return stopTable.stops[static_cast<unsigned char>(*at)]; }

// The first byte the scan stops at from `at` on, the copy's NUL at the
// latest. Four bytes a round: each costs a load, a look-up and a branch.
char* nextStop(char* at) noexcept {
    for (;; at += 4) {
        if (stopsAt(at)) return at;
        if (stopsAt(at + 1)) return at + 1;
        if (stopsAt(at + 2)) return at + 2;
        if (stopsAt(at + 3)) return at + 3;
    }
}

// The first '.' or '=' of the copy from `at` on, or `end`, where the copy's NUL is.
char* nextSeparator(char* at, const char* end) noexcept {
    for (at = nextStop(at); *at == '\0' && at != end; at = nextStop(at + 1)) {
    }
    return at;
}

// Cuts the copy in `parts.buffer` (of `length` characters) at its separators.
// The scan stops at the first '=' or once every sub-part is taken; the name
// ends at the first separator of either kind, or with the text.
void scan(command_parts& parts, std::size_t length) noexcept {
    char* const copy = parts.buffer;
    char* const end = copy + length;
    parts.name = copy;
    std::int32_t count = 0;
    for (char* at = nextSeparator(copy, end); at != end; at = nextSeparator(at + 1, end)) {
        const char c = *at;
        *at = '\0';
        if (c == '=') {
            parts.hasValue = true;
            parts.value = at + 1;
            break;
        }
        parts.subs[count] = at + 1;
        if (++count == command_parts::maxSubs) break;
    }
    parts.count = count;
}

}  // namespace

command_parts::command_parts(const char* text) : buffer(nullptr) { parse(text); }

command_parts::command_parts(const char* text, bool& copied) : buffer(nullptr) { copied = parse(text); }

command_parts::command_parts(char* copy, std::size_t length) noexcept : buffer(nullptr) { cut(copy, length); }

void command_parts::cut(char* copy, std::size_t length) noexcept {
    buffer = length == 0 ? nullptr : copy;  // as for a parsed text: an empty one has no copy
    clearFields(*this);
    if (buffer != nullptr) scan(*this, length);
}

bool command_parts::parse(const char* text) {
    std::size_t length = 0;
    const bool copied = mivo_replace_copy(buffer, text, length);
    cut(buffer, length);
    return copied;
}
