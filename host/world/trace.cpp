// The trace's renderers, one per format, and its hand-on to the sinks. Each
// event's readable line and JSON line are written here and nowhere else.
#include "world/trace.h"

#include <type_traits>
#include <utility>

#include "mivo_client_callback.h"

namespace mivo_host_emu {

namespace {

// The length of the UTF-8 sequence at `at`, or 0 when the bytes there are not one.
std::size_t utf8_length(std::string_view text, std::size_t at) {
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
std::string json_escaped(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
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

std::string quoted(std::string_view text) {
    std::string out = "\"";
    out += json_escaped(text);
    out += '"';
    return out;
}

std::string quoted(const std::string& text) { return quoted(std::string_view(text)); }

std::string quoted(const char* text) { return text == nullptr ? std::string("null") : quoted(std::string_view(text)); }

const char* code_name(int code) {
    switch (code) {
    case MIVO_ROUTER_STATUS: return "router status";
    case MIVO_BUTTON_EVENT: return "button event";
    case MIVO_COMMAND_REQUEST: return "command request";
    case MIVO_TIMER_TICK: return "timer tick";
    case MIVO_RELEASE_ANSWER: return "release an answer";
    case MIVO_RECORD_NOTICE: return "record notice";
    case MIVO_VALUE_NOTICE: return "value notice";
    default: return "no message";
    }
}

const char* kind_of(const trace_event& event) {
    return std::visit([](const auto& body) { return std::decay_t<decltype(body)>::kind; }, event.body);
}

namespace {

// ---- readable: "[  time ms] #N  direction  summary"

constexpr const char* host_to_panel = "host>panel";
constexpr const char* panel_to_host = "panel>host";

struct readable_text {
    const char* direction;
    std::string summary;
};

std::string text_of(std::string_view text) { return std::string(text); }

// What each event reads as, and which way it went.
struct readable_renderer {
    readable_text operator()(const create_event& e) const {
        return {host_to_panel, std::string(MIVO_LOAD_FUNCTION_NAME) + "(" + (e.with_host ? "host" : "null") + ", " +
                                   quoted(e.path) + ")"};
    }
    readable_text operator()(const created_event& e) const {
        return {host_to_panel, e.made ? "export returned a panel" : "export returned null: no panel"};
    }
    readable_text operator()(const destroy_event&) const { return {host_to_panel, "destroy the panel"}; }
    readable_text operator()(const destroyed_event&) const { return {host_to_panel, "the panel is gone"}; }
    readable_text operator()(const status_call& e) const {
        return {host_to_panel, "1 router status device=" + std::to_string(e.device) +
                                   " index=" + std::to_string(e.index) + " text=" + quoted(e.text)};
    }
    readable_text operator()(const button_call& e) const {
        return {host_to_panel, "2 button event panel=" + quoted(e.panel) + " control=" + quoted(e.control) +
                                   " command=" + quoted(e.command)};
    }
    readable_text operator()(const request_call& e) const {
        return {host_to_panel, "3 command request " + quoted(e.text)};
    }
    readable_text operator()(const tick_call& e) const {
        return {host_to_panel, "4 timer tick id=" + std::to_string(e.id)};
    }
    readable_text operator()(const release_call& e) const {
        return {host_to_panel, "5 release the answer " + quoted(e.answer)};
    }
    readable_text operator()(const record_call& e) const {
        return {host_to_panel, "6 record notice " + quoted(e.text)};
    }
    readable_text operator()(const value_call& e) const {
        return {host_to_panel, "7 value notice " + std::to_string(e.value)};
    }
    readable_text operator()(const raw_call& e) const {
        return {host_to_panel,
                std::to_string(e.code) + " (" + code_name(e.code) + ") data=" + std::to_string(e.data)};
    }
    readable_text operator()(const answer_event& e) const { return {panel_to_host, "answer " + quoted(e.answer)}; }
    readable_text operator()(const send_event& e) const {
        if (e.code != MIVO_COMMAND) return {panel_to_host, "code " + std::to_string(e.code)};
        return {panel_to_host, e.text != nullptr ? std::string(e.text) : "0 null"};
    }
    readable_text operator()(const late_send_event& e) const {
        return {panel_to_host, e.text != nullptr ? std::string(e.text) : "code " + std::to_string(e.code)};
    }
    readable_text operator()(const reply_event& e) const { return {host_to_panel, "reply " + quoted(e.reply)}; }
    readable_text operator()(const handback_event& e) const { return {panel_to_host, "5 hand back " + quoted(e.reply)}; }
    readable_text operator()(const note_event& e) const { return {"world", text_of(e.note)}; }
    readable_text operator()(const state_event& e) const {
        return {"state", text_of(e.panel) + "/" + text_of(e.control) + " " + text_of(e.command) + "=" + quoted(e.value)};
    }
    readable_text operator()(const route_event& e) const {
        return {"world", "router " + std::to_string(e.device) + ": destination " + std::to_string(e.destination) +
                             " <- source " + std::to_string(e.source) + " " + quoted(e.label)};
    }
    readable_text operator()(const timer_event& e) const {
        std::string summary = "timer " + std::to_string(e.id);
        if (e.change == timer_change::stopped) return {"world", summary + " stopped"};
        summary += e.change == timer_change::restarted ? " restarted, every " : " started, every ";
        return {"world", summary + std::to_string(e.interval) + " ms"};
    }
    readable_text operator()(const breach_event& e) const { return {"BREACH", text_of(e.message)}; }
    readable_text operator()(const unmet_event& e) const {
        return {"UNMET", text_of(e.where) + ": " + text_of(e.message)};
    }
};

// ---- JSON lines: {"t":..,"panel":..,"kind":.., then the event's fields}

class json_object {
public:
    explicit json_object(const trace_event& event) {
        out_ = "{\"t\":" + std::to_string(event.time);
        if (event.panel > 0) out_ += ",\"panel\":" + std::to_string(event.panel);
        text("kind", kind_of(event));
    }
    json_object& number(const char* key, std::int64_t value) {
        name(key);
        out_ += std::to_string(value);
        return *this;
    }
    json_object& text(const char* key, std::string_view value) {
        name(key);
        out_ += quoted(value);
        return *this;
    }
    // A text that may be null, written as JSON null.
    json_object& text_or_null(const char* key, const char* value) {
        name(key);
        out_ += quoted(value);
        return *this;
    }
    std::string done() { return std::move(out_) + "}"; }

private:
    void name(const char* key) {
        out_ += ",\"";
        out_ += key;
        out_ += "\":";
    }
    std::string out_;
};

// The fields of each event.
struct json_renderer {
    json_object& j;

    template <typename Call>
    json_object& call(const Call&) const {
        return j.number("code", Call::code);
    }

    void operator()(const create_event& e) const { j.text("host", e.with_host ? "host" : "null").text("path", e.path); }
    void operator()(const created_event& e) const { j.text("result", e.made ? "panel" : "null"); }
    void operator()(const destroy_event&) const {}
    void operator()(const destroyed_event&) const {}
    void operator()(const status_call& e) const {
        call(e).number("device", e.device).number("index", e.index).text("text", e.text);
    }
    void operator()(const button_call& e) const {
        call(e).text("panel_id", e.panel).text("control", e.control).text("command", e.command);
    }
    void operator()(const request_call& e) const { call(e).text_or_null("text", e.text); }
    void operator()(const tick_call& e) const { call(e).number("id", e.id); }
    void operator()(const release_call& e) const { call(e).text("answer", e.answer); }
    void operator()(const record_call& e) const { call(e).text("text", e.text); }
    void operator()(const value_call& e) const { call(e).number("value", e.value); }
    void operator()(const raw_call& e) const { j.number("code", e.code).number("data", e.data); }
    void operator()(const answer_event& e) const { j.text_or_null("answer", e.answer); }
    void operator()(const send_event& e) const {
        j.number("code", e.code);
        if (e.code == MIVO_COMMAND) j.text_or_null("text", e.text);
    }
    void operator()(const late_send_event& e) const { j.number("code", e.code); }
    void operator()(const reply_event& e) const { j.text("word", e.word).text_or_null("reply", e.reply); }
    void operator()(const handback_event& e) const { j.number("code", MIVO_HAND_BACK).text("reply", e.reply); }
    void operator()(const note_event& e) const { j.text("note", e.note); }
    void operator()(const state_event& e) const {
        j.text("panel_id", e.panel).text("control", e.control).text("command", e.command).text("value", e.value);
    }
    void operator()(const route_event& e) const {
        j.number("device", e.device).number("destination", e.destination).number("source", e.source);
        j.text("label", e.label);
    }
    void operator()(const timer_event& e) const {
        static const char* const changes[] = {"started", "restarted", "stopped"};
        j.number("id", e.id).text("state", changes[static_cast<int>(e.change)]);
        if (e.change != timer_change::stopped) j.number("interval", e.interval);
    }
    void operator()(const breach_event& e) const { j.text("where", e.where).text("message", e.message); }
    void operator()(const unmet_event& e) const { j.text("where", e.where).text("message", e.message); }
};

// Writes each event as one line of its format, flushed at once.
class stream_writer : public trace_sink {
public:
    stream_writer(std::string (*render)(const trace_event&), std::FILE* out) : render_(render), out_(out) {}
    void take(const trace_event& event) override {
        std::fprintf(out_, "%s\n", render_(event).c_str());
        std::fflush(out_);
    }

private:
    std::string (*render_)(const trace_event&);
    std::FILE* out_;  // not owned
};

}  // namespace

std::string readable_line(const trace_event& event) {
    const readable_text text = std::visit(readable_renderer{}, event.body);
    const std::string who = event.panel > 0 ? "#" + std::to_string(event.panel) : "  ";
    char head[96];
    std::snprintf(head, sizeof head, "[%6lld ms] %-3s %-11s ", static_cast<long long>(event.time), who.c_str(),
                  text.direction);
    return head + text.summary;
}

std::string json_line(const trace_event& event) {
    json_object j(event);
    std::visit(json_renderer{j}, event.body);
    return j.done();
}

std::unique_ptr<trace_sink> stream_sink(trace_format format, std::FILE* out) {
    if (out == nullptr || format == trace_format::none) return nullptr;
    return std::make_unique<stream_writer>(format == trace_format::readable ? readable_line : json_line, out);
}

trace::trace(trace_format format, std::FILE* out) : own_(stream_sink(format, out)) {
    if (own_) sinks_.push_back(own_.get());
}

void trace::hand_on(const trace_event& event) {
    for (trace_sink* sink : sinks_) sink->take(event);
}

}  // namespace mivo_host_emu
