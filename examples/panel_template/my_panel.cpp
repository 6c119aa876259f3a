// A panel to start from: a selector of cameras that routes the picked one to
// output 1 of the studio router, a tally that shows what output 1 carries,
// and a button that asks the router again. Change the constants and the
// handlers. Under the SDK's prefix, share/doc/MivoPanel/writing_a_panel.md
// says how to build and try it, share/doc/MivoPanel/mivo_host.md gives the
// layout, router and scenario formats, and include/mivo/mivo_script_helper.h
// what each member of the base class sends and each handler receives.
#include <cstdint>
#include <new>

#include "mivo_script_helper.h"

namespace {

const char* const routerInstance = "Ostrel HD-SDI Router";  // looked up by name at start
const char* const panelId = "1";                            // the id the layout is loaded under
const char* const layoutFile = "my_panel.mivo_ui";          // beside the module
const std::int32_t output = 1;                              // the router destination this panel drives
const std::int32_t cameras = 4;                             // the items of Cameras: the router's sources

}  // namespace

class my_panel : public mivo_script_helper {
public:
    // Start-up: find the router, load the layout, watch and poll the output.
    my_panel(mivo_client_callback* host, const char* path) : mivo_script_helper(host, path) {
        deviceLookup(routerInstance, &device, nullptr);
        panelLoad(panelId, layoutFile, "");
        routeWatch(device, output, output, false);
        routeQuery(device, output, output);
    }
    // Shut-down: end the watch; the base class then sends the close notice.
    ~my_panel() override { routeUnwatch(device); }

protected:
    void onButton(button_event_ref& event) override {
        if (!(event.panel() == panelId)) return;
        if (event.control() == "Cameras" && event.command() == "camera") {
            const std::int32_t camera = event.value().toInt();
            if (camera > 0 && camera <= cameras) routeSet(device, camera, output, "", false);
        } else if (event.control() == "Refresh") {
            routeQuery(device, output, output);
        }
    }

    std::int32_t onRouterStatus(router_status_ref& status) override {
        if (status.device() == device && status.index() == output) textSet("text", status.text(), panelId, "Tally");
        return 0;
    }

    // Command requests: "version" is answered, anything else gets no answer.
    mivo_string onCommand(command_ref& request) override {
        if (request.name() == "version") return "1.0";
        return mivo_string();
    }

    void onTimer(std::int32_t id) override { timerClear(id); }

private:
    std::int32_t device = 0;  // the router's device number; 0 when the lookup got no reply
};

// The module's one export. No exception may leave it: a panel that cannot be
// made is null.
extern "C" mivo_client_callback* load_mivo_client_script(mivo_client_callback* host, const char* path) {
    try {
        return new (std::nothrow) my_panel(host, path);
    } catch (...) {
        return nullptr;
    }
}
