#include "owned_text.h"

#include <cstring>

#include "mivo_allocator.h"

bool mivo_replace_copy(char*& buffer, const char* text, std::size_t& length) noexcept {
    length = text == nullptr ? 0 : std::strlen(text);
    char* copy = length == 0 ? nullptr : mivo_allocate_copy(text, length);
    // A parser's first copy has no earlier block to give back.
    if (buffer != nullptr) mivo_release(buffer);
    buffer = copy;
    return copy != nullptr || length == 0;
}
