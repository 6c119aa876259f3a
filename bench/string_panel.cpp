// A peer: the panel's behaviour as a developer writes it with std::string and
// std::to_string, texts built by concatenation, one string per piece.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "reference_panel.h"

namespace {

using namespace reference;

// A value of a quoted field: each ' becomes `, as the module does.
std::string quoted(std::string value) {
    // Works on its own by-value copy, so the caller's string is left alone.
    std::replace(value.begin(), value.end(), '\'', '`');
    return value;
}

// An empty text gives no pieces at all, not one empty piece. Otherwise empty pieces are kept:
// "a,,b" gives "a", "" and "b", and "a," ends with an empty piece.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type cut = text.find(separator, start);
        // At the last piece cut is npos, so cut - start is at least the length that is left and
        // substr stops at the end of the text.
        pieces.push_back(text.substr(start, cut - start));
        if (cut == std::string::npos) return pieces;
        start = cut + 1;
    }
}

// The separator goes before every piece but the first, so none trails and no pieces give an empty
// string.
std::string join(const std::vector<std::string>& pieces, char separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i != 0) out += separator;
        out += pieces[i];
    }
    return out;
}

// "a,b" becomes two lines with no line end after the second; an empty list stays empty, which
// answer() turns into null.
std::string list_answer(const std::string& items) { return join(split(items, ','), '\n'); }

class string_panel final : public mivo_client_callback {
public:
    // lookup() runs before any text that contains device_ is built. A null path is stored as an
    // empty string, since std::string cannot be made from null.
    string_panel(mivo_client_callback* host, const char* path) : host_(host), basePath_(path != nullptr ? path : "") {
        lookup();
        const std::string layout = basePath_.empty() ? std::string(layoutFile) : basePath_ + "/" + layoutFile;
        send("PS '" + quoted(panelId) + "' '" + quoted(layout) + "'");
        send("RR " + std::to_string(device_) + " " + std::to_string(monitorDestination) + " " +
             std::to_string(monitorDestination));
        send("RP " + std::to_string(device_) + " " + std::to_string(monitorDestination) + " " +
             std::to_string(monitorDestination));
    }
    ~string_panel() override {
        send("RU " + std::to_string(device_));
        send("AS");
    }

    void* MIVO_THISCALL exchange(void* data, int code) override {
        switch (code) {
        case MIVO_ROUTER_STATUS: tally(static_cast<const router_status_event*>(data)); return nullptr;
        case MIVO_BUTTON_EVENT: pick(static_cast<const button_event*>(data)); return nullptr;
        case MIVO_COMMAND_REQUEST: return answer(static_cast<const char*>(data));
        case MIVO_TIMER_TICK: tick(pointer_integer(data)); return nullptr;
        case MIVO_RELEASE_ANSWER: std::free(data); return nullptr;
        default: return nullptr;
        }
    }

private:
    // The string is bound by reference and outlives the call, so c_str() stays valid while the
    // host reads it. The reply, when there is one, must go back through MIVO_HAND_BACK, as
    // lookup() does.
    void* ask(const std::string& text) {
        return host_ != nullptr ? host_->exchange(const_cast<char*>(text.c_str()), MIVO_COMMAND) : nullptr;
    }
    void send(const std::string& text) { ask(text); }

    // The reply is copied into a string first, so it can be handed back before it is parsed. From
    // "12 64" the part before the space, "12", is read; without a space find gives npos and the
    // whole text is used.
    void lookup() {
        void* reply = ask("SD '" + quoted(routerInstance) + "'");
        if (reply == nullptr) return;
        const std::string text(static_cast<const char*>(reply));
        host_->exchange(reply, MIVO_HAND_BACK);
        device_ = text_integer(text.substr(0, text.find(' ')).c_str());
    }

    // All four texts are copied before the first comparison, so each of them must be non-null even
    // for events that are then ignored.
    void pick(const button_event* event) {
        const std::string panel(event->panel);
        const std::string control(event->control);
        const std::string command(event->parts->name);
        const std::string value(event->parts->value);
        if (panel != std::to_string(1) || control != sourceControl || command != pickCommand) return;
        const std::int32_t source = text_integer(value.c_str());
        if (source <= 0) return;
        // The quoted empty string leaves just the comma between the quotes: device 12 and source 3
        // give "RC 12 3 64 ',' 0".
        send("RC " + std::to_string(device_) + " " + std::to_string(source) + " " + std::to_string(monitorDestination) +
             " '," + quoted("") + "' " + std::to_string(0));
        send("ET " + std::to_string(deselectTimer) + " " + std::to_string(deselectInterval));
    }

    // Records of another device or index are dropped before their text is copied. Each piece is
    // quoted by itself, so the quotes that delimit the fields are not replaced.
    void tally(const router_status_event* status) {
        if (status->device != device_ || status->index != monitorDestination) return;
        const std::string text(status_text(status));
        send("TP '" + quoted(tallyCommand) + "=" + quoted(text) + "' '" + quoted(panelId) + "' '" +
             quoted(tallyControl) + "'");
    }

    void tick(std::int32_t id) {
        send("ET " + std::to_string(id));
        if (id != deselectTimer) return;
        send("TP '" + quoted(clearSelection) + "' '" + quoted(panelId) + "' '" + quoted(sourceControl) + "'");
    }

    // A null request is treated as an empty one, which matches no name. For "_events.x=1" the name
    // is "_events"; for a text with neither '.' nor '=' it is the whole text.
    void* answer(const char* text) {
        const std::string request(text != nullptr ? text : "");
        const std::string name = request.substr(0, request.find_first_of(".="));
        const std::string::size_type equals = request.find('=');
        const std::string value = equals == std::string::npos ? std::string() : request.substr(equals + 1);
        std::string reply;
        if (name == "return") {
            if (value == "all") reply = list_answer("");
        } else if (name == "_events" || name == "_commands") {
            reply = list_answer("");
        }
        // An empty answer is reported as null, not as an empty block, so there is nothing to
        // release.
        if (reply.empty()) return nullptr;
        // The block comes from malloc because MIVO_RELEASE_ANSWER gives it to free; the extra byte
        // holds the terminator.
        char* block = static_cast<char*>(std::malloc(reply.size() + 1));
        if (block != nullptr) std::memcpy(block, reply.c_str(), reply.size() + 1);
        return block;
    }

    mivo_client_callback* host_;
    std::string basePath_;
    std::int32_t device_ = 0;
};

}  // namespace

// Exceptions must not cross this C interface. If the constructor throws, new gives the memory back
// and the panel's destructor does not run, so RU and AS are not sent.
extern "C" mivo_client_callback* load_mivo_client_script(mivo_client_callback* host, const char* path) {
    try {
        return new string_panel(host, path);
    } catch (...) {
        return nullptr;
    }
}
