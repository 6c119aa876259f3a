// Hostile modules of the real group: a panel with two timers, so that a tick
// the host's clock could never give can be told from the panel's own counts.
// One module per fault (HOSTILE_FAULT); 0 is the well-behaved one.
//
// Behaviour apart from the fault: looks up "Clip Router" and, when it is
// found, loads panel "C" from clips.mivo_ui, watches and polls destinations
// 1 to 4, starts the blink timer 1 (100 ms, never stopped) and the cue timer
// 2 (1000 ms). A pick cue=N starts the cue timer again; the button Stop
// (its command "stop") stops it; a tick of the cue timer stops it and shows
// "cued" on the label State; a report for 1 to 4 goes to State; the
// destructor sends RU and AS. The host's clock gives the blink timer ten
// ticks between the cue timer's start and its tick, so a cue tick after
// fewer came earlier than its interval.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../../support/raw_panel.h"

#define HOSTILE_NONE 0
#define HOSTILE_EARLY 1  // an unknown command word on a cue tick that came before its interval

#ifndef HOSTILE_FAULT
#define HOSTILE_FAULT HOSTILE_NONE
#endif

namespace {

const std::int32_t blink_timer = 1;
const std::int32_t cue_timer = 2;
const int blinks_per_cue = 10;  // 1000 ms / 100 ms

class real_panel : public raw_panel {
public:
    real_panel(mivo_client_callback* host, const char* path) : raw_panel(host) {
        if (!look_up("Clip Router", device_)) return;  // no router: nothing to drive
        load_layout("C", path, "clips.mivo_ui");
        send("RR " + std::to_string(device_) + " 1 4");
        send("RP " + std::to_string(device_) + " 1 4");
        send("ET " + std::to_string(blink_timer) + " 100");
        cue();
    }

    ~real_panel() override {
        if (device_ != 0) send("RU " + std::to_string(device_));
        send("AS");
    }

private:
    void cue() {
        send("ET " + std::to_string(cue_timer) + " 1000");
        cueing_ = true;
        blinks_ = 0;
    }

    void on_status(const router_status_event* status) override {
        if (status->device != device_ || status->index < 1 || status->index > 4) return;
        const std::string text = status->text;
        if (text.find('\'') == std::string::npos && text.size() < 100) send("TP 'text=" + text + "' 'C' 'State'");
    }

    void on_button(const button_event* event) override {
        if (device_ == 0 || text_of(event->panel) != "C") return;
        const std::string name = text_of(event->parts->name);
        if (name == "cue" && std::atoi(event->parts->value) > 0) cue();
        if (name == "stop" && cueing_) {
            send("ET " + std::to_string(cue_timer));
            cueing_ = false;
        }
    }

    void on_tick(std::int32_t id) override {
        if (id == blink_timer) ++blinks_;
        if (id != cue_timer || !cueing_) return;
#if HOSTILE_FAULT == HOSTILE_EARLY
        if (blinks_ < blinks_per_cue - 1) send("ZZ early");
#endif
        send("ET " + std::to_string(cue_timer));
        cueing_ = false;
        send("TP 'text=cued' 'C' 'State'");
    }

    std::int32_t device_ = 0;
    bool cueing_ = false;
    int blinks_ = 0;  // blink ticks since the cue timer was started
};

}  // namespace

extern "C" MIVO_MODULE_EXPORT mivo_client_callback* load_mivo_client_script(mivo_client_callback* host,
                                                                            const char* path) {
    return new real_panel(host, path);
}
