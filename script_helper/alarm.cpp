// The alarm routing step of the dispatcher and the group alarm action over
// the "alm_" controls of panel "1".
#include "mivo_script_helper.h"

#include <cstdint>

namespace {

const char groupPanel[] = "1";
const char groupPrefix[] = "alm_";
const char alarmCommand[] = "alarm";
const char valueCommand[] = "value";
const char acknowledgeWord[] = "ack";
const char actionAllControl[] = "ActionAll";
const char ackAllControl[] = "AckAll";
const std::int32_t acknowledgeLevel = 4;
const std::int32_t noLevel = -1;

// The level a state sets: 4 for "ack", the integer of a one-character state,
// and no level for any other.
std::int32_t alarmLevel(const mivo_string& state) {
    if (state == acknowledgeWord) return acknowledgeLevel;
    if (state.length() == 1) return state.toInt();
    return noLevel;
}

// The values an acknowledge leaves alone: 0 and 2 to 5.
bool acknowledgeKeeps(std::int32_t value) { return value == 0 || (value >= 2 && value <= 5); }

}  // namespace

// With the routing on (the dispatcher calls this only then), "ActionAll"
// with the command "alarm" and any "AckAll" press go to the group action;
// every other press reaches `onButton`.
void mivo_script_helper::routeAlarm(button_event_ref& event) {
    if (event.control() == actionAllControl && event.command() == alarmCommand) {
        alarmAction(event.value());
        return;
    }
    if (event.control() == ackAllControl) {
        alarmAction(mivo_string(acknowledgeLevel, 0, 0, 10));
        return;
    }
    onButton(event);
}

void mivo_script_helper::alarmAction(const mivo_string& state) {
    const std::int32_t level = alarmLevel(state);
    const mivo_stringlist group = controlIdList(groupPanel, groupPrefix);
    for (const mivo_string& control : group) alarmControl(state, level, control);
}

// One control of the group: the alarm text, then the value the level asks for.
void mivo_script_helper::alarmControl(const mivo_string& state, std::int32_t level, const mivo_string& control) {
    textSet(alarmCommand, state, groupPanel, control);
    if (level == acknowledgeLevel) {
        mivo_string current;
        textGet(valueCommand, groupPanel, control, current);
        if (!acknowledgeKeeps(current.toInt())) {
            textSet(valueCommand, mivo_string(acknowledgeLevel, 0, 0, 10), groupPanel, control);
        }
    } else if (level != noLevel) {
        textSet(valueCommand, mivo_string(level, 0, 0, 10), groupPanel, control);
    }
}
