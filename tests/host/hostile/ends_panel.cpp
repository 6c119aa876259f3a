// A hostile module written straight against the interface: a panel that
// loads panel "1" from Tavrin.mivo_ui and, on a button event, ends the
// process in one way (HOSTILE_FAULT), or floods its output, or hangs in its
// destructor or in the event. The host must report each as the module's failure.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../../support/raw_panel.h"
#include "../crash_now.h"

#include <csignal>
#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#define HOSTILE_EXIT 1             // exit(0) in a button event
#define HOSTILE_UNDERSCORE_EXIT 2  // _exit(0) in a button event
#define HOSTILE_ABORT 3            // abort() in a button event
#define HOSTILE_SIGTERM 4          // raises SIGTERM in a button event
#define HOSTILE_SIGKILL 5          // raises SIGKILL in a button event
#define HOSTILE_FORK 6             // forks once in a button event (the copy's number to HOSTILE_PID_FILE)
#define HOSTILE_FLOOD \
    7  // 20 MB on each of standard output and error per button event, 3 times; aborts in its destructor
#define HOSTILE_DESTRUCTOR_HANG 8  // never returns from its destructor
#define HOSTILE_BUTTON_HANG 9      // never returns from a button event

namespace {

constexpr std::size_t flood_bytes = 20u << 20;
constexpr int flood_events = 3;

#if HOSTILE_FAULT == HOSTILE_FORK
// Forks once a process; the original notes the copy's number, the copy (were
// it ever to run on) notes that it did. Both then go on as if nothing happened.
void fork_once() {
    static bool forked = false;
    if (forked) return;
    forked = true;
    const pid_t copy = fork();
    std::FILE* note = std::fopen(HOSTILE_PID_FILE, "a");
    if (note == nullptr) return;
    if (copy == 0) {
        std::fprintf(note, "the copy ran: %ld\n", static_cast<long>(getpid()));
    } else if (copy > 0) {
        std::fprintf(note, "%ld\n", static_cast<long>(copy));
    }
    std::fclose(note);
}
#endif

#if HOSTILE_FAULT == HOSTILE_FLOOD
// The first events flood both streams through stdio, leaving the last bytes
// in the streams' buffers.
void flood() {
    static int floods = 0;
    if (floods++ >= flood_events) return;
    static char block[65536];
    std::memset(block, 'x', sizeof block);
    block[sizeof block - 1] = '\n';
    for (std::size_t written = 0; written < flood_bytes; written += sizeof block) {
        std::fwrite(block, 1, sizeof block, stdout);
        std::fwrite(block, 1, sizeof block, stderr);
    }
    std::fputs("a part line, unflushed", stdout);
}
#endif

// What the fault does in a button event.
void fault_in_button() {
#if HOSTILE_FAULT == HOSTILE_EXIT
    std::exit(0);
#elif HOSTILE_FAULT == HOSTILE_UNDERSCORE_EXIT
    std::fflush(stdout);
#if defined(_WIN32)
    _exit(0);
#else
    ::_exit(0);
#endif
#elif HOSTILE_FAULT == HOSTILE_ABORT
    std::abort();
#elif HOSTILE_FAULT == HOSTILE_SIGTERM
    std::raise(SIGTERM);
#elif HOSTILE_FAULT == HOSTILE_SIGKILL && !defined(_WIN32)
    std::raise(SIGKILL);
#elif HOSTILE_FAULT == HOSTILE_FORK
    fork_once();
#elif HOSTILE_FAULT == HOSTILE_FLOOD
    flood();
#elif HOSTILE_FAULT == HOSTILE_BUTTON_HANG
    for (volatile int spin = 0; spin >= 0; spin = spin < 1000 ? spin + 1 : 0) {
    }
#endif
}

class ends_panel : public tavrin_layout_panel {
public:
    using tavrin_layout_panel::tavrin_layout_panel;

    ~ends_panel() override {
#if HOSTILE_FAULT == HOSTILE_DESTRUCTOR_HANG
        hang_now();
#elif HOSTILE_FAULT == HOSTILE_FLOOD
        std::abort();
#endif
    }

private:
    void on_button(const button_event*) override { fault_in_button(); }
};

}  // namespace

extern "C" MIVO_MODULE_EXPORT mivo_client_callback* load_mivo_client_script(mivo_client_callback* host,
                                                                            const char* path) {
    return new ends_panel(host, path);
}
