// Probe modules of the warnings group: panels that keep the contract but
// send commands the host refuses, faults that never crash. One module per
// fault (WARN_FAULT); WARN_ALL has every one.
//
// Behaviour apart from the fault: looks up the built-in world's router,
// loads panel "W" from warn.mivo_ui (a button Take, its command "take", and a
// label Tally), watches and polls destination 1 and routes source 3 to it
// on Take; the destructor sends RU and AS.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../../support/raw_panel.h"
#include "command_parts.h"

#define WARN_INVERTED 0  // also watches destinations 14 to 11, an inverted range, at start
#define WARN_SOURCE 1    // Take routes source 40, which the router (16 sources) lacks
#define WARN_CONTROL 2   // Take also sets the text of the control Nowhere, which the layout lacks
#define WARN_ALL 3

namespace {

const char* const router_name = "Ostrel HD-SDI Router";

bool has_fault(int fault) { return WARN_FAULT == fault || WARN_FAULT == WARN_ALL; }

class warn_panel : public raw_panel {
public:
    warn_panel(mivo_client_callback* host, const char* path) : raw_panel(host) {
        if (!look_up(router_name, device_)) return;
        load_layout("W", path, "warn.mivo_ui");
        send("RR " + std::to_string(device_) + " 1 1");
        if (has_fault(WARN_INVERTED)) send("RR " + std::to_string(device_) + " 14 11 'ADD'");
        send("RP " + std::to_string(device_) + " 1 1");
    }

    ~warn_panel() override {
        if (device_ != 0) send("RU " + std::to_string(device_));
        send("AS");
    }

private:
    void on_button(const button_event* event) override {
        if (device_ == 0 || text_of(event->panel) != "W" || text_of(event->parts->name) != "take") return;
        const int source = has_fault(WARN_SOURCE) ? 40 : 3;
        send("RC " + std::to_string(device_) + " " + std::to_string(source) + " 1 ',' 0");
        if (has_fault(WARN_CONTROL)) send("TP 'text=taken' 'W' 'Nowhere'");
    }

    std::int32_t device_ = 0;
};

}  // namespace

extern "C" MIVO_MODULE_EXPORT mivo_client_callback* load_mivo_client_script(mivo_client_callback* host,
                                                                            const char* path) {
    return new warn_panel(host, path);
}
