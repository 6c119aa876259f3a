// Layout files: the panels a module loads with "PS", their controls and the
// controls' state. The format is described in host/README.md.
#ifndef MIVO_HOST_LAYOUT_H
#define MIVO_HOST_LAYOUT_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/text_file.h"

namespace mivo_host_emu {

enum class control_kind { selector, label, button };

// One control of a loaded panel. `values` is its state: command=value pairs
// in the order they were first set ("select" of a selector, "text" of a label).
struct control {
    std::string id;
    control_kind kind = control_kind::label;
    std::string command;                // selector: the pick's command name; button: the press's text
    int items = 0;                      // selector: items 1..items
    std::vector<std::string> captions;  // selector: caption of item i at [i - 1]
    std::vector<std::pair<std::string, std::string>> values;

    // The value of `command`; null when it has none.
    const std::string* value(std::string_view command_name) const;
    // Sets it, reusing the storage of the value it replaces.
    void set(std::string_view command_name, std::string_view text);
};

struct panel_layout {
    std::string id;
    std::string title;
    std::vector<control> controls;

    control* find(std::string_view control_id);
    const control* find(std::string_view control_id) const;
};

// Reads every panel of a layout file. False with `error` ("file:line: ...").
bool read_layout_file(const std::string& path, std::vector<panel_layout>& panels, input_error& error);

}  // namespace mivo_host_emu

#endif
