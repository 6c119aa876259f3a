// Layout file reading and control state.
#include "formats/layout.h"

#include "formats/text_safety.h"

namespace mivo_host_emu {

const std::string* control::value(std::string_view command_name) const {
    for (const auto& entry : values) {
        if (same_text(entry.first, command_name)) return &entry.second;
    }
    return nullptr;
}

namespace {

// A value set for the first time: the pair is added.
void add_value(std::vector<std::pair<std::string, std::string>>& values, std::string_view command_name,
               std::string_view text) {
    values.emplace_back(std::string(command_name), std::string(text));
}

}  // namespace

void control::set(std::string_view command_name, std::string_view text) {
    for (auto& entry : values) {
        if (same_text(entry.first, command_name)) {
            copy_text(entry.second, text);
            return;
        }
    }
    add_value(values, command_name, text);
}

control* panel_layout::find(std::string_view control_id) {
    return const_cast<control*>(static_cast<const panel_layout&>(*this).find(control_id));
}

const control* panel_layout::find(std::string_view control_id) const {
    for (const control& each : controls) {
        if (same_text(each.id, control_id)) return &each;
    }
    return nullptr;
}

namespace {

constexpr int most_items = 1000;

// Reads one line into `panels`; false with a message for this line.
class layout_reader {
public:
    explicit layout_reader(std::vector<panel_layout>& panels) : panels_(panels) {}

    bool read(const file_line& line, std::string& error) {
        const std::vector<std::string>& t = line.tokens;
        const std::string& word = t[0];
        if (word == "panel") return read_panel(t, error);
        // Past this check there is a last panel, which add_control needs for panels_.back().
        if (panels_.empty()) {
            error = "'" + echoed(word) + "' before the first 'panel' line";
            return false;
        }
        if (word == "selector") return read_selector(t, error);
        if (word == "item") return read_item(t, error);
        if (word == "label") return read_label(t, error);
        if (word == "button") return read_button(t, error);
        error = "unknown word '" + echoed(word) + "' (panel, selector, item, label or button)";
        return false;
    }

private:
    // `least` and `most` count the word itself: 'panel ID' has 2 tokens.
    static bool arity(const std::vector<std::string>& t, std::size_t least, std::size_t most, const char* usage,
                      std::string& error) {
        if (t.size() >= least && t.size() <= most) return true;
        error = std::string("expected: ") + usage;
        return false;
    }

    bool read_panel(const std::vector<std::string>& t, std::string& error) {
        if (!arity(t, 2, 3, "panel ID [TITLE]", error)) return false;
        for (const panel_layout& panel : panels_) {
            if (panel.id == t[1]) {
                error = "panel '" + echoed(t[1]) + "' is defined twice";
                return false;
            }
        }
        panel_layout panel;
        panel.id = t[1];
        panel.title = t.size() > 2 ? t[2] : "";
        panels_.push_back(panel);
        // An 'item' line right after this one has no selector to belong to; without the reset it
        // could change a caption on the previous panel.
        last_selector_ = nullptr;
        return true;
    }

    bool add_control(control made, std::string& error) {
        panel_layout& panel = panels_.back();
        if (made.id.empty()) {
            error = "a control id must not be empty";
            return false;
        }
        if (panel.find(made.id) != nullptr) {
            error = "control '" + echoed(made.id) + "' is defined twice on panel '" + echoed(panel.id) + "'";
            return false;
        }
        panel.controls.push_back(made);
        // push_back can move the elements, so the pointer is taken anew from the stored control,
        // not from `made`. A label or button sets it to null, which ends the run of 'item' lines.
        last_selector_ = made.kind == control_kind::selector ? &panel.controls.back() : nullptr;
        return true;
    }

    bool read_selector(const std::vector<std::string>& t, std::string& error) {
        if (!arity(t, 4, 4, "selector ID COMMAND ITEMS", error)) return false;
        std::int32_t items = 0;
        if (!parse_int(t[3], items) || items < 1 || items > most_items) {
            error = "ITEMS must be a number from 1 to " + std::to_string(most_items) + ", got '" + echoed(t[3]) + "'";
            return false;
        }
        if (t[2].empty() || t[2].find_first_of("=. ") != std::string::npos) {
            error = "COMMAND must be a plain name, got '" + echoed(t[2]) + "'";
            return false;
        }
        control made;
        made.id = t[1];
        made.kind = control_kind::selector;
        made.command = t[2];
        made.items = items;
        // Each item starts with its own number as caption: 3 items give "1", "2", "3". This also
        // gives `captions` exactly `items` entries, which read_item relies on for its index.
        for (int i = 1; i <= items; ++i) made.captions.push_back(std::to_string(i));
        // -1 lies outside 1..items, so the starting state matches no item.
        made.set("select", "-1");
        return add_control(made, error);
    }

    bool read_item(const std::vector<std::string>& t, std::string& error) {
        if (!arity(t, 3, 3, "item NUMBER CAPTION", error)) return false;
        if (last_selector_ == nullptr) {
            error = "'item' must follow a 'selector' line or another 'item'";
            return false;
        }
        std::int32_t number = 0;
        if (!parse_int(t[1], number) || number < 1 || number > last_selector_->items) {
            error = "item number must be from 1 to " + std::to_string(last_selector_->items) + ", got '" +
                    echoed(t[1]) + "'";
            return false;
        }
        // 'item 2 Camera' writes captions[1]. A second line for the same number replaces the
        // first.
        last_selector_->captions[static_cast<std::size_t>(number - 1)] = t[2];
        return true;
    }

    bool read_label(const std::vector<std::string>& t, std::string& error) {
        if (!arity(t, 2, 3, "label ID [TEXT]", error)) return false;
        control made;
        made.id = t[1];
        made.kind = control_kind::label;
        // The pair is stored even without TEXT, so value("text") of a label read here gives an
        // empty string, not null.
        made.set("text", t.size() > 2 ? t[2] : "");
        return add_control(made, error);
    }

    bool read_button(const std::vector<std::string>& t, std::string& error) {
        if (!arity(t, 3, 3, "button ID COMMAND", error)) return false;
        control made;
        made.id = t[1];
        made.kind = control_kind::button;
        made.command = t[2];
        return add_control(made, error);
    }

    std::vector<panel_layout>& panels_;
    control* last_selector_ = nullptr;  // the selector 'item' lines belong to; points into panels_
};

}  // namespace

bool read_layout_file(const std::string& path, std::vector<panel_layout>& panels, input_error& error) {
    panels.clear();
    std::vector<file_line> lines;
    if (!read_text_file(path, lines, error)) return false;
    layout_reader reader(panels);
    for (const file_line& line : lines) {
        std::string problem;
        if (!reader.read(line, problem)) {
            error.message = located(path, line.number, problem);
            return false;
        }
    }
    // A first line other than 'panel' has already failed in the reader, so `panels` is empty here
    // only when the file gave no lines at all.
    if (panels.empty()) {
        error.message = located(path, 1, "no 'panel' line");
        return false;
    }
    return true;
}

}  // namespace mivo_host_emu
