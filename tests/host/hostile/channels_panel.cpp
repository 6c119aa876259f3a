// A hostile module written straight against the interface: a panel that
// loads panel "1" from Tavrin.mivo_ui and, in its first button event, takes
// the process's standard descriptors from the host (HOSTILE_FAULT), or
// sends a large text in every button event. The host's own channels must
// outlive the first, and its memory must not grow with the second.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../../support/raw_panel.h"

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#define HOSTILE_CLOSE_OUTPUT 1  // closes standard output
#define HOSTILE_FULL_OUTPUTS 2  // puts /dev/full on standard output and error (NUL on Windows)
#define HOSTILE_CLOSE_ALL 3     // closes every descriptor the process has (native only)
#define HOSTILE_BIG_TEXTS 4     // sends a 16 MB label text in every button event

namespace {

constexpr std::size_t big_text_bytes = 16u << 20;

// What the fault does to the descriptors, once.
[[maybe_unused]] void take_descriptors() {
    static bool done = false;
    if (done) return;
    done = true;
#if HOSTILE_FAULT == HOSTILE_CLOSE_OUTPUT
    std::fflush(stdout);
#if defined(_WIN32)
    _close(1);
#else
    close(1);
#endif
#elif HOSTILE_FAULT == HOSTILE_FULL_OUTPUTS
    std::fflush(stdout);
    std::fflush(stderr);
#if defined(_WIN32)
    const int full = _open("NUL", _O_WRONLY);
    _dup2(full, 1);
    _dup2(full, 2);
#else
    const int full = open("/dev/full", O_WRONLY);
    dup2(full, 1);
    dup2(full, 2);
    close(full);
#endif
#elif HOSTILE_FAULT == HOSTILE_CLOSE_ALL && !defined(_WIN32)
    std::fflush(stdout);
    std::fflush(stderr);
    const long most = sysconf(_SC_OPEN_MAX);
    for (long each = 0; each < most; ++each) close(static_cast<int>(each));
#endif
}

class channels_panel : public tavrin_layout_panel {
public:
    using tavrin_layout_panel::tavrin_layout_panel;

private:
    void on_button(const button_event*) override {
#if HOSTILE_FAULT == HOSTILE_BIG_TEXTS
        std::string text = "TP 'text=";
        text.append(big_text_bytes, 'x');
        send(text + "' '1' 'Mon_TALLY'");
#else
        take_descriptors();
#endif
    }
};

}  // namespace

extern "C" MIVO_MODULE_EXPORT mivo_client_callback* load_mivo_client_script(mivo_client_callback* host,
                                                                            const char* path) {
    return new channels_panel(host, path);
}
