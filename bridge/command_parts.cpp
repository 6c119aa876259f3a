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
void clearFields(command_parts& parts) noexcept {
    parts.name = unsetText();
    for (char*& sub : parts.subs) sub = unsetText();
    parts.value = unsetText();
    parts.count = 0;
    parts.hasValue = false;
}

// Cuts the copy in `parts.buffer` (of `length` characters) at its separators.
// The scan stops at the first '=' or once every sub-part is taken; the name
// ends at the first separator of either kind, or with the text.
void scan(command_parts& parts, std::size_t length) noexcept {
    char* const copy = parts.buffer;
    char* const end = copy + length;
    parts.name = copy;
    std::int32_t count = 0;
    for (char* at = copy; at != end; ++at) {
        const char c = *at;
        if (c != '.' && c != '=') continue;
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

command_parts::~command_parts() { mivo_release(buffer); }

void command_parts::cut(char* copy, std::size_t length) noexcept {
    buffer = length == 0 ? nullptr : copy;  // as for a parsed text: an empty one has no copy
    clearFields(*this);
    if (buffer != nullptr) scan(*this, length);
}

bool command_parts::parse(const char* text) {
    std::size_t length = 0;
    const bool copied = mivo_replace_copy(buffer, text, length);
    clearFields(*this);
    if (buffer != nullptr) scan(*this, length);
    return copied;
}
