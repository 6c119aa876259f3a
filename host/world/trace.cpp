// Trace line formatting.
#include "world/trace.h"

namespace mivo_host_emu {

trace_field text_field_of(const char* key, const std::string& text) { return trace_field{key, text, false}; }

trace_field text_field_of(const char* key, const char* text) {
    return text == nullptr ? trace_field{key, "null", true} : trace_field{key, text, false};
}

trace_field number_field_of(const char* key, std::int64_t value) {
    return trace_field{key, std::to_string(value), true};
}

namespace {

// The length of the UTF-8 sequence at `at`, or 0 when the bytes there are not one.
std::size_t utf8_length(const std::string& text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
    }
    return length;
}

}  // namespace

// Bytes that are not UTF-8 are written as \u00XX, so every line is valid JSON.
std::string json_escaped(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            const std::size_t length = utf8_length(text, at);
            if (length > 0) {
                out.append(text, at, length);
                at += length - 1;
            } else {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 15];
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
            if (byte < 0x20 || byte == 0x7f) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 15];
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string quoted(const std::string& text) { return "\"" + json_escaped(text) + "\""; }

std::string quoted(const char* text) { return text == nullptr ? std::string("null") : quoted(std::string(text)); }

void trace::line(int panel, const char* kind, const char* direction, const std::string& summary,
                 std::initializer_list<trace_field> fields) {
    if (format_ == trace_format::none || out_ == nullptr) return;
    if (format_ == trace_format::readable) {
        std::string who = panel > 0 ? "#" + std::to_string(panel) : "  ";
        std::fprintf(out_, "[%6lld ms] %-3s %-11s %s\n", static_cast<long long>(time_), who.c_str(), direction,
                     summary.c_str());
    } else {
        std::string json = "{\"t\":" + std::to_string(time_);
        if (panel > 0) json += ",\"panel\":" + std::to_string(panel);
        json += ",\"kind\":\"" + json_escaped(kind) + "\"";
        for (const trace_field& field : fields) {
            json += ",\"" + json_escaped(field.key) + "\":";
            json += field.number ? field.text : quoted(field.text);
        }
        json += "}";
        std::fprintf(out_, "%s\n", json.c_str());
    }
    std::fflush(out_);
}

}  // namespace mivo_host_emu
