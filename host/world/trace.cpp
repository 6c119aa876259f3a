// The trace's renderers, one per format, and its hand-on to the sinks. Each
// event's readable line and JSON line are written here and nowhere else.
#include "world/trace.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "formats/text_file.h"
#include "mivo_client_callback.h"

namespace mivo_host_emu {

// Carries an event from the trace to its output. trace::hand_on calls take on each sink in turn;
// the sink made for a stream holds a pointer to readable_line or json_line and prints the line it
// returns. Both visit the event's variant body with a renderer that has one overload per event
// type, so a new event type needs an overload in each, and a kind of its own. The readable
// renderer returns a direction and a summary, to which time and panel are added afterwards, while
// the JSON renderer writes its fields straight into a buffer.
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
    // The kind is a static member of the event's type, so it is read from the type and not from
    // the value; decay_t strips the const reference that the generic lambda receives.
    return std::visit([](const auto& body) { return std::decay_t<decltype(body)>::kind; }, event.body);
}

namespace {

// ---- readable: "[  time ms] #N  direction  summary"

constexpr const char* host_to_panel = "host>panel";
constexpr const char* panel_to_host = "panel>host";

// The direction is a plain pointer that nothing frees, so it must point to text that outlives the
// line, as the string literals used here do.
struct readable_text {
    const char* direction;  // null: a header line of its own, without time and panel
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
        // A raw call carries its code as a value, so the name is looked up at run time. Code 9
        // with data 0 reads "9 (no message) data=0".
        return {host_to_panel, std::to_string(e.code) + " (" + code_name(e.code) + ") data=" + std::to_string(e.data)};
    }
    readable_text operator()(const answer_event& e) const { return {panel_to_host, "answer " + quoted(e.answer)}; }
    readable_text operator()(const send_event& e) const {
        // Only a command carries text, so other codes show just their number. A command's own text
        // is shown as sent, without quotes; "0 null" stands for a command whose pointer was null.
        if (e.code != MIVO_COMMAND) return {panel_to_host, "code " + std::to_string(e.code)};
        return {panel_to_host, e.text != nullptr ? std::string(e.text) : "0 null"};
    }
    readable_text operator()(const late_send_event& e) const {
        // The code appears only when there is no text. The JSON line does the opposite: it has the
        // code and leaves the text out.
        return {panel_to_host, e.text != nullptr ? std::string(e.text) : "code " + std::to_string(e.code)};
    }
    readable_text operator()(const reply_event& e) const { return {host_to_panel, "reply " + quoted(e.reply)}; }
    readable_text operator()(const handback_event& e) const {
        return {panel_to_host, "5 hand back " + quoted(e.reply)};
    }
    readable_text operator()(const debug_event& e) const { return {"panel>debug", quoted(e.text)}; }
    readable_text operator()(const note_event& e) const { return {"world", text_of(e.note)}; }
    readable_text operator()(const refusal_event& e) const { return {"REFUSED", text_of(e.message)}; }
    readable_text operator()(const state_event& e) const {
        return {"state",
                text_of(e.panel) + "/" + text_of(e.control) + " " + text_of(e.command) + "=" + quoted(e.value)};
    }
    readable_text operator()(const route_event& e) const {
        return {"world", "router " + std::to_string(e.device) + ": destination " + std::to_string(e.destination) +
                             " <- source " + std::to_string(e.source) + " " + quoted(e.label)};
    }
    readable_text operator()(const timer_event& e) const {
        std::string summary = "timer " + std::to_string(e.id);
        // A stopped timer returns before the interval is added, since only a running one has an
        // interval to show. Timer 3 started at 500 reads "timer 3 started, every 500 ms".
        if (e.change == timer_change::stopped) return {"world", summary + " stopped"};
        summary += e.change == timer_change::restarted ? " restarted, every " : " started, every ";
        return {"world", summary + std::to_string(e.interval) + " ms"};
    }
    readable_text operator()(const breach_event& e) const { return {"BREACH", text_of(e.message)}; }
    readable_text operator()(const unmet_event& e) const {
        return {"UNMET", text_of(e.where) + ": " + text_of(e.message)};
    }
    readable_text operator()(const scenario_event& e) const { return {nullptr, "==== scenario " + text_of(e.file)}; }
    readable_text operator()(const step_event& e) const { return {"step", text_of(e.where) + " " + text_of(e.text)}; }
    readable_text operator()(const met_event& e) const { return {"met", text_of(e.where)}; }
    readable_text operator()(const not_run_event& e) const {
        return {"NOT RUN", text_of(e.where) + ": " + text_of(e.message)};
    }
    readable_text operator()(const result_event& e) const {
        // The first call, with no buffer, only measures: it returns the length without the NUL,
        // hence the + 1. For a summary of 50 characters with its line end, the string gets 51, the
        // second call fills them, and the cut below leaves 49.
        std::string line(static_cast<std::size_t>(write_result_summary(nullptr, 0, e)) + 1, '\0');
        write_result_summary(&line[0], static_cast<unsigned>(line.size()), e);
        line.resize(line.size() - 2);  // the NUL and the line end
        return {nullptr, "==== " + line};
    }
};

