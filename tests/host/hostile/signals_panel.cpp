// Hostile modules of the signals group, written straight against the
// interface: a panel that loads panel "1" from Tavrin.mivo_ui and, on its
// first button event, does one thing (HOSTILE_FAULT) that ends the process
// by a signal, or starts a thread of its own that does it later. Each does
// its fault once. The host must tell each as the module's end, exit code 2.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "../../support/raw_panel.h"
#include "../crash_now.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

#define HOSTILE_STACK_OVERFLOW 1  // recurses without end in the event
#define HOSTILE_THREAD_CRASH 2    // starts a thread that crashes 300 ms after the event returned
#define HOSTILE_RAISE 3           // raises HOSTILE_SIGNAL in the event
#define HOSTILE_ALARM 4           // calls alarm(1) in the event
#define HOSTILE_DEFAULT_SEGV 5    // resets SIGSEGV to its default, then crashes, in the event
#define HOSTILE_KILL_TERM 6       // sends SIGTERM to its own process in the event
#define HOSTILE_THREAD_TERM 7     // starts a thread that raises SIGTERM 300 ms after the event returned
#define HOSTILE_THREAD_EXIT 8     // starts a thread that calls exit(3) 300 ms after the event returned

namespace {

// How long a thread of the module waits before its fault, and how long the
// destructor waits for a fault still to come (so that a host that ends
// sooner, play's or check's, still sees it: then during the destructor).
constexpr auto thread_delay = std::chrono::milliseconds(300);
constexpr auto destructor_wait = std::chrono::milliseconds(2000);

#if HOSTILE_FAULT == HOSTILE_STACK_OVERFLOW
volatile int depth_limit = 1 << 30;  // never reached: the stack ends first

// Each frame holds a block the compiler cannot drop, so that the stack ends soon.
int recurse(int depth) {
    volatile char block[4096];
    block[0] = static_cast<char>(depth);
    if (depth >= depth_limit) return block[0];
    return recurse(depth + 1) + block[0];
}
#endif

#define HOSTILE_IN_THREAD \
    (HOSTILE_FAULT == HOSTILE_THREAD_CRASH || HOSTILE_FAULT == HOSTILE_THREAD_TERM || \
     HOSTILE_FAULT == HOSTILE_THREAD_EXIT)

#if HOSTILE_IN_THREAD
// What the thread of the module does once its delay has passed.
void thread_fault() {
#if HOSTILE_FAULT == HOSTILE_THREAD_CRASH
    crash_now();
#elif HOSTILE_FAULT == HOSTILE_THREAD_TERM
    std::raise(SIGTERM);
#else
    std::exit(3);
#endif
}
#endif

class signals_panel : public tavrin_layout_panel {
public:
    using tavrin_layout_panel::tavrin_layout_panel;

    ~signals_panel() override {
        if (done_ && waits_for_fault()) std::this_thread::sleep_for(destructor_wait);
        if (helper_.joinable()) helper_.detach();
    }

private:
    void on_button(const button_event*) override {
        if (done_) return;
        done_ = true;
        on_first_button();
    }

    static bool waits_for_fault() { return HOSTILE_IN_THREAD || HOSTILE_FAULT == HOSTILE_ALARM; }

    void on_first_button() {
#if HOSTILE_FAULT == HOSTILE_STACK_OVERFLOW
        recurse(0);
#elif HOSTILE_IN_THREAD
        helper_ = std::thread([] {
            std::this_thread::sleep_for(thread_delay);
            thread_fault();
        });
#elif HOSTILE_FAULT == HOSTILE_RAISE
        std::raise(HOSTILE_SIGNAL);
#elif HOSTILE_FAULT == HOSTILE_ALARM && !defined(_WIN32)
        alarm(1);
#elif HOSTILE_FAULT == HOSTILE_DEFAULT_SEGV
        std::signal(SIGSEGV, SIG_DFL);
        crash_now();
#elif HOSTILE_FAULT == HOSTILE_KILL_TERM && !defined(_WIN32)
        kill(getpid(), SIGTERM);
#endif
    }

    bool done_ = false;
    std::thread helper_;
};

}  // namespace

extern "C" MIVO_MODULE_EXPORT mivo_client_callback* load_mivo_client_script(mivo_client_callback* host,
                                                                            const char* path) {
    return new signals_panel(host, path);
}
