// A small panel module that writes to the platform's debug output, through
// the base library's debug output as every panel does, for testing where
// those texts go: into the host's trace under mivo_host, to standard error
// in a program that offers no hook.
//
// The export writes "made a panel" (also with a null host, when it makes no
// panel) and loads panel "1" from Tavrin.mivo_ui; a button event writes
// `button NAME=VALUE` of its command, and the command "thread" writes "from another thread"
// from a thread of its own, joined before the event returns; the destructor
// writes "ending" and sends AS.
#include <string>
#include <thread>

#include "../support/raw_panel.h"
#include "command_parts.h"
#include "mivo_debug_output.h"

namespace {

class debug_panel : public tavrin_layout_panel {
public:
    explicit debug_panel(mivo_client_callback* host) : tavrin_layout_panel(host, nullptr) {}
    ~debug_panel() override { mivo_debug_output("ending"); }

private:
    void on_button(const button_event* event) override {
        const command_parts& parts = *event->parts;
        const std::string command = std::string(parts.name) + (*parts.value != '\0' ? "=" : "") + parts.value;
        if (command == "thread") {
            std::thread other([] { mivo_debug_output("from another thread"); });
            other.join();
            return;
        }
        mivo_debug_output(("button " + command).c_str());
    }
};

}  // namespace

extern "C" MIVO_MODULE_EXPORT mivo_client_callback* load_mivo_client_script(mivo_client_callback* host, const char*) {
    mivo_debug_output("made a panel");
    return host != nullptr ? new debug_panel(host) : nullptr;
}
