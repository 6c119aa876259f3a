// The floor: the panel's behaviour written the fastest way by hand. Byte
// compares, integers formatted by hand and texts copied into a buffer on the
// stack, one call to the host per command, and no object of any library.
// It keeps only the host and the device number; the directory is used at
// construction and not kept, since nothing reads it later.
#include <cstdlib>
#include <cstring>
#include <new>

#include "reference_panel.h"

namespace {

using namespace reference;

// Appends `value` in plain decimal.
char* put_integer(char* out, std::int32_t value) {
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0u - magnitude;
    }
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0u);
    while (count > 0) *out++ = digits[--count];
    return out;
}

template <std::size_t N>
char* put_literal(char* out, const char (&text)[N]) {
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

// Appends a value of a quoted field: each ' becomes `, as the module does.
char* put_field(char* out, const char* text, std::size_t length) {
    std::memcpy(out, text, length);
    char* const end = out + length;
    for (char* quote = static_cast<char*>(std::memchr(out, '\'', length)); quote != nullptr;
         quote = static_cast<char*>(std::memchr(quote + 1, '\'', static_cast<std::size_t>(end - quote - 1))))
        *quote = '`';
    return end;
}

// A text buffer on the stack, or on the heap when the text is longer.
class text_buffer {
public:
    explicit text_buffer(std::size_t needed)
        : text_(needed <= sizeof stack_ ? stack_ : static_cast<char*>(std::malloc(needed))) {}
    ~text_buffer() {
        if (text_ != stack_) std::free(text_);
    }
    text_buffer(const text_buffer&) = delete;
    text_buffer& operator=(const text_buffer&) = delete;
    char* get() const { return text_; }

private:
    char stack_[128];
    char* text_;
};

class floor_panel final : public mivo_client_callback {
public:
    floor_panel(mivo_client_callback* host, const char* path) : host_(host) { start(path); }
    ~floor_panel() override {
        char text[16];
        char* out = put_integer(put_literal(text, "RU "), device_);
        *out = '\0';
        send(text);
        send("AS");
    }

    void* MIVO_THISCALL exchange(void* data, int code) override {
        switch (code) {
        case MIVO_ROUTER_STATUS: tally(static_cast<const router_status_event*>(data)); return nullptr;
        case MIVO_BUTTON_EVENT: pick(static_cast<const button_event*>(data)); return nullptr;
        case MIVO_TIMER_TICK: tick(pointer_integer(data)); return nullptr;
        case MIVO_RELEASE_ANSWER: std::free(data); return nullptr;
        default: return nullptr;  // every command request has the empty answer
        }
    }

private:
    void* ask(const char* text) {
        return host_ != nullptr ? host_->exchange(const_cast<char*>(text), MIVO_COMMAND) : nullptr;
    }
    void send(const char* text) { ask(text); }

    void start(const char* path) {
        void* reply = ask("SD 'Ostrel HD-SDI Router'");
        if (reply != nullptr) {
            device_ = text_integer(static_cast<const char*>(reply));
            host_->exchange(reply, MIVO_HAND_BACK);
        }
        send_layout(path);
        send_range("RR ");
        send_range("RP ");
    }

    // Nothing is sent when a long path's buffer cannot be had.
    void send_layout(const char* path) {
        const std::size_t pathLength = path != nullptr ? std::strlen(path) : 0;
        text_buffer layout(pathLength + 32);
        if (layout.get() == nullptr) return;
        char* out = put_literal(layout.get(), "PS '1' '");
        if (pathLength != 0) {
            out = put_field(out, path, pathLength);
            *out++ = '/';
        }
        out = put_literal(out, "Tavrin.mivo_ui'");
        *out = '\0';
        send(layout.get());
    }

    void send_range(const char (&word)[4]) {
        char text[48];
        char* out = put_integer(put_literal(text, word), device_);
        out = put_literal(out, " 64 64");
        *out = '\0';
        send(text);
    }

    void pick(const button_event* event) {
        if (std::strcmp(event->panel, "1") != 0 || std::strcmp(event->control, "Sources") != 0 ||
            std::strcmp(event->parts->name, "index") != 0)
            return;
        const std::int32_t source = text_integer(event->parts->value);
        if (source <= 0) return;
        char text[48];
        char* out = put_integer(put_literal(text, "RC "), device_);
        *out++ = ' ';
        out = put_integer(out, source);
        out = put_literal(out, " 64 ',' 0");
        *out = '\0';
        send(text);
        send("ET 1 200");
    }

    void tally(const router_status_event* status) {
        if (status->device != device_ || status->index != monitorDestination) return;
        const char* text = status_text(status);
        const std::size_t length = std::strlen(text);
        text_buffer command(length + 32);
        if (command.get() == nullptr) return;
        char* out = put_field(put_literal(command.get(), "TP 'text="), text, length);
        out = put_literal(out, "' '1' 'Mon_TALLY'");
        *out = '\0';
        send(command.get());
    }

    void tick(std::int32_t id) {
        char text[16];
        char* out = put_integer(put_literal(text, "ET "), id);
        *out = '\0';
        send(text);
        if (id == deselectTimer) send("TP 'select=-1' '1' 'Sources'");
    }

    mivo_client_callback* host_;
    std::int32_t device_ = 0;
};

}  // namespace

extern "C" mivo_client_callback* load_mivo_client_script(mivo_client_callback* host, const char* path) {
    return new (std::nothrow) floor_panel(host, path);
}
