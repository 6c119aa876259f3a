// Splits a reply line into at most 32 space-separated tokens, where a token
// between two `quote` characters keeps its spaces.
//
// The decoder keeps its own copy of the text, cuts it in place and points the
// tokens into it; the caller's text may be released once the constructor has
// returned. Slots without a token hold mivo_empty_text, so any of the 32 may
// be read without looking at `count`.
#ifndef MIVO_DECODE_MIVO_STRING_H
#define MIVO_DECODE_MIVO_STRING_H

#include <cstdint>

#include "command_parts.h"

class decodeMIVOString {
public:
    static constexpr int maxTokens = 32;

    // Stores `quote`, then tokenises `text` (may be null; only read). If the
    // copy cannot be allocated the decoder is that of a null text.
    decodeMIVOString(const char* text, char quote);
    // The same; `copied` tells whether the decoder holds the text (false only
    // when a text with characters could not be copied).
    decodeMIVOString(const char* text, char quote, bool& copied);
    // Releases `buffer`.
    virtual ~decodeMIVOString();
    decodeMIVOString(const decodeMIVOString&) = delete;
    decodeMIVOString& operator=(const decodeMIVOString&) = delete;

    // Tokenises `text`; a second run releases the earlier copy once the new
    // one is made, so `text` may point into it (a token, say). False when the
    // copy cannot be allocated: the decoder is then that of a null text.
    bool parse(const char* text);

    char* tokens[maxTokens];  // the tokens in order; tokens[count..31] are mivo_empty_text
    std::int32_t count;       // tokens found, 0 to 32
    char* buffer;             // the owned, cut copy; null for a null or empty text
    char quote;               // opens and closes a quoted token
};

#endif
