// A module written straight against the interface that changes the
// process's working directory in a button event (to CHDIR_TO), then crashes
// there when CHDIR_CRASH is 1. The files the host writes later (reports,
// recordings, reproducers) must still land where the user named them.
#include <string>

#include "../crash_now.h"
#include "../module_talk.h"
#include "mivo_client_callback.h"
#include "mivo_events.h"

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

class chdir_panel : public mivo_client_callback {
public:
    chdir_panel(mivo_client_callback* host, const char* path) : host_(host) {
        const std::string folder = text_of(path);
        send_command(host_, "PS '1' '" + (folder.empty() ? std::string() : folder + "/") + "Tavrin.mivo_ui'");
    }
    ~chdir_panel() override { send_command(host_, "AS"); }

    void* MIVO_THISCALL exchange(void*, int code) override {
        if (code == MIVO_BUTTON_EVENT) {
            change_directory();
            if (CHDIR_CRASH) crash_now();
        }
        return nullptr;
    }

private:
    mivo_client_callback* host_;
};

}  // namespace

extern "C" MIVO_MODULE_EXPORT mivo_client_callback* load_mivo_client_script(mivo_client_callback* host,
                                                                            const char* path) {
    return new chdir_panel(host, path);
}
