// The smallest useful panel: starts timer 9 at creation, answers every
// command request with "tiny" and stops any timer that ticks.
#include <new>

#include "mivo_script_helper.h"

class tiny_panel : public mivo_script_helper {
public:
    tiny_panel(mivo_client_callback* host, const char* path) : mivo_script_helper(host, path) { timerSet(9, 100); }

protected:
    void onButton(button_event_ref&) override {}
    std::int32_t onRouterStatus(router_status_ref&) override { return 0; }
    mivo_string onCommand(command_ref&) override { return "tiny"; }
    void onTimer(std::int32_t id) override { timerClear(id); }
};

extern "C" mivo_client_callback* load_mivo_client_script(mivo_client_callback* host, const char* path) {
    try {
        return new (std::nothrow) tiny_panel(host, path);
    } catch (...) {
        return nullptr;
    }
}
