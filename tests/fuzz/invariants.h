// The invariants the fuzz targets and the hardening tests hold the parsers
// and the panel to. Each check gives the empty text when everything holds,
// otherwise a one-line description of the first fault; none of them aborts.
#ifndef MIVO_FUZZ_INVARIANTS_H
#define MIVO_FUZZ_INVARIANTS_H

#include <string>

#include "command_parts.h"
#include "decodeMIVOString.h"

// A command text a panel sends: a known two-letter word, then the fields its
// word takes, each after exactly one space, as the host reads them
// (host/formats/command_reader.h). A text field stands between two single quotes and
// holds none itself; a number is plain signed 32-bit decimal; no space at
// the end.
std::string command_text_fault(const std::string& text);

// `parts` as parsed from the C text `text`: every field a NUL-terminated text
// inside the copy or the shared empty text, the pieces in order one behind
// the other, and together they give back `text` exactly.
std::string parts_fault(const command_parts& parts, const std::string& text);

// `decoder` as made from the C text `text`: every token a NUL-terminated text
// inside the copy or the shared empty text, in order, each a piece of `text`
// that ends at a separator, and with fewer than 32 tokens every character
// that is no separator inside one of them.
std::string decoder_fault(const decodeMIVOString& decoder, const std::string& text);

// A value as it stands inside a quoted field of a command text: each single
// quote becomes a backquote, nothing else changes.
std::string quoted_field(const std::string& value);

// The integer of a text: white space at its start skipped, an optional sign,
// then decimal digits up to the first other character, held at the signed
// 32-bit limits; no digits give 0.
int text_integer(const std::string& text);

#endif
