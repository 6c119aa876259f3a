// A panel for tests of the base library: each handler writes one line to
// `calls` and then runs `action`, if set; the members of the base class are
// opened up so tests can call them directly.
#ifndef MIVO_TEST_PANEL_H
#define MIVO_TEST_PANEL_H

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "mivo_script_helper.h"

class test_panel : public mivo_script_helper {
public:
    test_panel(mivo_client_callback* host, const char* path) : mivo_script_helper(host, path) {}

    using mivo_script_helper::alarmAction;
    using mivo_script_helper::alarmRouting;
    using mivo_script_helper::basePath;
    using mivo_script_helper::controlIdList;
    using mivo_script_helper::debugOut;
    using mivo_script_helper::deviceLookup;
    using mivo_script_helper::panelLoad;
    using mivo_script_helper::routeQuery;
    using mivo_script_helper::routeSet;
    using mivo_script_helper::routeUnwatch;
    using mivo_script_helper::routeWatch;
    using mivo_script_helper::textGet;
    using mivo_script_helper::textSet;
    using mivo_script_helper::timerClear;
    using mivo_script_helper::timerSet;

    std::vector<std::string> calls;           // one line per handler call, in order
    std::string answer;                       // what `onCommand` answers
    std::function<void(test_panel&)> action;  // run inside every handler
    const void* lastRecord = nullptr;         // the record `onNotifyRecord` saw

protected:
    void onButton(button_event_ref& event) override {
        log("onButton " + text(event.panel()) + " " + text(event.control()) + " " + text(event.command()) + " " +
            text(event.value()));
    }
    std::int32_t onRouterStatus(router_status_ref& status) override {
        log("onRouterStatus " + std::to_string(status.device()) + " " + std::to_string(status.index()) + " " +
            text(status.text()));
        return 99;
    }
    mivo_string onCommand(command_ref& request) override {
        log("onCommand " + text(request.name()) + " " + text(request.value()));
        return mivo_string(answer.c_str());
    }
    void onNotifyValue(std::int32_t& value) override {
        log("onNotifyValue " + std::to_string(value));
        mivo_script_helper::onNotifyValue(value);
    }
    void onTimer(std::int32_t id) override { log("onTimer " + std::to_string(id)); }
    void onNotifyRecord(record_ref& record) override {
        lastRecord = record.record();
        log("onNotifyRecord");
        mivo_script_helper::onNotifyRecord(record);
    }

private:
    static std::string text(const mivo_string& value) { return static_cast<const char*>(value); }
    void log(const std::string& line) {
        calls.push_back(line);
        if (action) action(*this);
    }
};

// Ends a panel the way a host does.
struct panel_ender {
    void operator()(test_panel* panel) const { mivo_destroy(panel); }
};
typedef std::unique_ptr<test_panel, panel_ender> test_panel_ptr;

// A new panel in the module's allocator; null when it has no memory.
inline test_panel_ptr make_test_panel(mivo_client_callback* host, const char* path = "") {
    return test_panel_ptr(new (std::nothrow) test_panel(host, path));
}

#endif
