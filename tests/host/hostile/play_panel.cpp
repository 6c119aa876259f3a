// Hostile modules of the play group: faults that play and check must report
// as the module's, with the scenario's line, the report's record of the run
// and a reproducer that shrinks. One module per fault (HOSTILE_FAULT).
//
// Behaviour apart from the fault: looks up "Ostrel HD-SDI Router", loads
// panel "1" from Tavrin.mivo_ui and watches destination 64; a button event
// index=N (N > 0) routes N to 64, whose report the host then delivers from
// its loop; a value notice is answered by nothing; the destructor sends RU
// and AS.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../../support/raw_panel.h"
#include "../crash_now.h"
#include "command_parts.h"

#define HOSTILE_STATUS_CRASH 1  // crashes on a router status report of destination 64
#define HOSTILE_VALUE_HANG 2    // never returns from a value notice
#define HOSTILE_EXTRA_TEXT 3    // sends one text more than asked, in its constructor

namespace {

class play_panel : public raw_panel {
public:
    play_panel(mivo_client_callback* host, const char* path) : raw_panel(host) {
        look_up("Ostrel HD-SDI Router", device_);
        load_layout("1", path, "Tavrin.mivo_ui");
#if HOSTILE_FAULT == HOSTILE_EXTRA_TEXT
        send("TP 'text=extra' '1' 'Mon_TALLY'");
#endif
        send("RR " + std::to_string(device_) + " 64 64");
    }

    ~play_panel() override {
        send("RU " + std::to_string(device_));
        send("AS");
    }

private:
#if HOSTILE_FAULT == HOSTILE_STATUS_CRASH
    void on_status(const router_status_event* status) override {
        if (status->device == device_ && status->index == 64) crash_now();
    }
#endif

#if HOSTILE_FAULT == HOSTILE_VALUE_HANG
    void on_value(std::int32_t) override { hang_now(); }
#endif

    void on_button(const button_event* event) override {
        if (text_of(event->control) != "Sources" || event->parts == nullptr) return;
        if (text_of(event->parts->name) != "index") return;
        const int source = std::atoi(event->parts->value);
        if (source > 0) send("RC " + std::to_string(device_) + " " + std::to_string(source) + " 64 ',' 0");
    }

    std::int32_t device_ = 0;
};

}  // namespace

extern "C" MIVO_MODULE_EXPORT mivo_client_callback* load_mivo_client_script(mivo_client_callback* host,
                                                                            const char* path) {
    return new play_panel(host, path);
}
