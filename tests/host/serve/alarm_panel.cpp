// A small panel on the base library with an alarm group, for the page's
// drawing of every state a control holds: its layout (alarm_panel.mivo_ui,
// beside the module) has the group's "ActionAll" button (alarm=1), "AckAll",
// and two "alm_" controls. With the base library's alarm routing on, a press
// of "ActionAll" sets "alarm" and "value" on each control of the group.
#include <new>

#include "mivo_script_helper.h"

namespace {

class alarm_panel : public mivo_script_helper {
public:
    alarm_panel(mivo_client_callback* host, const char* path) : mivo_script_helper(host, path) {
        alarmRouting = true;
        panelLoad("1", "alarm_panel.mivo_ui", mivo_string());
    }

protected:
    void onButton(button_event_ref&) override {}
    std::int32_t onRouterStatus(router_status_ref&) override { return 0; }
    mivo_string onCommand(command_ref&) override { return mivo_string(); }
    void onTimer(std::int32_t) override {}
};

}  // namespace

extern "C" MIVO_MODULE_EXPORT mivo_client_callback* load_mivo_client_script(mivo_client_callback* host,
                                                                            const char* path) {
    return new (std::nothrow) alarm_panel(host, path);
}
