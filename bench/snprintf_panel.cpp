// A peer: the panel's behaviour as a developer writes it in plain C style,
// every command text formatted with snprintf into a buffer on the stack
// (a heap buffer when the text is longer).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "reference_panel.h"

namespace {

using namespace reference;

// A command text formatted with snprintf: on the stack when it fits.
class formatted_text {
public:
    // Formats on the stack first. snprintf returns the full length without the terminator even
    // when it cuts the text, so 127 characters fit the 128 bytes, while 128 characters go to a
    // heap block of 129 bytes and are formatted a second time. When that block cannot be had,
    // get() returns null, which send() skips.
    template <class... Values>
    explicit formatted_text(const char* format, Values... values) : text_(stack_) {
        const int needed = std::snprintf(stack_, sizeof stack_, format, values...);
        if (needed < 0) {
            stack_[0] = '\0';
        } else if (static_cast<std::size_t>(needed) >= sizeof stack_) {
            text_ = static_cast<char*>(std::malloc(static_cast<std::size_t>(needed) + 1));
            if (text_ != nullptr) std::snprintf(text_, static_cast<std::size_t>(needed) + 1, format, values...);
        }
    }
    // The heap block is released only when one was taken; after a failed malloc text_ is null and
    // free does nothing.
    ~formatted_text() {
        if (text_ != stack_) std::free(text_);
    }
    // Not copyable, because text_ may point into this object's own stack_ and a copy would point
    // into the original's.
    formatted_text(const formatted_text&) = delete;
    formatted_text& operator=(const formatted_text&) = delete;
    const char* get() const { return text_; }

private:
    char stack_[128];
    char* text_;
};

// A value of a quoted field: the text itself when it holds no ', otherwise a
// copy with each ' turned into `, as the module does.
class field_value {
public:
    // Without a ' the caller's pointer is kept as it is, so the caller's text must outlive this
    // object. With one, "it's" is duplicated and becomes "it`s"; the replacement is byte for byte,
    // so the length stays the same.
    explicit field_value(const char* text) : text_(text), copy_(nullptr) {
        if (std::strchr(text, '\'') == nullptr) return;
        copy_ = strdup(text);
        if (copy_ == nullptr) return;
        for (char* at = copy_; *at != '\0'; ++at)
            if (*at == '\'') *at = '`';
        text_ = copy_;
    }
    ~field_value() { std::free(copy_); }
    field_value(const field_value&) = delete;
    field_value& operator=(const field_value&) = delete;
    const char* get() const { return text_; }

private:
    const char* text_;
    char* copy_;
};

class snprintf_panel final : public mivo_client_callback {
public:
    // The lookup has to come first, since its reply gives the device number that RR, RP and every
    // later command carry. Each formatted_text is a temporary that lives to the end of its
    // statement, so its buffer is still there while the host reads it.
    snprintf_panel(mivo_client_callback* host, const char* path) : host_(host) {
        const field_value instance(routerInstance);
        void* reply = ask(formatted_text("SD '%s'", instance.get()).get());
        if (reply != nullptr) {
            // The number is read before the reply is handed back, as the block belongs to the host
            // again afterwards. Without a reply device_ stays 0.
            device_ = text_integer(static_cast<const char*>(reply));
            host_->exchange(reply, MIVO_HAND_BACK);
        }
        const field_value base(path != nullptr ? path : "");
        // The slash is written only after a non-empty directory: "ui" gives 'ui/Tavrin.mivo_ui',
        // while a null or empty path gives 'Tavrin.mivo_ui'.
        if (base.get()[0] != '\0') send(formatted_text("PS '%s' '%s/%s'", panelId, base.get(), layoutFile).get());
        else send(formatted_text("PS '%s' '%s'", panelId, layoutFile).get());
        send(formatted_text("RR %d %d %d", device_, monitorDestination, monitorDestination).get());
        send(formatted_text("RP %d %d %d", device_, monitorDestination, monitorDestination).get());
    }
    ~snprintf_panel() override {
        send(formatted_text("RU %d", device_).get());
        send("AS");
    }