// ---- JSON lines: {"t":..,"panel":..,"kind":.., then the event's fields}

// One JSON line, its fields in the order given, written straight into its
// text as the JSON library writes one (json_buffer).
class json_object {
public:
    // Opens the object and writes the fields common to all events. Since "t" is there first, every
    // later field can begin with a comma without asking whether it is the first. A panel number of
    // 0 is left out, so a reader must not expect "panel" in each line.
    json_object(json_buffer& line, const trace_event& event) : line_(line) {
        line_.put("{\"t\":");
        line_.put_number(event.time);
        if (event.panel > 0) number("panel", event.panel);
        line_.put(",\"kind\":\"");  // a kind is a plain word
        line_.put(kind_of(event));
        line_.put('"');
    }
    json_object& number(std::string_view key, std::int64_t value) {
        field(key);
        line_.put_number(value);
        return *this;
    }
    json_object& text(std::string_view key, std::string_view value) {
        field(key);
        line_.put_string(value);
        return *this;
    }
    // A text that may be null, written as JSON null.
    json_object& text_or_null(std::string_view key, const char* value) {
        // Null has to be caught before the call to text, because building a string_view from a
        // null pointer is undefined. The key is still written, so a null text differs from a field
        // that is absent.
        if (value != nullptr) return text(key, value);
        field(key);
        line_.put("null");
        return *this;
    }
    // Must come once, after the last field; until then the line is not complete JSON.
    void done() { line_.put('}'); }

private:
    // Keys go out as they are, without the string writer that values pass through, so a key must
    // be a plain word that needs no escaping.
    void field(std::string_view key) {
        line_.put(",\"");
        line_.put(key);
        line_.put("\":");
    }

    json_buffer& line_;
};

// The fields of each event.
struct json_renderer {
    // The renderer refers to the caller's object and does not own it. The operators can be const
    // and still write, because constness does not reach through a reference.
    json_object& j;

    // Takes the code from the event's type, where it is a constant, and uses the argument only to
    // deduce that type. The raw call has its code at run time and so writes the number itself.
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
        // Three cases stay distinct for a reader: no "text" field for another code, null for a
        // command with a null pointer, and a string otherwise.
        if (e.code == MIVO_COMMAND) j.text_or_null("text", e.text);
    }
    void operator()(const late_send_event& e) const { j.number("code", e.code); }
    void operator()(const reply_event& e) const { j.text("word", e.word).text_or_null("reply", e.reply); }
    void operator()(const handback_event& e) const { j.number("code", MIVO_HAND_BACK).text("reply", e.reply); }
    void operator()(const debug_event& e) const { j.text("text", e.text); }
    void operator()(const note_event& e) const { j.text("note", e.note); }
    void operator()(const refusal_event& e) const { j.text("where", e.where).text("message", e.message); }
    void operator()(const state_event& e) const {
        j.text("panel_id", e.panel).text("control", e.control).text("command", e.command).text("value", e.value);
    }
    void operator()(const route_event& e) const {
        j.number("device", e.device).number("destination", e.destination).number("source", e.source);
        j.text("label", e.label);
    }
    void operator()(const timer_event& e) const {
        // Indexed by the numeric value of timer_change, so the order here must follow that
        // enumeration; adding or moving a value there means changing this list too.
        static const char* const changes[] = {"started", "restarted", "stopped"};
        j.number("id", e.id).text("state", changes[static_cast<int>(e.change)]);
        if (e.change != timer_change::stopped) j.number("interval", e.interval);
    }
    void operator()(const breach_event& e) const { j.text("where", e.where).text("message", e.message); }
    void operator()(const unmet_event& e) const { j.text("where", e.where).text("message", e.message); }
    void operator()(const scenario_event& e) const { j.text("file", e.file); }
    void operator()(const step_event& e) const { j.text("where", e.where).text("text", e.text); }
    void operator()(const met_event& e) const { j.text("where", e.where); }
    void operator()(const not_run_event& e) const { j.text("where", e.where).text("message", e.message); }
    void operator()(const result_event& e) const {
        j.text("file", e.file).text("status", e.status).number("met", e.met).number("total", e.total);
        j.number("not_run", e.not_run).number("breaches", e.breaches).number("warnings", e.warnings);
    }
};

