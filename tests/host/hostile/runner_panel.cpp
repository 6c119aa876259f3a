// Hostile modules of the runner group: what the battery's runner must carry
// whole into its console lines, its reports and its JUnit XML. One module
// per fault (HOSTILE_FAULT). No router, no layout: the cases' command
// requests and value notices reach it all the same.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mivo_client_callback.h"
#include "../module_talk.h"

// Each command request writes bytes XML cannot hold to standard output and
// sends an unknown command word with markup characters and a count in its
// text (one kind of breach in many texts); each value notice sends another
// unknown word (a second kind).
#define HOSTILE_MARKUP_BREACHES 1

namespace {

class runner_panel : public mivo_client_callback {
public:
    explicit runner_panel(mivo_client_callback* host) : host_(host) {}
    ~runner_panel() override { send_command(host_, "AS"); }

    void* MIVO_THISCALL exchange(void*, int code) override {
        switch (code) {
        case MIVO_COMMAND_REQUEST: {
            static const char noise[] = "noise \x01\x1b[2J <&]]> \xff\xfe \xef\xbf\xbf end\n";
            std::fwrite(noise, 1, sizeof noise - 1, stdout);
            std::fflush(stdout);
            send_command(host_, "ZZ '<a & b>]]> " + std::to_string(++requests_) + "'");
            break;
        }
        case MIVO_VALUE_NOTICE: send_command(host_, "QQ 1"); break;
        default: break;
        }
        return nullptr;
    }

private:
    mivo_client_callback* host_;
    int requests_ = 0;
};

}  // namespace

extern "C" MIVO_MODULE_EXPORT mivo_client_callback* load_mivo_client_script(mivo_client_callback* host, const char*) {
    return new runner_panel(host);
}
