// The library's own half of the text's storage steps: the byte copies that
// accept a count of 0 with null, the heap block of a text, and the
// definition of mivo_string::compose. The steps themselves are private
// members of the class (include/mivo/mivo_string.h). Everything here is
// noexcept and reports a failed allocation as false with the text left as
// it was.
#ifndef MIVO_TEXT_STORAGE_H
#define MIVO_TEXT_STORAGE_H

#include "mivo_string.h"
#include "string_memory.h"

#include <cstring>

namespace mivo_strings_storage {

// Copies between buffers that do not overlap; `count` may be 0 with null.
inline void copyBytes(char* to, const char* from, unsigned count) noexcept {
    if (count != 0) std::memcpy(to, from, count);
}

// Copies between buffers that may overlap; `count` may be 0 with null.
inline void moveBytes(char* to, const char* from, unsigned count) noexcept {
    if (count != 0) std::memmove(to, from, count);
}

// A heap block for a text of up to `capacity` bytes and its NUL, or null.
inline char* allocateText(unsigned capacity) noexcept {
    return static_cast<char*>(mivo_strings_memory::allocate(std::size_t{capacity} + 1));
}

}  // namespace mivo_strings_storage

template <class Write>
bool mivo_string::compose(unsigned long long total, const Write& write) noexcept {
    if (total > mivo_strings_memory::maxLength) return false;
    const unsigned count = static_cast<unsigned>(total);
    if (count <= inlineCapacity) {
        char built[inlineCapacity + 1];
        write(built);
        keepShortAnywhere(built, count);
        return true;
    }
    char* const block = mivo_strings_storage::allocateText(count);
    if (block == nullptr) return false;
    write(block);
    block[count] = '\0';
    installBlock(block, count, count);
    return true;
}

#endif
