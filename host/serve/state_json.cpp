// The state document, written straight into its text: the keys of every
// object in the order the JSON library sorts them, texts as it writes them,
// so that the document is the one the library would make.
#include "serve/state_json.h"

#include <algorithm>
#include <utility>

#include "formats/json.h"
#include "formats/text_file.h"
#include "formats/text_safety.h"

namespace mivo_host_emu {
namespace {

// The most selectors whose items are kept written.
constexpr std::size_t most_items_kept = 64;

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
    // The next field of an object, named by a plain word.
    json_writer& key(const char* word) {
        element();
        out_.put('"');
        out_.put(word);
        out_.put("\":");
        return *this;
    }
    // The next field of an object, named by any text.
    json_writer& key_text(std::string_view name) {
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
    // A plain word (letters alone), quoted.
    void word(const char* plain) {
        out_.put('"');
        out_.put(plain);
        out_.put('"');
    }
    // A text; one that is not UTF-8 is written by the library, which replaces the bytes it cannot take.
    void text(std::string_view value) {
        if (is_utf8(value)) return out_.put_string(value);
        out_.put(dumped(json(std::string(value))));
    }
    // A value written before.
    void written(std::string_view json) { out_.put(json); }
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
    for (const auto* value : sorted) w.key_text(value->first).text(value->second);
    w.close('}');
}

int selected_item(const control& each) {
    std::int32_t selected = -1;
    const std::string* chosen = each.value("select");
    if (chosen == nullptr || !parse_int(*chosen, selected) || selected < 1 || selected > each.items) selected = -1;
    return selected;
}

std::string items_json(const control& each) {
    json_writer w;
    w.open('[');
    for (int i = 1; i <= each.items; ++i) {
        w.element().open('{');
        w.key("caption").text(each.captions[static_cast<std::size_t>(i - 1)]);
        w.key("item").number(i);
        w.close('}');
    }
    w.close(']');
    return w.done();
}

void empty_array(json_writer& w) {
    w.open('[');
    w.close(']');
}

void crosspoints_json(json_writer& w, const session_view& view, panel_id who) {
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

void timers_json(json_writer& w, const session_view& view, panel_id who) {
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

const std::string& state_document::items(const control& selector) {
    const auto shown = static_cast<std::size_t>(std::max(0, selector.items));  // the captions of items 1 to N
    for (const written_items& each : items_) {
        if (each.captions.size() == shown &&
            std::equal(each.captions.begin(), each.captions.end(), selector.captions.begin()))
            return each.json;
    }
    if (items_.size() == most_items_kept) items_.clear();
    items_.push_back(written_items{{selector.captions.begin(), selector.captions.begin() + static_cast<long>(shown)},
                                   items_json(selector)});
    return items_.back().json;
}

std::string state_document::text(const session_view& view, panel_id who, const std::string& build, int reloads) {
    json_writer w;
    const bool alive = view.alive(who);
    w.open('{');
    w.key("alive").flag(alive);
    w.key("breaches").number(static_cast<std::int64_t>(view.breaches().size()));
    w.key("build").text(build);
    w.key("crosspoints");
    alive ? crosspoints_json(w, view, who) : empty_array(w);
    w.key("panel_object").number(who);
    w.key("panels").open('[');
    static const std::vector<panel_layout> none;
    for (const panel_layout& panel : alive ? view.panels(who) : none) {
        w.element().open('{');
        w.key("controls").open('[');
        for (const control& each : panel.controls) {
            w.element().open('{');
            if (each.kind == control_kind::selector) {
                w.key("command").text(each.command);
                w.key("id").text(each.id);
                w.key("items").written(items(each));
                w.key("kind").word("selector");
                w.key("selected").number(selected_item(each));
            } else if (each.kind == control_kind::button) {
                w.key("command").text(each.command);
                w.key("id").text(each.id);
                w.key("kind").word("button");
            } else {
                const std::string* label = each.value("text");
                w.key("id").text(each.id);
                w.key("kind").word("label");
                w.key("text").text(label ? *label : std::string());
            }
            values_json(w.key("values"), each);
            w.close('}');
        }
        w.close(']');
        w.key("id").text(panel.id);
        w.key("title").text(panel.title);
        w.close('}');
    }
    w.close(']');
    w.key("reloads").number(reloads);
    w.key("time").number(view.now());
    w.key("timers");
    alive ? timers_json(w, view, who) : empty_array(w);
    w.close('}');
    return w.done();
}

}  // namespace mivo_host_emu
