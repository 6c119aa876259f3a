// Text safety: every escape of the host, one function each.
#include "formats/text_safety.h"

#include <charconv>

namespace mivo_host_emu {

namespace {

const char lower_hex[] = "0123456789abcdef";
const char upper_hex[] = "0123456789ABCDEF";

// The length of the well-formed UTF-8 sequence at `at` (no overlong form,
// no surrogate, nothing past U+10FFFF), or 0 when the bytes there are not one.
std::size_t utf8_length(std::string_view text, std::size_t at) {
    // Unsigned, since a plain char may be signed and a byte from 0x80 up would then compare as
    // negative. `at` must lie inside `text`: the lead byte is read before any length is checked.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned lead = byte(0);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    // Leads left at length 0 are ASCII, stray continuation bytes (0x80 to 0xBF), 0xC0 and 0xC1,
    // which could only start overlong forms, and 0xF5 up, which would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    // Four leads narrow the second byte: E0 80..9F and F0 80..8F would be overlong, ED A0..BF a
    // surrogate, F4 90..BF past U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    // The size test must come before byte(1), so that a sequence cut off by the end of the text
    // gives 0 without a read past it.
    if (length == 0 || at + length > text.size() || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    return length;
}

// `byte` as `lead` and two hex digits of `digits`.
void append_hex(std::string& out, const char* lead, unsigned char byte, const char* digits) {
    out += lead;
    out += digits[byte >> 4];
    out += digits[byte & 15];
}

// A byte that is not UTF-8 as the character of its number (U+0080 to
// U+00FF): the two bytes of that character in UTF-8.
class as_character {
public:
    // The top two bits go into the first byte and the low six into the second: 0xE9 gives 0xC3
    // 0xA9, which is U+00E9.
    explicit as_character(unsigned char byte)
        : bytes_{static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))} {}
    // A view into this object, so it must be used before the object goes; callers append it within
    // the same expression that makes it.
    std::string_view text() const { return {bytes_, 2}; }

private:
    char bytes_[2];
};

}  // namespace

// ---- shown to the user

std::string echoed(std::string_view text, std::size_t limit) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const std::size_t width = byte >= 0x20 && byte < 0x7F ? 1 : 4;
        // Tested before the append, so no escape is split: with 79 characters shown and a limit of
        // 80, a newline (width 4) ends the text at 79. The marker comes on top of the limit.
        if (shown.size() + width > limit) return shown + "...(" + std::to_string(text.size()) + " bytes)";
        if (width == 1) shown += c;
        else append_hex(shown, "\\x", byte, upper_hex);
    }
    return shown;
}

std::string echoed_quoted(std::string_view text) { return "\"" + echoed(text) + "\""; }

std::string json_escaped(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            const std::size_t length = utf8_length(text, at);
            if (length > 0) {
                out.append(text.substr(at, length));
                at += length - 1;
            } else {
                append_hex(out, "\\u00", byte, lower_hex);
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7f) append_hex(out, "\\u00", byte, lower_hex);
            else out += c;
        }
    }
    return out;
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    out += json_escaped(text);
    out += '"';
    return out;
}

std::string quoted(const std::string& text) { return quoted(std::string_view(text)); }

// The view is made explicitly, as passing the pointer on would call this overload again. Null is
// tested first because a view cannot be built from it; its result has no quotes.
std::string quoted(const char* text) { return text == nullptr ? std::string("null") : quoted(std::string_view(text)); }

// ---- JSON documents

bool is_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (static_cast<unsigned char>(text[at]) < 0x80) continue;
        const std::size_t length = utf8_length(text, at);
        if (length == 0) return false;
        at += length - 1;
    }
    return true;
}

std::string json_text(std::string_view text) {
    std::string out;
    // A minimum only: each byte that is not UTF-8 takes two in the result.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t length = byte >= 0x80 ? utf8_length(text, at) : 1;
        if (length > 0) {
            out.append(text.substr(at, length));
            at += length - 1;
        } else {
            out.append(as_character(byte).text());
        }
    }
    return out;
}

void json_buffer::put_number(std::int64_t value) {
    // The longest value, -9223372036854775808, has 20 characters, so the conversion cannot run out
    // of room and its error code needs no check.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    put(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
}

