// Tavrin: the panel that switches which source of the router feeds the
// monitoring output (destination 64), with a tally and a deselect timer.
//
// At construction it looks up the router, loads its layout as panel "1" and
// watches and polls destination 64; at destruction it ends the watch (the base
// class then sends the close notice). In between it acts only inside the
// host's calls of `exchange`, through the four handlers below. It keeps no
// record of the selection or of the timer: both live in the host.
#ifndef TAVRIN_H
#define TAVRIN_H

#include <cstdint>

#include "mivo_script_helper.h"

class Tavrin : public mivo_script_helper {
public:
    // Runs the start-up sequence; `host` may be null (the panel then sends nothing).
    Tavrin(mivo_client_callback* host, const char* path);
    // Ends the router watch before the base class says goodbye.
    ~Tavrin() override;

protected:
    // A pick on "Sources" of panel 1 routes the source to destination 64 and
    // starts the deselect timer.
    void onButton(button_event_ref& event) override;
    // Status of destination 64 of our router goes to the tally; always 0.
    std::int32_t onRouterStatus(router_status_ref& status) override;
    // Every request gets the empty answer (its list is empty).
    mivo_string onCommand(command_ref& request) override;
    // The deselect tick stops the timer and clears the selection; any other
    // timer is stopped.
    void onTimer(std::int32_t id) override;

private:
    std::int32_t routerDevice;  // the router's device number, 0 when the lookup got no reply
};

#endif
