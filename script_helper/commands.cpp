// The one-way commands, each one definition of its text (see command_text.h).
// Each sends one text with code 0 and never reads, keeps or hands back the
// reply (the layout load only tests it for null). Nothing is built without a
// host.
#include "mivo_script_helper.h"

#include <cstdint>

using mivo_command::command;
using mivo_command::literal;
using mivo_command::number;
using mivo_command::quoted;
using mivo_command::value;
using mivo_command::when;

// True without a host, so false means just one thing: a host was asked and gave a null reply.
bool mivo_script_helper::loadPanel(value panel, value layoutFile, value extra) {
    if (host == nullptr) return true;
    // The slash depends on the base path: "ui" and "a.mivo_ui" give "ui/a.mivo_ui", while an empty
    // base leaves "a.mivo_ui" with no leading slash.
    const bool hasBase = basePath.length() != 0;
    return ask(command("PS", quoted(panel), quoted(when(hasBase, value(basePath), literal("/")), layoutFile),
                       when(extra.length() != 0, quoted(extra)))) != nullptr;
}

// Name and setting share one quoted argument: "text" and "CAM 1" become "text=CAM 1".
void mivo_script_helper::setText(value name, value setting, value panel, value control) {
    if (host == nullptr) return;
    send(command("TP", quoted(name, literal("="), setting), quoted(panel), quoted(control)));
}

void mivo_script_helper::setText(value text, value panel, value control) {
    if (host == nullptr) return;
    send(command("TP", quoted(text), quoted(panel), quoted(control)));
}

// The comma is sent even when `extra` is empty, so that argument then holds just ",".
void mivo_script_helper::setRoute(std::int32_t device, std::int32_t source, std::int32_t destination, value extra,
                                  bool flag) {
    if (host == nullptr) return;
    send(command("RC", number(device), number(source), number(destination), quoted(literal(","), extra),
                 number(flag ? 1 : 0)));
}

// The range includes `first` and `last` as given; equal values name one destination. 'ADD' carries
// its own quotes because a literal is written as it stands.
void mivo_script_helper::routeWatch(std::int32_t device, std::int32_t first, std::int32_t last, bool add) {
    if (host == nullptr) return;
    send(command("RR", number(device), number(first), number(last), when(add, literal("'ADD'"))));
}

void mivo_script_helper::routeQuery(std::int32_t device, std::int32_t first, std::int32_t last) {
    if (host == nullptr) return;
    send(command("RP", number(device), number(first), number(last)));
}

// Sends the device without a range, unlike `routeWatch`.
void mivo_script_helper::routeUnwatch(std::int32_t device) {
    if (host == nullptr) return;
    send(command("RU", number(device)));
}

// A zero interval is left out, so `timerSet(1, 0)` sends the same text as `timerClear(1)`;
// `timerSet(1, 200)` sends both numbers.
void mivo_script_helper::timerSet(std::int32_t id, std::int32_t interval) {
    if (host == nullptr) return;
    send(command("ET", number(id), when(interval != 0, number(interval))));
}

void mivo_script_helper::timerClear(std::int32_t id) {
    if (host == nullptr) return;
    send(command("ET", number(id)));
}
