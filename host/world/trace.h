// The trace: every message between host and panel in both directions, the
// world's changes and the checker's findings, one line each, readable or as
// JSON lines. It owns nothing but its format and the stream it writes to.
#ifndef MIVO_HOST_TRACE_H
#define MIVO_HOST_TRACE_H

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace mivo_host_emu {

enum class trace_format { none, readable, jsonl };

// One named value of a trace line: a text, or a number when `number` is set.
struct trace_field {
    const char* key;
    std::string text;
    bool number = false;
};

trace_field text_field_of(const char* key, const std::string& text);
// A text that may be null; null is written as JSON null.
trace_field text_field_of(const char* key, const char* text);
trace_field number_field_of(const char* key, std::int64_t value);

class trace {
public:
    trace(trace_format format, std::FILE* out) : format_(format), out_(out) {}

    void set_time(std::int64_t milliseconds) { time_ = milliseconds; }

    // One line. `panel` is the panel's number (0: none); `kind` names the
    // line in JSON ("call", "send", "handback", "world", "state", "breach",
    // ...); `direction` is the readable label; `summary` the readable text.
    void line(int panel, const char* kind, const char* direction, const std::string& summary,
              std::initializer_list<trace_field> fields);

private:
    trace_format format_;
    std::FILE* out_;  // not owned
    std::int64_t time_ = 0;
};

// A text shown in double quotes with control characters, quotes and
// backslashes escaped; null shows as null.
std::string quoted(const char* text);
std::string quoted(const std::string& text);
// The same escapes for a JSON string body.
std::string json_escaped(const std::string& text);

}  // namespace mivo_host_emu

#endif
