// The one-way commands, each the one definition of its text (pieces of
// mivo_command_writer.h). Each sends one text with code 0 and never reads,
// keeps or hands back the reply (the layout load only tests it for null);
// nothing is built without a host. They are inline so that where a panel
// passes its constant texts and numbers, the compiler writes the finished
// text there.
// Included by mivo_script_helper.h alone, after the class.
#ifndef MIVO_ONE_WAY_COMMANDS_H
#define MIVO_ONE_WAY_COMMANDS_H

#include <cstdint>

#include "mivo_command_writer.h"

inline bool mivo_script_helper::sendPanelLoad(mivo_command::value panel, mivo_command::value layoutFile,
                                              mivo_command::value extra) {
    using namespace mivo_command;
    if (host == nullptr) return true;
    const bool hasBase = basePath.length() != 0;
    return ask(command("PS", quoted(panel), quoted(when(hasBase, value(basePath), literal("/")), layoutFile),
                       when(extra.length() != 0, quoted(extra)))) != nullptr;
}

inline void mivo_script_helper::sendTextSet(mivo_command::value name, mivo_command::value setting,
                                            mivo_command::value panel, mivo_command::value control) {
    using namespace mivo_command;
    if (host == nullptr) return;
    send(command("TP", quoted(name, literal("="), setting), quoted(panel), quoted(control)));
}

inline void mivo_script_helper::sendTextSet(mivo_command::value text, mivo_command::value panel,
                                            mivo_command::value control) {
    using namespace mivo_command;
    if (host == nullptr) return;
    send(command("TP", quoted(text), quoted(panel), quoted(control)));
}

inline void mivo_script_helper::sendRouteSet(std::int32_t device, std::int32_t source, std::int32_t destination,
                                             mivo_command::value extra, bool flag) {
    using namespace mivo_command;
    if (host == nullptr) return;
    send(command("RC", number(device), number(source), number(destination), quoted(literal(","), extra),
                 number(flag ? 1 : 0)));
}

inline void mivo_script_helper::routeWatch(std::int32_t device, std::int32_t first, std::int32_t last, bool add) {
    using namespace mivo_command;
    if (host == nullptr) return;
    send(command("RR", number(device), number(first), number(last), when(add, literal("'ADD'"))));
}

inline void mivo_script_helper::routeQuery(std::int32_t device, std::int32_t first, std::int32_t last) {
    using namespace mivo_command;
    if (host == nullptr) return;
    send(command("RP", number(device), number(first), number(last)));
}

inline void mivo_script_helper::routeUnwatch(std::int32_t device) {
    using namespace mivo_command;
    if (host == nullptr) return;
    send(command("RU", number(device)));
}

inline void mivo_script_helper::timerSet(std::int32_t id, std::int32_t interval) {
    using namespace mivo_command;
    if (host == nullptr) return;
    send(command("ET", number(id), when(interval != 0, number(interval))));
}

inline void mivo_script_helper::timerClear(std::int32_t id) {
    using namespace mivo_command;
    if (host == nullptr) return;
    send(command("ET", number(id)));
}

#endif
