// Trace line formatting.
#include "trace.h"

namespace mivo_host_emu {

// Formats trace events and writes each as one line, either aligned text for people or a JSON
// object. Callers build typed fields with the two field makers, and the number flag set there
// later decides whether a value is quoted. The readable form prints the summary alone, while the
// JSON form prints the kind and the fields.
trace_field text_field_of(const char* key, const std::string& text) { return trace_field{key, text, false}; }

trace_field number_field_of(const char* key, std::int64_t value) {
    return trace_field{key, std::to_string(value), true};
}

std::string json_escaped(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the
        // control-character test below, so the comparison uses the unsigned value.
        const auto byte = static_cast<unsigned char>(c);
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
                out += c;  // other bytes, UTF-8 or not, pass through
            }
        }
    }
    return out;
}

std::string quoted(const std::string& text) { return "\"" + json_escaped(text) + "\""; }

// A null pointer gives the bare word null, distinct from the quoted text "null".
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
        // The panel key is left out for numbers of 0 or less, meaning the line belongs to no
        // panel.
        if (panel > 0) json += ",\"panel\":" + std::to_string(panel);
        json += ",\"kind\":\"" + json_escaped(kind) + "\"";
        for (const trace_field& field : fields) {
            json += ",\"" + json_escaped(field.key) + "\":";
            // A number field holding 3 is written as 3, a text field holding 3 as "3".
            json += field.number ? field.text : quoted(field.text);
        }
        json += "}";
        std::fprintf(out_, "%s\n", json.c_str());
    }
    // Flushed line by line, so a reader can follow live and finished lines survive a crash in the
    // module.
    std::fflush(out_);
}

}  // namespace mivo_host_emu