    // data means something different for each code: a record, a text, an integer carried in the
    // pointer's value, or an answer block to free. free matches the strdup that list_answer uses.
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
    void* ask(const char* text) {
        return host_ != nullptr ? host_->exchange(const_cast<char*>(text), MIVO_COMMAND) : nullptr;
    }
    void send(const char* text) {
        if (text != nullptr) ask(text);
    }

    // Answers only to the index command of Sources on panel 1. With device 12 and the value "3" it
    // sends "RC 12 3 64 ',' 0" and then "ET 1 200". A value that does not start with a number
    // reads as 0 and is dropped, as are negative ones.
    void pick(const button_event* event) {
        if (std::strcmp(event->panel, panelId) != 0 || std::strcmp(event->control, sourceControl) != 0 ||
            std::strcmp(event->parts->name, pickCommand) != 0)
            return;
        const std::int32_t source = text_integer(event->parts->value);
        if (source <= 0) return;
        send(formatted_text("RC %d %d %d ',%s' %d", device_, source, monitorDestination, "", 0).get());
        send(formatted_text("ET %d %d", deselectTimer, deselectInterval).get());
    }

    // Both the device and the index must match before the text is read. For "SRC 3" the command is
    // "TP 'text=SRC 3' '1' 'Mon_TALLY'". The text has no fixed limit, so this command may need the
    // heap buffer.
    void tally(const router_status_event* status) {
        if (status->device != device_ || status->index != monitorDestination) return;
        const field_value text(status_text(status));
        send(formatted_text("TP '%s=%s' '%s' '%s'", tallyCommand, text.get(), panelId, tallyControl).get());
    }

    // Sends ET with the id alone for whatever timer ticked; only timer 1, the one pick() names,
    // also clears the selection in Sources.
    void tick(std::int32_t id) {
        send(formatted_text("ET %d", id).get());
        if (id != deselectTimer) return;
        send(formatted_text("TP '%s' '%s' '%s'", clearSelection, panelId, sourceControl).get());
    }

    // The answer block: the comma-separated items joined by line ends, or
    // null when that is empty (as every list of this panel is).
    static void* list_answer(const char* items) {
        if (items[0] == '\0') return nullptr;
        char* block = strdup(items);
        if (block == nullptr) return nullptr;
        for (char* at = block; *at != '\0'; ++at)
            if (*at == ',') *at = '\n';
        return block;
    }

    // The name ends at the first '.' or '=', and the value starts after the first '='. Comparing
    // the length as well as the characters keeps longer names out: "return=all" has a name of 6
    // and matches, "returned=all" has 8 and does not. A text without '=' has an empty value.
    void* answer(const char* text) {
        if (text == nullptr) return nullptr;
        const std::size_t nameLength = std::strcspn(text, ".=");
        const char* equals = std::strchr(text, '=');
        const char* value = equals != nullptr ? equals + 1 : "";
        if (nameLength == 6 && std::strncmp(text, "return", 6) == 0)
            return std::strcmp(value, "all") == 0 ? list_answer("") : nullptr;
        if ((nameLength == 7 && std::strncmp(text, "_events", 7) == 0) ||
            (nameLength == 9 && std::strncmp(text, "_commands", 9) == 0))
            return list_answer("");
        return nullptr;
    }

    // Used but not deleted here, so it must outlive the panel, whose destructor still sends to it.
    // It may be null, in which case ask() returns null and nothing is sent.
    mivo_client_callback* host_;
    std::int32_t device_ = 0;
};

}  // namespace

// The constructor already talks to the host, so SD, PS, RR and RP arrive before this returns. Null
// means the panel could not be allocated, and then no command was sent.
extern "C" mivo_client_callback* load_mivo_client_script(mivo_client_callback* host, const char* path) {
    return new (std::nothrow) snprintf_panel(host, path);
}
