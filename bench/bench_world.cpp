// The counting hosts, the measured modules and the delivery of events.
#include "bench_world.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "test_host.h"

namespace {

// The reply to the device lookup: device 12, offset 0.
char lookupReply[] = "12 0";

// The code is tested first because data is read as text only for a command. The characters are
// tested in order, so an empty text stops at its terminator. Just the first two matter: whatever
// follows "SD" is accepted.
bool isLookup(const void* data, int code) {
    const char* text = static_cast<const char*>(data);
    return code == MIVO_COMMAND && text != nullptr && text[0] == 'S' && text[1] == 'D';
}

// The modules measured, in the table's order, and their files.
struct bench_module {
    const char* label;
    const char* file;
};

// Tavrin must stay first: the table takes the first label as the numerator of its ratios, and the
// text check takes the first module as the reference. The table's targets also look these labels
// up by their literal spelling.
const bench_module benchModules[] = {
    {"Tavrin", "Tavrin.so"},
    {"floor", "bench_floor_panel.so"},
    {"std::string", "bench_string_panel.so"},
    {"snprintf", "bench_snprintf_panel.so"},
};

}  // namespace

void* MIVO_THISCALL counting_host::exchange(void* data, int code) {
    // The reply is one static buffer handed out again for each lookup, so answering takes no heap
    // block that would be counted against the panel.
    ++messages_;
    return isLookup(data, code) ? lookupReply : nullptr;
}

panel_module::panel_module(const std::string& label, const std::string& file) : label_(label), file_(file) {
    // Loading in the constructor makes a bad file fail before anything is measured, and create()
    // calls what load() returns without checking it.
    if (file_.load() == nullptr) throw std::runtime_error(file_.error());
}

std::vector<std::string> module_labels() {
    std::vector<std::string> labels;
    for (const bench_module& module : benchModules) labels.emplace_back(module.label);
    return labels;
}

std::string module_path(const std::string& label) {
    for (const bench_module& module : benchModules) {
        if (label == module.label) return mivo_host_emu::program_folder() + module.file;
    }
    throw std::runtime_error("no module labelled " + label);
}

const std::vector<panel_event>& panel_events() {
    // This order is also that of the table's rows and of the texts compared between modules.
    static const std::vector<panel_event> all{panel_event::pick, panel_event::tally, panel_event::tick,
                                              panel_event::request, panel_event::lifecycle};
    return all;
}

const char* event_name(panel_event event) {
    switch (event) {
    case panel_event::pick: return "source pick";
    case panel_event::tally: return "tally";
    case panel_event::tick: return "deselect tick";
    case panel_event::request: return "command request";
    case panel_event::lifecycle: return "start-up + shut-down";
    }
    return "?";
}

// These keys join the benchmark names, the instruction files and the table; a key changed in one
// place leaves its figures unfound.
const char* event_key(panel_event event) {
    switch (event) {
    case panel_event::pick: return "pick";
    case panel_event::tally: return "tally";
    case panel_event::tick: return "tick";
    case panel_event::request: return "request";
    case panel_event::lifecycle: return "lifecycle";
    }
    return "?";
}

namespace {

// std::exit does not unwind the stack, so the panel in use at the breach is not destroyed and
// sends no shut-down texts.
[[noreturn]] void endOnBreach(const std::string& what) {
    std::fprintf(stderr, "breach of the contract: %s\n", what.c_str());
    std::exit(1);
}

}  // namespace

std::vector<std::string> texts_sent(const panel_module& module) {
    test_host host(endOnBreach);
    host.answer("SD", std::string(lookupReply));
    {
        // The inner scope destroys the panel before the commands are taken, so its shut-down texts
        // are among them.
        panel_driver driver(module, host);
        // Lifecycle is skipped because the driver's own construction and destruction already give
        // one start-up and one shut-down.
        for (panel_event event : panel_events())
            if (event != panel_event::lifecycle) driver.deliver(event);
    }
    return host.takeCommands();
}

const std::vector<int>& scale_counts() {
    // Keep the largest count last: the memory count and its table row use back().
    static const std::vector<int> counts{0, 100, 1000, 10000};
    return counts;
}

panel_driver::panel_driver(const panel_module& module, mivo_client_callback& host)
    : module_(module), host_(host), panel_(module.create(&host, event_records::layoutPath)) {
    // A throw here means the destructor never runs, so mivo_destroy is not called with a null
    // panel.
    if (panel_ == nullptr) throw std::runtime_error(module.label() + " made no panel");
}

// The panel was given the host's address, so the host must outlive the driver; callers declare it
// first.
panel_driver::~panel_driver() { mivo_destroy(panel_); }

void panel_driver::deliver(panel_event event) {
    switch (event) {
    case panel_event::pick: panel_->exchange(records_.pick(), MIVO_BUTTON_EVENT); return;
    case panel_event::tally: panel_->exchange(records_.tally(), MIVO_ROUTER_STATUS); return;
    case panel_event::tick: panel_->exchange(host_integer(1), MIVO_TIMER_TICK); return;
    case panel_event::request: {
        void* answer = panel_->exchange(const_cast<char*>(event_records::request), MIVO_COMMAND_REQUEST);
        // The answer goes back to the panel that made it, as part of the measured event, so
        // repeated requests do not pile up unreleased answers.
        if (answer != nullptr) panel_->exchange(answer, MIVO_RELEASE_ANSWER);
        return;
    }
    // This creates and destroys a second panel on the same host while the driver's own panel stays
    // alive.
    case panel_event::lifecycle: mivo_destroy(module_.create(&host_, event_records::layoutPath)); return;
    }
}
