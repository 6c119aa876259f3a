// Hostile modules of the world group: a panel of its own shape, whose faults
// hide behind what it set up itself, so that only a battery that drives the
// panel's own layout, watches, timers and command names reaches them. One
// module per fault (HOSTILE_FAULT); 0 is the well-behaved one.
//
// Behaviour apart from the fault: looks up "Studio Router B" and, when it is
// found, loads panel "B" from studio.mivo_ui, watches and polls destinations
// 10 to 13 and starts the poll timer 2 (1000 ms). A pick src=N chooses the
// source (1 to 8), dst=N the destination 9 + N (N 1 to 4); the button Take (its command "take",
// or the request "take") routes the source to it; the alarm buttons set and
// clear the label Alarm; a report for the chosen destination goes to the
// label Tally; tick 2 polls again; the request "status" is answered with the
// source and destination chosen; the destructor sends RU and AS.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../../support/raw_panel.h"
#include "../crash_now.h"
#include "command_parts.h"

#define HOSTILE_NONE 0
#define HOSTILE_TAKE_CRASH 1      // crashes on the third button event whose command is "take"
#define HOSTILE_STATUS_CRASH 2    // crashes on an empty router status for destination 12, which it watches
#define HOSTILE_TIMER_HANG 3      // never returns from a tick of its poll timer
#define HOSTILE_ANSWER_LEAK 4     // never releases the answers it hands the host
#define HOSTILE_MISSING_LAYOUT 5  // loads a layout file that is not there

#ifndef HOSTILE_FAULT
#define HOSTILE_FAULT HOSTILE_NONE
#endif

namespace {

const char* const router_name = "Studio Router B";
#if HOSTILE_FAULT == HOSTILE_MISSING_LAYOUT
const char* const layout_name = "studio_gone.mivo_ui";
#else
const char* const layout_name = "studio.mivo_ui";
#endif
const std::int32_t first_output = 10;
const std::int32_t last_output = 13;
const int sources = 8;  // the items of Sources
const std::int32_t poll_timer = 2;

class world_panel : public raw_panel {
public:
    world_panel(mivo_client_callback* host, const char* path) : raw_panel(host) {
        if (!look_up(router_name, device_)) return;  // no router: nothing to drive
        load_layout("B", path, layout_name);
        send(range_command("RR"));
        send(range_command("RP"));
        send("ET " + std::to_string(poll_timer) + " 1000");
    }

    ~world_panel() override {
        if (device_ != 0) send("RU " + std::to_string(device_));
        send("AS");
    }

private:
#if HOSTILE_FAULT == HOSTILE_ANSWER_LEAK
    void on_release(void*) override {}
#endif

    std::string range_command(const char* word) const {
        return std::string(word) + " " + std::to_string(device_) + " " + std::to_string(first_output) + " " +
               std::to_string(last_output);
    }

    void on_status(const router_status_event* status) override {
        if (status->device != device_ || status->index < first_output || status->index > last_output) return;
#if HOSTILE_FAULT == HOSTILE_STATUS_CRASH
        if (status->index == 12 && status->text[0] == '\0') crash_now();
#endif
        if (status->index == destination_ && std::strchr(status->text, '\'') == nullptr)
            send("TP 'text=" + std::string(status->text) + "' 'B' 'Tally'");
    }

    void on_button(const button_event* event) override {
        if (device_ == 0 || text_of(event->panel) != "B") return;
        const std::string name = text_of(event->parts->name);
        const int number = std::atoi(event->parts->value);
        if (name == "take") {
#if HOSTILE_FAULT == HOSTILE_TAKE_CRASH
            if (++takes_ == 3) crash_now();
#endif
            take();
        } else if (name == "src" && number > 0 && number <= sources) {
            source_ = number;
        } else if (name == "dst" && number > 0 && number <= last_output - first_output + 1) {
            destination_ = first_output - 1 + number;
        } else if (name == "alarm") {
            send(std::string("TP 'text=") + (number > 0 ? "ALARM" : "") + "' 'B' 'Alarm'");
        }
    }

    void take() {
        if (source_ > 0 && destination_ > 0)
            send("RC " + std::to_string(device_) + " " + std::to_string(source_) + " " + std::to_string(destination_) +
                 " ',' 0");
    }

    void on_tick(std::int32_t id) override {
        if (id != poll_timer) return;
#if HOSTILE_FAULT == HOSTILE_TIMER_HANG
        hang_now();
#endif
        send(range_command("RP"));
    }

    void* on_request(const char* text) override {
        const std::string request = text_of(text);
        if (request == "take") take();
        if (request != "status") return nullptr;
        const std::string answer = std::to_string(source_) + " to " + std::to_string(destination_);
        char* block = static_cast<char*>(std::malloc(answer.size() + 1));
        if (block != nullptr) std::memcpy(block, answer.c_str(), answer.size() + 1);
        return block;
    }

    std::int32_t device_ = 0;
    std::int32_t source_ = 0;
    std::int32_t destination_ = 0;
#if HOSTILE_FAULT == HOSTILE_TAKE_CRASH
    int takes_ = 0;
#endif
};

}  // namespace

extern "C" MIVO_MODULE_EXPORT mivo_client_callback* load_mivo_client_script(mivo_client_callback* host,
                                                                            const char* path) {
    return new world_panel(host, path);
}
