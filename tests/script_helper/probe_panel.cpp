// The smallest module built on the base library: a panel that answers nothing
// and does nothing, with the module's export. Tests look into the built file.
#include <new>

#include "mivo_script_helper.h"

namespace {

class probe_panel : public mivo_script_helper {
public:
    using mivo_script_helper::mivo_script_helper;

protected:
    void onButton(button_event_ref&) override {}
    std::int32_t onRouterStatus(router_status_ref&) override { return 0; }
    mivo_string onCommand(command_ref&) override { return mivo_string(); }
    void onTimer(std::int32_t) override {}
};

}  // namespace

extern "C" MIVO_MODULE_EXPORT mivo_client_callback* load_mivo_client_script(mivo_client_callback* host,
                                                                            const char* path) {
    try {
        return new (std::nothrow) probe_panel(host, path);
    } catch (...) {
        return nullptr;
    }
}
