/*
 * Checks parsed records and command texts against the text they came from, and returns a
 * description of the first fault or an empty string. The record checks test counts and unused
 * slots first, then walk the pieces through the record's copy, comparing addresses as well as
 * characters. They expect the text up to its first NUL, since its length is used as the length of
 * the copy. Two small helpers at the end work out expected values on their own.
 */
#include "invariants.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/command_reader.h"

namespace {

// Beyond what the host reads (host/formats/command_reader.h), a panel keeps every
// quote out of its text fields, so that no field can be taken for two, and
// begins the extra field of "RC" with ','.
std::string panelTextFault(const std::string& text) {
    mivo_host_emu::read_command split;
    std::string error;
    // The form check runs only on a text that could be split, and either failure leaves its reason
    // in error.
    if (!mivo_host_emu::split_command_text(text, split, error) || !mivo_host_emu::check_command_form(split, error)) {
        return error;
    }
    for (const mivo_host_emu::text_field& field : split.fields) {
        if (field.quoted && field.text.find('\'') != std::string::npos) return "a text field broken by a quote";
    }
    // Indexing field 3 counts on the form check above having turned away an "RC" with fewer
    // fields. An empty extra field is a fault too, as it has no ',' to begin with.
    if (split.word == "RC" && split.fields[3].text.compare(0, 1, ",") != 0) return "an extra field without its ','";
    return "";
}

// Compared as integers, because ordering pointers that may belong to different blocks has no
// specified result in C++.
std::uintptr_t address(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

// True when `piece` lies inside the copy of `length` characters at `buffer`
// (its terminating NUL at the latest).
bool inside(const char* piece, const char* buffer, std::size_t length) {
    return address(piece) >= address(buffer) && address(piece) <= address(buffer) + length;
}

bool hasSeparator(const char* piece) { return std::strpbrk(piece, ".=") != nullptr; }

std::string emptyPartsFault(const command_parts& parts) {
    if (parts.buffer != nullptr) return "a copy of an empty text";
    if (parts.count != 0 || parts.hasValue) return "pieces of an empty text";
    // Compares addresses, not characters: an empty string stored anywhere else is a fault.
    if (parts.name != mivo_empty_text || parts.value != mivo_empty_text)
        return "name or value not the shared empty text";
    for (const char* sub : parts.subs) {
        if (sub != mivo_empty_text) return "a sub-part of an empty text";
    }
    return "";
}

// Walks the pieces one behind the other from the start of the copy and
// rebuilds the text from them.
std::string partsChainFault(const command_parts& parts, const std::string& text) {
    // For "sel.a=3" the pieces start at offsets 0, 4 and 6. Each step moves past the piece and its
    // NUL, so the walk ends at 8, which is the length 7 plus 1.
    const char* const buffer = parts.buffer;
    const std::size_t length = text.size();
    const char* at = buffer;
    std::string rebuilt;
    const auto take = [&](const char* piece, const char* separator, bool mayHoldSeparators) -> std::string {
        // Tested before any strlen, so a stray pointer is reported and not read.
        if (piece != at) return "a piece not right behind the one before it";
        if (!inside(piece, buffer, length)) return "a piece outside the copy";
        if (!mayHoldSeparators && hasSeparator(piece)) return "a piece holding a separator";
        rebuilt += separator;
        rebuilt += piece;
        at = piece + std::strlen(piece) + 1;
        return "";
    };
    std::string fault = take(parts.name, "", false);
    for (int i = 0; fault.empty() && i < parts.count; ++i) {
        // Only the last possible sub-part may hold separators, because it takes all the text that
        // is left.
        fault = take(parts.subs[i], ".", i == command_parts::maxSubs - 1);
    }
    // A value may hold separators as well: "a=b=c" has the name "a" and the value "b=c".
    if (fault.empty() && parts.hasValue) fault = take(parts.value, "=", true);
    if (!fault.empty()) return fault;
    if (at != buffer + length + 1) return "pieces that do not reach the end of the copy";
    if (rebuilt != text) return "pieces that do not give back the text";
    return "";
}

}  // namespace

std::string command_text_fault(const std::string& text) {
    const std::string fault = panelTextFault(text);
    return fault.empty() ? fault : fault + " in \"" + text + "\"";
}

std::string parts_fault(const command_parts& parts, const std::string& text) {
    // Comes first because the count bounds the indexing of the sub-parts further down.
    if (parts.count < 0 || parts.count > command_parts::maxSubs) return "count out of range";
    if (text.empty()) return emptyPartsFault(parts);
    if (parts.buffer == nullptr) return "no copy of a text";
    // Also keeps the later strlen calls inside the copy, as each piece is checked to start at or
    // before this NUL.
    if (parts.buffer[text.size()] != '\0') return "a copy without its NUL";
    if (parts.name != parts.buffer) return "a name not at the start of the copy";
    for (int i = parts.count; i < command_parts::maxSubs; ++i) {
        if (parts.subs[i] != mivo_empty_text) return "an unused sub-part not the shared empty text";
    }
    // "a=" has a value that is empty but lies in the copy, whereas "a" has none and points at the
    // shared empty text. Only the address tells them apart.
    if (parts.hasValue == (parts.value == mivo_empty_text)) return "hasValue and value disagree";
    if (parts.count == command_parts::maxSubs && parts.hasValue) return "a value behind 32 sub-parts";
    return partsChainFault(parts, text);
}

// Takes "ab 'c d'" with a single quote as the quote character: the tokens "ab" at 0 and "c d" at 4
// pass, since the characters left over at 2, 3 and 7 are a space and two quotes.
std::string decoder_fault(const decodeMIVOString& decoder, const std::string& text) {
    const int count = decoder.count;
    if (count < 0 || count > decodeMIVOString::maxTokens) return "count out of range";
    for (int i = count; i < decodeMIVOString::maxTokens; ++i) {
        if (decoder.tokens[i] != mivo_empty_text) return "an unused token not the shared empty text";
    }
    const std::size_t length = text.size();
    if (length == 0) {
        if (decoder.buffer != nullptr || count != 0) return "tokens of an empty text";
        return "";
    }
    const char* const buffer = decoder.buffer;
    if (buffer == nullptr || count == 0) return "no copy or no token of a text";
    if (buffer[length] != '\0') return "a copy without its NUL";
    if (decoder.tokens[0] != buffer) return "token 0 not at the start of the copy";
    std::vector<bool> covered(length, false);
    std::size_t earliest = 0;  // where the next token may begin at the earliest
    for (int i = 0; i < count; ++i) {
        const char* token = decoder.tokens[i];
        if (!inside(token, buffer, length)) return "a token outside the copy";
        const std::size_t offset = static_cast<std::size_t>(token - buffer);
        if (offset < earliest) return "tokens out of order or overlapping";
        const std::size_t size = std::strlen(token);
        // Compares with the caller's text, so a character altered in the copy is found even when
        // the token's place is right.
        if (text.compare(offset, size, token) != 0) return "a token that is not a piece of the text";
        const std::size_t end = offset + size;
        if (end < length && text[end] != ' ' && text[end] != decoder.quote) return "a token not ended by a separator";
        if (decoder.quote != '\0' && std::memchr(token, decoder.quote, size) != nullptr)
            return "a quote inside a token";
        for (std::size_t j = offset; j < end; ++j) covered[j] = true;
        // Skips the separator that ended this token, so two tokens cannot share a character or
        // touch.
        earliest = end + 1;
    }
    // With the table full, the rest of the text may have found no slot, so leftover characters are
    // no fault.
    if (count == decodeMIVOString::maxTokens) return "";
    for (std::size_t j = 0; j < length; ++j) {
        if (!covered[j] && text[j] != ' ' && text[j] != decoder.quote) return "a character left out of every token";
    }
    return "";
}

// Replaces each quote with a backquote and keeps the length: "it's" becomes "it`s".
std::string quoted_field(const std::string& value) {
    std::string out = value;
    for (char& c : out) {
        if (c == '\'') c = '`';
    }
    return out;
}

// Reads optional white space, one sign and then digits up to the first other character, so " -12x"
// gives -12 and a text without digits gives 0. Values out of range stop at the nearest int limit.
int text_integer(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    // The negative side reaches one further, so "-2147483648" is exact while "2147483648" becomes
    // 2147483647.
    const long long limit = negative ? 2147483648ll : 2147483647ll;
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        // Clamping at every digit keeps the next multiplication by ten within long long, however
        // many digits follow.
        if (value > limit) value = limit;
    }
    return static_cast<int>(negative ? -value : value);
}
