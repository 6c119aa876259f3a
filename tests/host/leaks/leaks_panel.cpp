// The leak probe: a panel with three requests it answers, of which one
// leaks, and a value notice that leaks; built again with a fourth request
// that never returns (LEAKS_HANG), for a hang met inside the leak case.
//
// The requests are looked up in a table, so that their names stay in the
// module's read-only data for the battery's dictionary. Each answer is a
// block of the C library the panel frees when the host hands it back; the
// request "status" also keeps a block of 40 bytes nowhere, and each value
// notice one of 24. The destructor sends the close notice.
#include <cstdlib>
#include <cstring>

#include "../../support/raw_panel.h"
#include "../crash_now.h"

namespace {

enum request_name { status_request, level_request, source_request, freeze_request, no_request };

const char* const request_names[] = {"status", "level", "source", "freeze"};
const char* const answers[] = {"on air", "3", "camera 2"};

// Where the leaked blocks go: overwritten each time, so never released.
void* volatile lost = nullptr;

request_name name_of(const char* text) {
    if (text == nullptr) return no_request;
    for (int i = status_request; i < no_request; ++i) {
        if (std::strcmp(text, request_names[i]) == 0) return static_cast<request_name>(i);
    }
    return no_request;
}

class leaks_panel : public raw_panel {
public:
    explicit leaks_panel(mivo_client_callback* host) : raw_panel(host) {}
    ~leaks_panel() override { send("AS"); }

private:
    void* on_request(const char* text) override { return answer(name_of(text)); }
    void on_value(std::int32_t) override { lost = std::malloc(24); }

    static void* answer(request_name name) {
#if defined(LEAKS_HANG)
        if (name == freeze_request) hang_now();
#endif
        if (name >= freeze_request) return nullptr;
        if (name == status_request) lost = std::malloc(40);
        const std::size_t size = std::strlen(answers[name]) + 1;
        void* block = std::malloc(size);
        if (block != nullptr) std::memcpy(block, answers[name], size);
        return block;
    }
};

}  // namespace

extern "C" MIVO_MODULE_EXPORT mivo_client_callback* load_mivo_client_script(mivo_client_callback* host, const char*) {
    return new leaks_panel(host);
}
