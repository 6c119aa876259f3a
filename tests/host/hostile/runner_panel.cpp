// Hostile modules of the runner group: what the battery's runner must carry
// whole into its console lines, its reports and its JUnit XML. One module
// per fault (HOSTILE_FAULT). No router, no layout: the cases' command
// requests and value notices reach it all the same.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../../support/raw_panel.h"

// Each command request writes bytes XML cannot hold to standard output and
// sends an unknown command word with markup characters and a count in its
// text (one kind of breach in many texts); each value notice sends another
// unknown word (a second kind).
#define HOSTILE_MARKUP_BREACHES 1

namespace {

class runner_panel : public raw_panel {
public:
    explicit runner_panel(mivo_client_callback* host) : raw_panel(host) {}
    ~runner_panel() override { send("AS"); }

private:
    void* on_request(const char*) override {
        static const char noise[] = "noise \x01\x1b[2J <&]]> \xff\xfe \xef\xbf\xbf end\n";
        std::fwrite(noise, 1, sizeof noise - 1, stdout);
        std::fflush(stdout);
        send("ZZ '<a & b>]]> " + std::to_string(++requests_) + "'");
        return nullptr;
    }

    void on_value(std::int32_t) override { send("QQ 1"); }

    int requests_ = 0;
};

}  // namespace

extern "C" MIVO_MODULE_EXPORT mivo_client_callback* load_mivo_client_script(mivo_client_callback* host, const char*) {
    return new runner_panel(host);
}
