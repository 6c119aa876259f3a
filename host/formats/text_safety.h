// Text safety: how any text the host did not write itself (a panel's bytes, a
// word of a file, a path, an argument) goes into what the host shows and
// writes, so that no input breaks a message, a terminal, a JSON document or
// an XML document. Every writer of the host escapes through these and
// nowhere else: messages (echoed, quoted), the trace and the reports (JSON),
// the JUnit reports (XML), and the crash path's pieces of both.
#ifndef MIVO_HOST_TEXT_SAFETY_H
#define MIVO_HOST_TEXT_SAFETY_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace mivo_host_emu {

// ---- shown to the user

// Input shown inside a message (a word of a file, a panel's text, an
// argument): each byte outside printable ASCII as \xNN, and at most
// `limit` characters of that; a longer text is cut and ends with the
// marker "...(N bytes)", N the length of the whole input. The text itself
// goes elsewhere (the trace) in full.
constexpr std::size_t echo_limit = 80;
std::string echoed(std::string_view text, std::size_t limit = echo_limit);
// The same between double quotes.
std::string echoed_quoted(std::string_view text);

// A text shown whole in double quotes (the readable trace, the console, a
// breach's message) with json_escaped's escapes; null shows as null.
std::string quoted(const char* text);
std::string quoted(std::string_view text);
std::string quoted(const std::string& text);
// The body of a JSON string, kept readable: the quote, the backslash, line
// ends and tabs escaped by name, other control characters and DEL as \u00XX,
// UTF-8 kept, every other byte as \u00XX (the character of that number).
std::string json_escaped(std::string_view text);

// ---- JSON documents

// Whether `text` is UTF-8 throughout (no overlong form, no surrogate,
// nothing past U+10FFFF).
bool is_utf8(std::string_view text);
// `text` as valid UTF-8 for a JSON document: UTF-8 sequences kept, every
// other byte taken as the character of that number (U+0080 to U+00FF), so
// that any byte survives and the JSON library never refuses a text.
std::string json_text(std::string_view text);

// A text written a piece at a time into a buffer that grows, each piece
// copied in place (many small appends to a std::string cost a call each).
class json_buffer {
public:
    json_buffer() : bytes_(256, '\0') {}
    void put(char c) {
        if (size_ == bytes_.size()) grow(1);
        bytes_[size_++] = c;
    }
    void put(std::string_view text) {
        if (size_ + text.size() > bytes_.size()) grow(text.size());
        std::memcpy(&bytes_[size_], text.data(), text.size());
        size_ += text.size();
    }
    void put_number(std::int64_t value);
    // `text` as a JSON string, as the JSON library writes json_text(text):
    // the quote, the backslash and control characters escaped, other bytes kept.
    void put_string(std::string_view text);
    // The text written; the buffer is empty after.
    std::string take() {
        bytes_.resize(size_);
        size_ = 0;
        return std::move(bytes_);
    }
    // The text written so far, valid until the next put or clear.
    std::string_view text() const { return std::string_view(bytes_.data(), size_); }
    // Empties the buffer, which keeps its storage for the next text.
    void clear() { size_ = 0; }

private:
    void grow(std::size_t more) { bytes_.resize(std::max(2 * bytes_.size(), size_ + more)); }

    std::string bytes_;  // its first size_ bytes are the text
    std::size_t size_ = 0;
};

// ---- XML documents

// `text` as XML character data or an attribute value: valid UTF-8 (a byte
// that is not becomes the character of its number, U+0080 to U+00FF), the
// markup characters as references, and each character XML cannot hold (the
// control characters but tab and line ends, U+FFFE, U+FFFF) as `\xNN` text.
// In an attribute line ends and tabs become references too.
std::string xml_text(std::string_view text, bool attribute = false);

// ---- the crash path

// The crash guard's end hook writes the reports' last pieces with plain
// system calls: these escape into a fixed buffer and allocate nothing. They
// meet only the host's own ASCII texts (a cause, a call's name); a text that
// does not fit is cut. Each returns `buffer`, always terminated.

// `text` as the body of a JSON string: the quote and the backslash escaped,
// control characters left out.
const char* json_escaped_into(char* buffer, std::size_t size, const char* text);
// `text` as XML character data or an attribute value: the markup characters
// as references, other printable ASCII kept, every other byte left out.
const char* xml_escaped_into(char* buffer, std::size_t size, const char* text);

template <std::size_t size>
const char* json_escaped_into(char (&buffer)[size], const char* text) {
    return json_escaped_into(buffer, size, text);
}
template <std::size_t size>
const char* xml_escaped_into(char (&buffer)[size], const char* text) {
    return xml_escaped_into(buffer, size, text);
}

}  // namespace mivo_host_emu

#endif
