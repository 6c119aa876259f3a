// The base of the raw panels: test modules written straight against the
// export, without the base library, each built to show the host one way a
// module behaves or fails. It owns the dispatch on the event code, once; a
// probe derives from it, fills in only the handlers it needs and sends its
// commands through `send`. A handler left alone does nothing; an answer
// block handed back to the panel (code 5) is released with std::free, as
// the probes allocate their answers. Header only: a probe module includes
// it by its path, beside crash_now.h.
#ifndef MIVO_TEST_RAW_PANEL_H
#define MIVO_TEST_RAW_PANEL_H

#include <cstdint>
#include <cstdlib>
#include <string>

#include "mivo_client_callback.h"
#include "mivo_codes.h"
#include "mivo_events.h"

// A copy of a text of the host's; null gives the empty text.
inline std::string text_of(const char* text) { return text ? std::string(text) : std::string(); }

// Sends `text` with code 0 to `host` (nothing with a null host); the host's reply, or null.
inline void* send_command(mivo_client_callback* host, const std::string& text) {
    return host ? host->exchange(const_cast<char*>(text.c_str()), MIVO_COMMAND) : nullptr;
}

class raw_panel : public mivo_client_callback {
public:
    explicit raw_panel(mivo_client_callback* host) : host_(host) {}

    void* MIVO_THISCALL exchange(void* data, int code) override {
        switch (code) {
        case MIVO_ROUTER_STATUS: on_status(static_cast<const router_status_event*>(data)); break;
        case MIVO_BUTTON_EVENT: on_button(static_cast<const button_event*>(data)); break;
        case MIVO_COMMAND_REQUEST: return on_request(static_cast<const char*>(data));
        case MIVO_TIMER_TICK: on_tick(integer_of(data)); break;
        case MIVO_RELEASE_ANSWER: on_release(data); break;
        case MIVO_VALUE_NOTICE: on_value(integer_of(data)); break;
        default: break;
        }
        return nullptr;
    }

protected:
    virtual void on_status(const router_status_event*) {}
    virtual void on_button(const button_event*) {}
    // The answer block, or null for none.
    virtual void* on_request(const char*) { return nullptr; }
    virtual void on_tick(std::int32_t) {}
    virtual void on_release(void* answer) { std::free(answer); }
    virtual void on_value(std::int32_t) {}

    mivo_client_callback* host() const { return host_; }
    // Sends `text` to the host; its reply, or null.
    void* send(const std::string& text) const { return send_command(host_, text); }
    void hand_back(void* reply) const { host_->exchange(reply, MIVO_HAND_BACK); }

    // Looks up the router `instance` ("SD"): its device into `device`, the
    // reply handed back; false, `device` unchanged, when the host knows none.
    bool look_up(const char* instance, std::int32_t& device) const {
        void* reply = send(std::string("SD '") + instance + "'");
        if (reply == nullptr) return false;
        device = std::atoi(static_cast<const char*>(reply));
        hand_back(reply);
        return true;
    }

    // Loads `panel` from the layout `file` in the folder `path` the export
    // was given ("PS"). The names are C texts, appended as they are, so that
    // they stay in the module's read-only data for the battery's dictionary.
    void load_layout(const char* panel, const char* path, const char* file) const {
        const std::string folder = text_of(path);
        send(std::string("PS '") + panel + "' '" + (folder.empty() ? std::string() : folder + "/") + file + "'");
    }

private:
    static std::int32_t integer_of(void* data) {
        return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(data));
    }

    mivo_client_callback* host_;
};

// A raw panel on the shipped layout: loads panel "1" from Tavrin.mivo_ui in
// the folder the export was given, and sends the close notice "AS" when it
// goes, after whatever the probe's own destructor did.
class tavrin_layout_panel : public raw_panel {
public:
    tavrin_layout_panel(mivo_client_callback* host, const char* path) : raw_panel(host) {
        load_layout("1", path, "Tavrin.mivo_ui");
    }
    ~tavrin_layout_panel() override { send("AS"); }
};

#endif