// Writes each event as one line of its format, flushed at once.
class stream_writer : public trace_sink {
public:
    // The renderer is chosen once, here, and called through the pointer for each event. The stream
    // is borrowed: this sink never closes it, so whoever opened it must keep it open for as long
    // as the sink is in use.
    stream_writer(std::string (*render)(const trace_event&), std::FILE* out) : render_(render), out_(out) {}
    void take(const trace_event& event) override {
        std::fprintf(out_, "%s\n", render_(event).c_str());
        // Hands each line to the system before the next event, so the lines leading up to a crash
        // in a panel are not lost in the stream's buffer.
        std::fflush(out_);
    }

private:
    std::string (*render_)(const trace_event&);
    std::FILE* out_;  // not owned
};

}  // namespace

// Returns what snprintf returns: the length the whole line needs without its NUL, even if size was
// too small or buffer was null with size 0. A caller can therefore measure first and write second.
// The ending comes before the line end, after the warnings.
int write_result_summary(char* buffer, unsigned size, const result_event& result, const char* ending) {
    // Stays empty when no step was skipped, so the phrase vanishes from the line with its comma. A
    // count of ten digits makes a phrase of fewer than 30 characters, well within the 48.
    char not_run[48] = "";
    if (result.not_run > 0)
        std::snprintf(not_run, sizeof not_run, ", %d step%s not run", result.not_run, plural(result.not_run));
    char warnings[48] = "";
    if (result.warnings > 0)
        std::snprintf(warnings, sizeof warnings, ", %d warning%s", result.warnings, plural(result.warnings));
    // The file name is a view that need not end in a NUL, so it is printed with an explicit
    // length.
    return std::snprintf(buffer, size, "%.*s: %d of %d expectation%s met%s, %d contract breach%s%s%s\n",
                         static_cast<int>(result.file.size()), result.file.data(), result.met, result.total,
                         plural(result.total), not_run, result.breaches, plural(result.breaches, "es"), warnings,
                         ending);
}

std::string readable_line(const trace_event& event) {
    const readable_text text = std::visit(readable_renderer{}, event.body);
    // Scenario headers and results stand alone: they return here, before time and panel are put in
    // front.
    if (text.direction == nullptr) return text.summary;
    const std::string who = event.panel > 0 ? "#" + std::to_string(event.panel) : "  ";
    char head[96];
    // The widths are minimums that keep the columns aligned. Time 120 and panel 1 give "[   120
    // ms] #1  host>panel  " before the summary; a longer time or number shifts the rest of its
    // line and is not cut. The summary is joined on afterwards because its length has no bound and
    // must not go through head.
    std::snprintf(head, sizeof head, "[%6lld ms] %-3s %-11s ", static_cast<long long>(event.time), who.c_str(),
                  text.direction);
    return head + text.summary;
}

// Writes into the caller's buffer and adds no line end, which is left to the caller. The renderer
// gets j by reference, so its fields land between the opening written by the constructor and the
// brace written by done.
void put_json_line(json_buffer& out, const trace_event& event) {
    json_object j(out, event);
    std::visit(json_renderer{j}, event.body);
    j.done();
}

std::string json_line(const trace_event& event) {
    json_buffer out;
    put_json_line(out, event);
    return out.take();
}

std::unique_ptr<trace_sink> stream_sink(trace_format format, std::FILE* out) {
    // A null result means that nothing is to be written, and the trace's constructor checks for
    // it. Beyond this line, each format other than readable is written as JSON.
    if (out == nullptr || format == trace_format::none) return nullptr;
    return std::make_unique<stream_writer>(format == trace_format::readable ? readable_line : json_line, out);
}

// own_ keeps the stream's sink alive, while sinks_ holds plain pointers for all sinks alike. Being
// entered here, the stream's sink stands in the list before any other is added.
trace::trace(trace_format format, std::FILE* out) : own_(stream_sink(format, out)) {
    if (own_) sinks_.push_back(own_.get());
}

void trace::remove_sink(trace_sink& sink) {
    // Finds the sink by address and only forgets it, without destroying it; one that is not in the
    // list changes nothing. A sink that dies before the trace has to be removed first, as the
    // session recorder does in its destructor, or hand_on would call a dead object.
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), &sink), sinks_.end());
}

void trace::hand_on(const trace_event& event) {
    // Sinks run one after another on the calling thread, before the event's source goes on. A take
    // must not add or remove a sink, as that would invalidate the iteration under way here.
    for (trace_sink* sink : sinks_) sink->take(event);
}

}  // namespace mivo_host_emu
