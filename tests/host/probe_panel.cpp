// A small panel module written straight against the interface, without the
// base library, for testing the host emulator. Built once as a well-behaved
// panel and once per deliberate fault (PROBE_FAULT), so that the emulator's
// checks can be shown to catch each one.
//
// Behaviour when well-behaved: looks up "Ostrel HD-SDI Router", loads panel
// "1" from Tavrin.mivo_ui, watches and polls destination 64; a pick index=N
// (N > 0) on "Sources" routes N to 64 and starts timer 1 (200 ms); a report
// for 64 goes to "Mon_TALLY"; tick 1 stops the timer and clears "Sources";
// the request "echo=X" is answered X; the destructor sends RU and AS.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../support/raw_panel.h"
#include "command_parts.h"
#include "crash_now.h"

#define PROBE_GOOD 0
#define PROBE_DOUBLE_HANDBACK 1   // hands the reply of SD back twice
#define PROBE_SEND_AFTER_AS 2     // sends RU after AS in the destructor
#define PROBE_CRASH 3             // crashes on every button event
#define PROBE_KEEP_REPLY 4        // never hands back the reply of SD
#define PROBE_MALFORMED 5         // a double space and an unknown word on every pick
#define PROBE_AFTER_DESTRUCTOR 6  // calls an earlier panel's host after that panel is gone
#define PROBE_HANG 7              // never returns from a value notice
#define PROBE_LATE_BREACH 8       // an unknown command word on the first value notice after a pick
#define PROBE_NO_PANEL 9          // the export never makes a panel

#ifndef PROBE_FAULT
#define PROBE_FAULT PROBE_GOOD
#endif

namespace {

#if PROBE_FAULT == PROBE_AFTER_DESTRUCTOR
mivo_client_callback* earlier_host = nullptr;  // the host of the panel made before this one
#endif

class probe_panel : public raw_panel {
public:
    probe_panel(mivo_client_callback* host, const char* path) : raw_panel(host), path_(text_of(path)) {
#if PROBE_FAULT == PROBE_AFTER_DESTRUCTOR
        if (earlier_host != nullptr && earlier_host != host) send_command(earlier_host, "ET 9");
        earlier_host = host;
#endif
        look_up();
        const std::string file = path_.empty() ? "Tavrin.mivo_ui" : path_ + "/Tavrin.mivo_ui";
        send("PS '1' '" + file + "'");
        send("RR " + std::to_string(device_) + " 64 64");
        send("RP " + std::to_string(device_) + " 64 64");
    }

    ~probe_panel() override {
#if PROBE_FAULT == PROBE_SEND_AFTER_AS
        send("AS");
        send("RU " + std::to_string(device_));
#else
        send("RU " + std::to_string(device_));
        send("AS");
#endif
    }

private:
    void on_value(std::int32_t) override {
#if PROBE_FAULT == PROBE_LATE_BREACH
        if (picked_) send("ZZ 2");
        picked_ = false;
#endif
#if PROBE_FAULT == PROBE_HANG
        hang_now();
#endif
    }

    // The lookup by hand, for the faults of its hand-back.
    void look_up() {
        void* reply = send("SD 'Ostrel HD-SDI Router'");
        if (reply == nullptr) return;
        device_ = std::atoi(static_cast<const char*>(reply));
#if PROBE_FAULT != PROBE_KEEP_REPLY
        hand_back(reply);
#endif
#if PROBE_FAULT == PROBE_DOUBLE_HANDBACK
        hand_back(reply);
#endif
    }

    void on_status(const router_status_event* status) override {
        if (status->device != device_ || status->index != 64) return;
        send("TP 'text=" + std::string(status->text) + "' '1' 'Mon_TALLY'");
    }

    void on_button(const button_event* event) override {
#if PROBE_FAULT == PROBE_CRASH
        crash_now();
#endif
        if (text_of(event->panel) != "1" || text_of(event->control) != "Sources") return;
        if (text_of(event->parts->name) != "index") return;
        const int source = std::atoi(event->parts->value);
        if (source <= 0) return;
#if PROBE_FAULT == PROBE_LATE_BREACH
        picked_ = true;
#endif
#if PROBE_FAULT == PROBE_MALFORMED
        send("RC " + std::to_string(device_) + "  " + std::to_string(source) + " 64 ',' 0");
        send("ZZ 1");
#else
        send("RC " + std::to_string(device_) + " " + std::to_string(source) + " 64 ',' 0");
#endif
        send("ET 1 200");
    }

    void on_tick(std::int32_t id) override {
        send("ET " + std::to_string(id));
        if (id == 1) send("TP 'select=-1' '1' 'Sources'");
    }

    void* on_request(const char* text) override {
        const std::string request = text_of(text);
        if (request.rfind("echo=", 0) != 0 || request.size() == 5) return nullptr;
        char* answer = static_cast<char*>(std::malloc(request.size() - 4));
        if (answer != nullptr) std::memcpy(answer, request.c_str() + 5, request.size() - 4);
        return answer;
    }

    std::string path_;
    std::int32_t device_ = 0;
#if PROBE_FAULT == PROBE_LATE_BREACH
    bool picked_ = false;
#endif
};

}  // namespace

extern "C" MIVO_MODULE_EXPORT mivo_client_callback* load_mivo_client_script(mivo_client_callback* host,
                                                                            const char* path) {
#if PROBE_FAULT == PROBE_NO_PANEL
    (void)host;
    (void)path;
    return nullptr;
#else
    return new probe_panel(host, path);
#endif
}