void json_buffer::put_string(std::string_view text) {
    put('"');
    std::size_t run = 0;  // the start of the bytes kept as they are, not written yet
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x20 && byte != '"' && byte != '\\' && byte < 0x80) continue;
        if (byte >= 0x80) {
            const std::size_t length = utf8_length(text, at);
            if (length > 0) {
                // A good sequence stays in the pending run; `at` stops on its last byte, as the
                // loop steps once more.
                at += length - 1;
                continue;
            }
        }
        // The pending run goes out before the escape, to keep the order. For a"b the quote at 1
        // writes a, sets `run` to 2 and writes \", and the b follows after the loop.
        put(text.substr(run, at - run));
        run = at + 1;
        if (byte >= 0x80) {  // not UTF-8: as json_text takes it
            put(as_character(byte).text());
            continue;
        }
        switch (byte) {
        case '"': put("\\\""); break;
        case '\\': put("\\\\"); break;
        case '\b': put("\\b"); break;
        case '\f': put("\\f"); break;
        case '\n': put("\\n"); break;
        case '\r': put("\\r"); break;
        case '\t': put("\\t"); break;
        // Only control characters below 0x20 get here; DEL stays in the run unescaped, unlike in
        // json_escaped.
        default:
            put("\\u00");
            put(lower_hex[byte >> 4]);
            put(lower_hex[byte & 15]);
        }
    }
    // After an escape at the very end `run` equals the size, which substr accepts, giving an empty
    // piece.
    put(text.substr(run));
    put('"');
}

// ---- XML documents

std::string xml_text(std::string_view text, bool attribute) {
    const std::string valid = json_text(text);  // valid UTF-8 first
    std::string out;
    out.reserve(valid.size());
    for (std::size_t at = 0; at < valid.size(); ++at) {
        const auto byte = static_cast<unsigned char>(valid[at]);
        // In valid UTF-8 0xEF can only be a lead, so this cannot match inside another character.
        // U+FFFE is EF BF BE and U+FFFF is EF BF BF; the mask 0xFE takes both last bytes.
        if (byte == 0xEF && at + 2 < valid.size() && static_cast<unsigned char>(valid[at + 1]) == 0xBF &&
            (static_cast<unsigned char>(valid[at + 2]) & 0xFE) == 0xBE) {  // U+FFFE, U+FFFF
            out += valid[at + 2] == '\xBE' ? "\\uFFFE" : "\\uFFFF";
            at += 2;
            continue;
        }
        switch (byte) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // An XML parser turns a literal tab or line end in an attribute value into a space; a
        // reference keeps it.
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        case '\r': out += attribute ? "&#13;" : "\r"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) append_hex(out, "\\x", byte, upper_hex);
            else out += static_cast<char>(byte);
        }
    }
    return out;
}

// ---- the crash path

const char* json_escaped_into(char* buffer, std::size_t size, const char* text) {
    std::size_t at = 0;
    // A round writes at most two bytes and the terminator needs one more, so a cut never leaves a
    // backslash without its character.
    for (; *text != '\0' && at + 3 < size; ++text) {
        const char c = *text;
        if (c == '"' || c == '\\') buffer[at++] = '\\';
        if (static_cast<unsigned char>(c) >= 0x20) buffer[at++] = c;
    }
    buffer[at] = '\0';
    return buffer;
}

const char* xml_escaped_into(char* buffer, std::size_t size, const char* text) {
    std::size_t at = 0;
    // The longest reference, &quot;, has six bytes, plus one for the terminator: a reference goes
    // in whole or not at all, and a buffer of seven bytes or fewer gets an empty text.
    for (; *text != '\0' && at + 7 < size; ++text) {
        const char c = *text;
        // The apostrophe is kept as it is, unlike in xml_text, so an attribute value written
        // through here belongs in double quotes.
        const char* entity = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : nullptr;
        if (entity != nullptr) {
            const std::size_t length = std::strlen(entity);
            std::memcpy(buffer + at, entity, length);
            at += length;
        } else if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F) {
            buffer[at++] = c;
        }
    }
    buffer[at] = '\0';
    return buffer;
}

}  // namespace mivo_host_emu
