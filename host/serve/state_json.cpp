// The state document, written straight into its text: the keys of every
// object in the order the JSON library sorts them, texts as it writes them,
// so that the document is the one the library would make. What stays the
// same from one look to the next (the build, the panels' and controls'
// names, a selector's items, a control's values) is kept written, and only
// rewritten when what it is written from changed.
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

// Whether `text` is printable ASCII with no quote or backslash: written as it is.
bool is_plain(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f || byte == '"' || byte == '\\') return false;
    }
    return true;
}

// A text as a JSON string; one that is not UTF-8 is written by the library,
// which replaces the bytes it cannot take.
void put_text(json_buffer& out, std::string_view value) {
    if (is_plain(value)) {
        out.put('"');
        out.put(value);
        out.put('"');
        return;
    }
    if (is_utf8(value)) return out.put_string(value);
    out.put(dumped(json(std::string(value))));
}

// A comma before every element of an array but the first.
class elements {
public:
    explicit elements(json_buffer& out) : out_(out) {}
    void next() {
        if (!first_) out_.put(',');
        first_ = false;
    }

private:
    json_buffer& out_;
    bool first_ = true;
};

// A control's values as one object, its keys sorted (most often in order already).
void put_values(json_buffer& out, const control& each) {
    using value = std::pair<std::string, std::string>;
    const auto by_key = [](const value* a, const value* b) { return a->first < b->first; };
    std::vector<const value*> sorted;
    const bool in_order = std::is_sorted(each.values.begin(), each.values.end(),
                                         [](const value& a, const value& b) { return a.first < b.first; });
    if (!in_order) {
        sorted.reserve(each.values.size());
        for (const value& each_value : each.values) sorted.push_back(&each_value);
        std::sort(sorted.begin(), sorted.end(), by_key);
    }
    out.put('{');
    for (std::size_t i = 0; i < each.values.size(); ++i) {
        const value& field = in_order ? each.values[i] : *sorted[i];
        if (i > 0) out.put(',');
        put_text(out, field.first);
        out.put(':');
        put_text(out, field.second);
    }
    out.put('}');
}

int selected_item(const control& each) {
    std::int32_t selected = -1;
    const std::string* chosen = each.value("select");
    if (chosen == nullptr || !parse_int(*chosen, selected) || selected < 1 || selected > each.items) selected = -1;
    return selected;
}

std::string items_json(const control& each) {
    json_buffer out;
    out.put('[');
    elements items(out);
    for (int i = 1; i <= each.items; ++i) {
        items.next();
        out.put("{\"caption\":");
        put_text(out, each.captions[static_cast<std::size_t>(i - 1)]);
        out.put(",\"item\":");
        out.put_number(i);
        out.put('}');
    }
    out.put(']');
    return out.take();
}

void put_crosspoints(json_buffer& out, const session_view& view, panel_id who) {
    out.put('[');
    elements each_one(out);
    for (const crosspoint& each : view.watched_crosspoints(who)) {
        each_one.next();
        out.put("{\"destination\":");
        out.put_number(each.destination);
        out.put(",\"device\":");
        out.put_number(each.router->device);
        out.put(",\"label\":");
        put_text(out, session_view::label(*each.router, each.destination));
        out.put(",\"source\":");
        out.put_number(each.source);
        out.put('}');
    }
    out.put(']');
}

void put_timers(json_buffer& out, const session_view& view, panel_id who) {
    out.put('[');
    elements each_one(out);
    for (const timer_entry& t : view.timers(who)) {
        each_one.next();
        out.put("{\"due\":");
        out.put_number(t.due);
        out.put(",\"id\":");
        out.put_number(t.id);
        out.put(",\"interval\":");
        out.put_number(t.interval);
        out.put('}');
    }
    out.put(']');
}

}  // namespace

std::string_view state_document::kept_text::json(std::string_view text) {
    if (!written_ || text != text_) {
        text_.assign(text.data(), text.size());
        json_buffer out;
        put_text(out, text);
        json_ = out.take();
        written_ = true;
    }
    return json_;
}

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

void state_document::put_control(const control& each, kept_control& kept) {
    if (each.kind == control_kind::selector) {
        out_.put("{\"command\":");
        out_.put(kept.command.json(each.command));
        out_.put(",\"id\":");
        out_.put(kept.id.json(each.id));
        out_.put(",\"items\":");
        out_.put(items(each));
        out_.put(",\"kind\":\"selector\",\"selected\":");
        out_.put_number(selected_item(each));
    } else if (each.kind == control_kind::button) {
        out_.put("{\"command\":");
        out_.put(kept.command.json(each.command));
        out_.put(",\"id\":");
        out_.put(kept.id.json(each.id));
        out_.put(",\"kind\":\"button\"");
    } else {
        const std::string* label = each.value("text");
        out_.put("{\"id\":");
        out_.put(kept.id.json(each.id));
        out_.put(",\"kind\":\"label\",\"text\":");
        put_text(out_, label ? std::string_view(*label) : std::string_view());
    }
    out_.put(",\"values\":");
    put_values(out_, each);
    out_.put('}');
}

void state_document::put_panels(const std::vector<panel_layout>& panels) {
    if (panels_.size() < panels.size()) panels_.resize(panels.size());
    out_.put('[');
    elements each_panel(out_);
    for (std::size_t p = 0; p < panels.size(); ++p) {
        const panel_layout& panel = panels[p];
        kept_panel& kept = panels_[p];
        if (kept.controls.size() < panel.controls.size()) kept.controls.resize(panel.controls.size());
        each_panel.next();
        out_.put("{\"controls\":[");
        elements each_control(out_);
        for (std::size_t c = 0; c < panel.controls.size(); ++c) {
            each_control.next();
            put_control(panel.controls[c], kept.controls[c]);
        }
        out_.put("],\"id\":");
        out_.put(kept.id.json(panel.id));
        out_.put(",\"title\":");
        out_.put(kept.title.json(panel.title));
        out_.put('}');
    }
    out_.put(']');
}

std::string_view state_document::text(const session_view& view, panel_id who, const std::string& build, int reloads) {
    const bool alive = view.alive(who);
    out_.clear();
    out_.put("{\"alive\":");
    out_.put(alive ? "true" : "false");
    out_.put(",\"breaches\":");
    out_.put_number(static_cast<std::int64_t>(view.breaches().size()));
    out_.put(",\"build\":");
    out_.put(build_.json(build));
    out_.put(",\"crosspoints\":");
    if (alive) {
        put_crosspoints(out_, view, who);
    } else {
        out_.put("[]");
    }
    out_.put(",\"panel_object\":");
    out_.put_number(who);
    out_.put(",\"panels\":");
    if (alive) {
        put_panels(view.panels(who));
    } else {
        out_.put("[]");
    }
    out_.put(",\"reloads\":");
    out_.put_number(reloads);
    out_.put(",\"time\":");
    out_.put_number(view.now());
    out_.put(",\"timers\":");
    if (alive) {
        put_timers(out_, view, who);
    } else {
        out_.put("[]");
    }
    out_.put('}');
    return out_.text();
}

}  // namespace mivo_host_emu
