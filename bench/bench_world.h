// What every measurement drives: a panel module loaded through its export, a
// host that only counts, and the records a host hands a panel with its
// events, built once. The same world serves the timed benchmarks, the
// instruction counts and the check that every module sends the same texts.
#ifndef MIVO_BENCH_WORLD_H
#define MIVO_BENCH_WORLD_H

#include <cstdint>
#include <string>
#include <vector>

#include "host_records.h"
#include "mivo_client_callback.h"
#include "mivo_events.h"
#include "process/loader.h"

// The timed host: records nothing but how many messages it got, and answers
// the device lookup ("SD") with device 12 and offset 0, and nothing else. It
// allocates nothing and checks nothing, so that the figures (time, heap
// blocks per event, bytes per panel) are the module's alone; the texts are
// compared, and the contract checked, on the test host (texts_sent).
class counting_host : public mivo_client_callback {
public:
    void* MIVO_THISCALL exchange(void* data, int code) override;
    long messages() const { return messages_; }

private:
    long messages_ = 0;
};

// A panel module opened by file name, as a host opens it; closed when this
// goes. Throws when the file or its export cannot be had.
class panel_module {
public:
    panel_module(const std::string& label, const std::string& file);

    const std::string& label() const { return label_; }
    mivo_client_callback* create(mivo_client_callback* host, const char* path) const {
        return file_.load()(host, path);
    }

private:
    std::string label_;
    mivo_host_emu::module_file file_;
};

// The module files, next to the running program: Tavrin first, then the floor
// and the two peers. Labels are those of the table.
std::vector<std::string> module_labels();
std::string module_path(const std::string& label);

// The events measured, each the whole path from the host's call to the last
// command the panel sends.
enum class panel_event { pick, tally, tick, request, lifecycle };
const std::vector<panel_event>& panel_events();
const char* event_name(panel_event event);
// The event's key in benchmark names and instruction files ("pick").
const char* event_key(panel_event event);

// Every text a module sends for start-up, each event once, and shut-down, on
// the test host (tests/support/test_host.h) answering the lookup as
// counting_host does; a breach of the contract ends the program.
std::vector<std::string> texts_sent(const panel_module& module);

// The numbers of panels kept alive while one more is created and destroyed.
const std::vector<int>& scale_counts();

// The host's records for the events, built as a host builds them.
class event_records {
public:
    button_event* pick() { return button_.record(); }
    router_status_event* tally() { return status_.record(); }

    static constexpr const char* layoutPath = "layouts";
    static constexpr const char* request = "return=all";
    static constexpr const char* statusText = "CAM 12 STUDIO B1";  // 16 characters

private:
    host_button button_{"1", "Sources", "index=3"};
    host_router_status status_{12, 64, statusText};
};

// One live panel of a module on a host, and one event delivered to it.
class panel_driver {
public:
    panel_driver(const panel_module& module, mivo_client_callback& host);
    ~panel_driver();
    panel_driver(const panel_driver&) = delete;
    panel_driver& operator=(const panel_driver&) = delete;

    void deliver(panel_event event);

private:
    const panel_module& module_;
    mivo_client_callback& host_;
    mivo_client_callback* panel_;
    event_records records_;
};

#endif
