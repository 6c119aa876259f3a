// The Tavrin panel: lifecycle and handlers.
#include "Tavrin.h"

namespace {

// Constants of this panel.
const char* const routerInstance = "Ostrel HD-SDI Router";
// onButton compares the panel with the integer 1, so a change here must be made there too.
const char* const panelId = "1";
const char* const layoutFile = "Tavrin.mivo_ui";
const char* const sourceControl = "Sources";
const char* const pickCommand = "index";
const char* const tallyControl = "Mon_TALLY";
const char* const tallyCommand = "text";
const char* const clearSelection = "select=-1";
const std::int32_t monitorDestination = 64;
const std::int32_t deselectTimer = 1;
const std::int32_t deselectInterval = 200;

// A list answer: the comma-separated items joined by line ends.
mivo_string listAnswer(const char* items) { return mivo_stringlist(mivo_string(items), ',').toString('\n'); }

}  // namespace

Tavrin::Tavrin(mivo_client_callback* host, const char* path) : mivo_script_helper(host, path), routerDevice(0) {
    // The lookup comes first because the watch and the query take routerDevice by value; until
    // something is stored there it is 0.
    deviceLookup(routerInstance, &routerDevice, nullptr);
    panelLoad(panelId, layoutFile, "");
    // First and last are both 64, so the range covers one destination.
    routeWatch(routerDevice, monitorDestination, monitorDestination, false);
    routeQuery(routerDevice, monitorDestination, monitorDestination);
}

// This body runs before the base class is destroyed, so the helper's host can still be used.
Tavrin::~Tavrin() { routeUnwatch(routerDevice); }

void Tavrin::onButton(button_event_ref& event) {
    if (!(event.panel() == 1)) return;
    if (!(event.control() == sourceControl)) return;
    if (!(event.command() == pickCommand)) return;
    const std::int32_t source = event.value().toInt();
    // toInt gives 0 for text without digits, so "", "abc" and "-1" all stop here, while "12" goes
    // on as source 12.
    if (source <= 0) return;
    routeSet(routerDevice, source, monitorDestination, "", false);
    timerSet(deselectTimer, deselectInterval);
}

std::int32_t Tavrin::onRouterStatus(router_status_ref& status) {
    if (status.device() != routerDevice || status.index() != monitorDestination) return 0;
    textSet(tallyCommand, status.textInPlace(), panelId, tallyControl);
    return 0;
}

mivo_string Tavrin::onCommand(command_ref& request) {
    if (request.nameIs("return")) {
        // An empty text makes an empty list, which joins to "", so every branch here answers with
        // empty text; "a,b" would give two lines.
        if (request.valueIs("all")) return listAnswer("");
        return mivo_string();
    }
    if (request.nameIs("_events")) return listAnswer("");
    if (request.nameIs("_commands")) return listAnswer("");
    return mivo_string();
}

void Tavrin::onTimer(std::int32_t id) {
    // Clearing comes before the id test, so a timer with another id is cleared as well.
    timerClear(id);
    if (id != deselectTimer) return;
    textSet(clearSelection, panelId, sourceControl);
}
