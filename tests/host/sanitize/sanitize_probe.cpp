// A panel with one planted fault that a plain build survives and a
// sanitized one reports, chosen by SANITIZE_PROBE_FAULT: 1 a read of a
// sequence's steps after "Restart" released them, 2 a read past the end of
// the steps, 3 a signed overflow of the running total. "Step" makes the
// read; its value goes to the label, so that no build drops it.
#include <cstdint>
#include <new>

#include "mivo_script_helper.h"

namespace {

const char* const panelId = "1";
constexpr int stepCount = 4;

}  // namespace

class probe_panel : public mivo_script_helper {
public:
    probe_panel(mivo_client_callback* host, const char* path) : mivo_script_helper(host, path) {
        panelLoad(panelId, "sanitize_probe.mivo_ui", "");
        steps = new std::int32_t[stepCount]{1, 2, 3, 4};
        cursor = steps;
    }
    ~probe_panel() override { delete[] steps; }

protected:
    void onButton(button_event_ref& event) override {
        if (event.control() == "Restart") restart();
        else if (event.control() == "Step") textSet("text", mivo_string(step(), 0, 0, 10), panelId, "Shown");
    }

    std::int32_t onRouterStatus(router_status_ref&) override { return 0; }
    mivo_string onCommand(command_ref&) override { return mivo_string(); }
    void onTimer(std::int32_t id) override { timerClear(id); }

private:
    // A new sequence; the plain fault keeps stepping through the old one.
    void restart() {
        delete[] steps;
        steps = new std::int32_t[stepCount]{5, 6, 7, 8};
#if SANITIZE_PROBE_FAULT != 1
        cursor = steps;
#endif
        at = 0;
    }

    std::int32_t step() {
#if SANITIZE_PROBE_FAULT == 2
        const std::int32_t value = cursor[at++];  // no bound: the fifth step reads past the end
#else
        const std::int32_t value = cursor[at];
        at = (at + 1) % stepCount;
#endif
#if SANITIZE_PROBE_FAULT == 3
        total += value * 0x20000000;  // overflows on the second step
#else
        total += value;
#endif
        return total;
    }

    std::int32_t* steps = nullptr;
    std::int32_t* cursor = nullptr;  // where "Step" reads
    int at = 0;
    std::int32_t total = 0;
};

extern "C" mivo_client_callback* load_mivo_client_script(mivo_client_callback* host, const char* path) {
    try {
        return new (std::nothrow) probe_panel(host, path);
    } catch (...) {
        return nullptr;
    }
}
