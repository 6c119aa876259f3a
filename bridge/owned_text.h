// The parsers' owned copy of their input (command_parts, decodeMIVOString):
// one rule for taking a new copy of a text in the module's allocator in place
// of an earlier one. Not installed; the parsers' sources include it.
#ifndef MIVO_OWNED_TEXT_H
#define MIVO_OWNED_TEXT_H

#include <cstddef>

// Replaces the block at `buffer` (a block of mivo_allocate, or null) with a
// copy of `text` (may be null) and its NUL, and sets `length` to the text's
// characters. The new copy is made before the old block goes, so `text` may
// point into it. A null or empty text leaves `buffer` null without
// allocating. False when the copy cannot be allocated: `buffer` is then null
// too, and the old block is released all the same.
bool mivo_replace_copy(char*& buffer, const char* text, std::size_t& length) noexcept;

#endif
