// A module written straight against the interface that changes the
// process's working directory in a button event (to CHDIR_TO), then crashes
// there when CHDIR_CRASH is 1. The files the host writes later (reports,
// recordings, reproducers) must still land where the user named them.
#include <string>

#include "../../support/raw_panel.h"
#include "../crash_now.h"

#if defined(_WIN32)
#include <direct.h>
#else
#include <unistd.h>
#endif

namespace {

void change_directory() {
#if defined(_WIN32)
    _chdir(CHDIR_TO);
#else
    if (chdir(CHDIR_TO) != 0) crash_now();  // a folder the test made: never fails quietly
#endif
}

class chdir_panel : public tavrin_layout_panel {
public:
    using tavrin_layout_panel::tavrin_layout_panel;

private:
    void on_button(const button_event*) override {
        change_directory();
        if (CHDIR_CRASH) crash_now();
    }
};

}  // namespace

extern "C" MIVO_MODULE_EXPORT mivo_client_callback* load_mivo_client_script(mivo_client_callback* host,
                                                                            const char* path) {
    return new chdir_panel(host, path);
}
