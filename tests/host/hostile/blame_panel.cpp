// A hostile module for the host's blame: what the host reads of the module's
// memory, and from which thread the module calls it. Written straight against
// the interface; built once per fault (HOSTILE_FAULT), each a way for the
// module to hand the host bad memory or to call it from another thread, which
// the host must report as the module's crash or breach, never its own.
//
// Behaviour apart from the fault: loads panel "1" from Tavrin.mivo_ui; a pick
// index=N (N > 0) routes N to destination 64 of router 12; the destructor
// sends AS.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "../../support/raw_panel.h"
#include "command_parts.h"

#define HOSTILE_GARBAGE_ANSWER 1  // answers every command request with the pointer 0x10
#define HOSTILE_FREED_BUFFER 2    // releases the host's command_parts buffer of a button event
#define HOSTILE_RECORD_POINTER 3  // overwrites the buffer pointer of a button event's command_parts
#define HOSTILE_THREAD_LATER 4    // a pick starts a thread that calls the host once the call returned
#define HOSTILE_THREAD_DURING 5   // a pick calls the host from a thread of its own during the call
#define HOSTILE_TICKER 6          // a timer of 1 ms; each tick sends a long text

namespace {

// The route a foreign thread asks for: performed, it would show in the router.
const char* const foreign_route = "RC 12 9 64 ',' 0";

class blame_panel : public tavrin_layout_panel {
public:
    explicit blame_panel(mivo_client_callback* host) : tavrin_layout_panel(host, nullptr) {
#if HOSTILE_FAULT == HOSTILE_TICKER
        send("ET 1 1");
#endif
    }

    ~blame_panel() override { join_helper(); }

    // A helper thread of the last call is done before the next call.
    void* MIVO_THISCALL exchange(void* data, int code) override {
        join_helper();
        return tavrin_layout_panel::exchange(data, code);
    }

private:
    void* on_request(const char*) override {
#if HOSTILE_FAULT == HOSTILE_GARBAGE_ANSWER
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x10));
#else
        return nullptr;
#endif
    }

    // It gives no answer block of its own to release.
    void on_release(void*) override {}

    void on_tick(std::int32_t) override { send("TP 'text=" + std::string(200, 't') + "' '1' 'Mon_TALLY'"); }

    void on_button(const button_event* event) override {
        command_parts* parts = const_cast<command_parts*>(event->parts);
#if HOSTILE_FAULT == HOSTILE_FREED_BUFFER
        std::free(parts->buffer);
#elif HOSTILE_FAULT == HOSTILE_RECORD_POINTER
        parts->buffer = reinterpret_cast<char*>(static_cast<std::uintptr_t>(0x10));
#endif
        if (std::strcmp(parts->name, "index") != 0) return;
        const int source = std::atoi(parts->value);
        if (source <= 0) return;
        send("RC 12 " + std::to_string(source) + " 64 ',' 0");
#if HOSTILE_FAULT == HOSTILE_THREAD_LATER
        // Started now, it calls once this call has returned (the next call
        // into the panel, or its destructor, waits for it).
        if (!helper_.joinable()) {
            returned_ = false;
            helper_ = std::thread([this] {
                while (!returned_.load()) std::this_thread::yield();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                send(foreign_route);
            });
        }
        returned_ = true;
#elif HOSTILE_FAULT == HOSTILE_THREAD_DURING
        std::thread([this] { send(foreign_route); }).join();
#endif
    }

    void join_helper() {
        if (helper_.joinable()) helper_.join();
    }

    std::thread helper_;
    std::atomic<bool> returned_{false};
};

}  // namespace

extern "C" MIVO_MODULE_EXPORT mivo_client_callback* load_mivo_client_script(mivo_client_callback* host, const char*) {
    return new blame_panel(host);
}
