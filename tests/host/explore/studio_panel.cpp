// A studio panel of another shape than the shipped one, on the base library
// as a panel developer writes it, with a fault that needs a sequence of
// events: the operator picks a source and a destination, presses Take (its
// layout command "take") and within the 500 ms that the take stays armed a
// command request "status" asks what was taken. Destination 4 is the
// monitor wall, whose answer names the source from a table of the wall's own
// that has five names: for source 6 the request crashes. No single event and
// no short random run reaches it; it is the case "explore"'s test. Built twice: with the hit
// counters (EXPLORE) natively, and without them.
//
// Its world: the router "Studio Router B" at device 7, whose destinations
// the panel uses start at 10 (studio_b.router); its layout studio_b.mivo_ui.
#include <cstdint>
#include <new>

#include "../crash_now.h"
#include "mivo_script_helper.h"

namespace {

const char* const routerInstance = "Studio Router B";
const char* const panelId = "1";
const char* const layoutFile = "studio_b.mivo_ui";
const std::int32_t firstDestination = 10;  // the destination of item 1 of Destinations
const std::int32_t destinations = 24;
const std::int32_t armedTimer = 1;
const std::int32_t armedFor = 500;  // milliseconds a take stays armed
const std::int32_t wallItem = 4;    // the item of Destinations that is the monitor wall

}  // namespace

class studio_panel : public mivo_script_helper {
public:
    studio_panel(mivo_client_callback* host, const char* path) : mivo_script_helper(host, path) {
        deviceLookup(routerInstance, &device, nullptr);
        panelLoad(panelId, layoutFile, "");
        routeWatch(device, firstDestination, firstDestination + destinations - 1, false);
        routeQuery(device, firstDestination, firstDestination + destinations - 1);
    }
    ~studio_panel() override { routeUnwatch(device); }

protected:
    void onButton(button_event_ref& event) override {
        if (!(event.panel() == panelId)) return;
        if (event.control() == "Sources" && event.command() == "source") {
            source = event.value().toInt();
        } else if (event.control() == "Destinations" && event.command() == "destination") {
            destination = event.value().toInt();
        } else if (event.control() == "Take" && event.command() == "take") {
            take();
        } else if (event.command() == "alarm") {
            textSet("text", event.value(), panelId, "Alarm");
        }
    }

    std::int32_t onRouterStatus(router_status_ref& status) override {
        if (status.device() == device && status.index() == firstDestination + destination - 1)
            textSet("text", status.text(), panelId, "Tally");
        return 0;
    }

    mivo_string onCommand(command_ref& request) override {
        if (request.name() == "take") {
            take();
            return "taken";
        }
        if (request.name() == "status") return armed ? takenText() : mivo_string("idle");
        return mivo_string();
    }

    void onTimer(std::int32_t id) override {
        timerClear(id);
        if (id == armedTimer) armed = false;
    }

private:
    // What the armed take shows: the monitor wall names its source its own way.
    mivo_string takenText() const {
        if (destination == wallItem) return wallName(source);
        return "armed";
    }

    static mivo_string wallName(std::int32_t item) {
        static const char* const names[] = {"Wall A", "Wall B", "Wall C", "Wall D", "Wall E"};
        if (item == 6) crash_now();  // the fault: the table is read past its end
        return item >= 1 && item <= 5 ? names[item - 1] : "Wall";
    }

    void take() {
        if (source < 1 || destination < 1) return;
        routeSet(device, source, firstDestination + destination - 1, "", false);
        timerSet(armedTimer, armedFor);
        armed = true;
    }

    std::int32_t device = 0;
    std::int32_t source = 0;       // the item picked on Sources, 0 for none
    std::int32_t destination = 0;  // the item picked on Destinations, 0 for none
    bool armed = false;            // a take within the last 500 ms
};

extern "C" mivo_client_callback* load_mivo_client_script(mivo_client_callback* host, const char* path) {
    try {
        return new (std::nothrow) studio_panel(host, path);
    } catch (...) {
        return nullptr;
    }
}
