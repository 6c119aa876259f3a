// Loads the out-of-tree panel named on the command line from this program's
// folder and checks that it talks: its start-up command, an answer it hands
// over and takes back, and the close notice last.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "process/loader.h"

using mivo_host_emu::module_file;
using mivo_host_emu::program_folder;

namespace {

class listening_host : public mivo_client_callback {
public:
    void* MIVO_THISCALL exchange(void* data, int code) override {
        if (code == MIVO_COMMAND) texts.emplace_back(static_cast<const char*>(data));
        return nullptr;
    }
    std::vector<std::string> texts;  // every command text, copied
};

int fail(const std::string& why) {
    std::fprintf(stderr, "load_tiny_panel: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return fail("usage: load_tiny_panel MODULE-FILE-NAME");
    module_file module(program_folder() + argv[1]);
    if (module.load() == nullptr) return fail(module.error());
    listening_host host;
    mivo_client_callback* panel = module.load()(&host, "");
    if (panel == nullptr) return fail("the export gave no panel");
    char request[] = "anything";
    void* answer = panel->exchange(request, MIVO_COMMAND_REQUEST);
    if (answer == nullptr || std::strcmp(static_cast<const char*>(answer), "tiny") != 0) return fail("wrong answer");
    panel->exchange(answer, MIVO_RELEASE_ANSWER);
    mivo_destroy(panel);
    const std::vector<std::string> expected = {"ET 9 100", "AS"};
    if (host.texts != expected) return fail("unexpected commands");
    std::puts("tiny panel built against the installed SDK loads and talks");
    return 0;
}
