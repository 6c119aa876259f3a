// A panel whose fault sits behind a request name of four characters: "stop"
// given twice with the same value crashes. Compiled with the shipped flags
// (-O3) the compare with "stop" becomes a compare with one 32-bit
// immediate, so the word is nowhere in the module's read-only data and the
// battery's dictionary cannot read it: only a dictionary given (--dict) or
// the compares traced in an exploration build find it.
#include <cstdint>
#include <new>

#include "mivo_script_helper.h"

#include "crash_now.h"

class fault_panel : public mivo_script_helper {
public:
    fault_panel(mivo_client_callback* host, const char* path) : mivo_script_helper(host, path) {}

protected:
    void onButton(button_event_ref&) override {}
    std::int32_t onRouterStatus(router_status_ref&) override { return 0; }
    void onTimer(std::int32_t id) override { timerClear(id); }

    mivo_string onCommand(command_ref& request) override {
        if (!(request.name() == "stop")) return mivo_string();
        const int value = request.value().toInt();
        if (stopped && value == lastValue) crash_now();
        stopped = true;
        lastValue = value;
        return mivo_string();
    }

private:
    bool stopped = false;  // a stop was asked for
    int lastValue = 0;     // the value of the last one
};

extern "C" mivo_client_callback* load_mivo_client_script(mivo_client_callback* host, const char* path) {
    try {
        return new (std::nothrow) fault_panel(host, path);
    } catch (...) {
        return nullptr;
    }
}
