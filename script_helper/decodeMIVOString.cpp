// The quoted token decoder: one copy of the text, cut in place, with up to 32
// tokens pointing into it.
#include "decodeMIVOString.h"

#include <cstddef>

#include "mivo_allocator.h"
#include "owned_text.h"

decodeMIVOString::decodeMIVOString(const char* text, char quote) : tokens{}, count(0), buffer(nullptr), quote(quote) {
    parse(text);
}

decodeMIVOString::decodeMIVOString(const char* text, char quote, bool& copied)
    : tokens{}, count(0), buffer(nullptr), quote(quote) {
    copied = parse(text);
}

decodeMIVOString::~decodeMIVOString() { mivo_release(buffer); }

bool decodeMIVOString::parse(const char* text) {
    std::size_t length = 0;
    const bool copied = mivo_replace_copy(buffer, text, length);
    char* const copy = buffer;
    count = 0;
    for (char*& token : tokens) token = const_cast<char*>(mivo_empty_text);
    if (copy == nullptr) return copied;  // a failed copy leaves the decoder of a null text
    tokens[count++] = copy;

    bool insideQuotes = false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = copy[i];
        const bool afterSeparator = i > 0 && copy[i - 1] == '\0';
        bool begins = false;
        if (!insideQuotes) {
            if (c == quote) {
                copy[i] = '\0';
                insideQuotes = true;
            } else if (c == ' ') {
                copy[i] = '\0';
            } else {
                begins = afterSeparator;
            }
        } else {
            if (c == quote) {
                copy[i] = '\0';
                insideQuotes = false;
            }
            begins = afterSeparator;  // an empty token when the quotes enclosed nothing
        }
        if (begins) {
            if (count == maxTokens) return true;  // a 33rd token: the rest is ignored
            tokens[count++] = copy + i;
        }
    }
    return true;
}
