// The state document, written straight into its text: the keys of every
// object in the order the JSON library sorts them, texts as it writes them,
// so that the document is the same as the library would make.
#include "serve/state_json.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "formats/text_file.h"
#include "world/trace.h"

namespace mivo_host_emu {
namespace {

// One JSON document being written, a field or an element after the last.
class json_writer {
public:
    void open(char bracket) {
        out_.put(bracket);
        first_ = true;
    }
    void close(char bracket) {
        out_.put(bracket);
        first_ = false;
    }
    // The next field of an object.
    json_writer& key(std::string_view name) {
        element();
        text(name);
        out_.put(':');
        return *this;
    }
    // The next element of an array.
    json_writer& element() {
        if (!first_) out_.put(',');
        first_ = false;
        return *this;
    }
    void number(std::int64_t value) { out_.put_number(value); }
    void flag(bool value) { out_.put(value ? "true" : "false"); }
    // A text; one that is not UTF-8 is written by the library, which replaces the bytes it cannot take.
    void text(std::string_view value) {
        if (is_utf8(value)) return out_.put_string(value);
        out_.put(dumped(nlohmann::json(std::string(value))));
    }
    std::string done() { return out_.take(); }

private:
    json_buffer out_;
    bool first_ = true;
};

void values_json(json_writer& w, const control& each) {
    std::vector<const std::pair<std::string, std::string>*> sorted;
    sorted.reserve(each.values.size());
    for (const auto& value : each.values) sorted.push_back(&value);
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    w.open('{');
    for (const auto* value : sorted) w.key(value->first).text(value->second);
    w.close('}');
}

int selected_item(const control& each) {
    std::int32_t selected = -1;
    const std::string* chosen = each.value("select");
    if (chosen == nullptr || !parse_int(*chosen, selected) || selected < 1 || selected > each.items) selected = -1;
    return selected;
}

void items_json(json_writer& w, const control& each) {
    w.open('[');
    for (int i = 1; i <= each.items; ++i) {
        w.element().open('{');
        w.key("caption").text(each.captions[static_cast<std::size_t>(i - 1)]);
        w.key("item").number(i);
        w.close('}');
    }
    w.close(']');
}

void control_json(json_writer& w, const control& each) {
    w.open('{');
    if (each.kind == control_kind::selector) {
        w.key("command").text(each.command);
        w.key("id").text(each.id);
        items_json(w.key("items"), each);
        w.key("kind").text("selector");
        w.key("selected").number(selected_item(each));
    } else if (each.kind == control_kind::button) {
        w.key("command").text(each.command);
        w.key("id").text(each.id);
        w.key("kind").text("button");
    } else {
        const std::string* text = each.value("text");
        w.key("id").text(each.id);
        w.key("kind").text("label");
        w.key("text").text(text ? *text : std::string());
    }
    values_json(w.key("values"), each);
    w.close('}');
}

void panels_json(json_writer& w, const session_view& view, int who) {
    w.open('[');
    for (const panel_layout& panel : view.panels(who)) {
        w.element().open('{');
        w.key("controls").open('[');
        for (const control& each : panel.controls) control_json(w.element(), each);
        w.close(']');
        w.key("id").text(panel.id);
        w.key("title").text(panel.title);
        w.close('}');
    }
    w.close(']');
}

void empty_array(json_writer& w) {
    w.open('[');
    w.close(']');
}

void crosspoints_json(json_writer& w, const session_view& view, int who) {
    w.open('[');
    for (const crosspoint& each : view.watched_crosspoints(who)) {
        w.element().open('{');
        w.key("destination").number(each.destination);
        w.key("device").number(each.router->device);
        w.key("label").text(session_view::label(*each.router, each.destination));
        w.key("source").number(each.source);
        w.close('}');
    }
    w.close(']');
}

void timers_json(json_writer& w, const session_view& view, int who) {
    w.open('[');
    for (const timer_entry& t : view.timers(who)) {
        w.element().open('{');
        w.key("due").number(t.due);
        w.key("id").number(t.id);
        w.key("interval").number(t.interval);
        w.close('}');
    }
    w.close(']');
}

}  // namespace

std::string state_json(const session_view& view, int who, const std::string& build, int reloads) {
    json_writer w;
    const bool alive = view.alive(who);
    w.open('{');
    w.key("alive").flag(alive);
    w.key("breaches").number(static_cast<std::int64_t>(view.breaches().size()));
    w.key("build").text(build);
    w.key("crosspoints");
    alive ? crosspoints_json(w, view, who) : empty_array(w);
    w.key("panel_object").number(who);
    w.key("panels");
    alive ? panels_json(w, view, who) : empty_array(w);
    w.key("reloads").number(reloads);
    w.key("time").number(view.now());
    w.key("timers");
    alive ? timers_json(w, view, who) : empty_array(w);
    w.close('}');
    return w.done();
}

}  // namespace mivo_host_emu
