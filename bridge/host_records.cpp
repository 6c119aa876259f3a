#include "host_records.h"

#include <cstddef>
#include <cstring>
#include <new>

// The status record is constructed inside storage_, whose elements are 32-bit words, so it may not
// need a stricter alignment than they give.
static_assert(alignof(router_status_event) <= alignof(std::int32_t), "int32 words keep the status record aligned");

namespace {

// The zeroed bytes before the split command's copy in the host's block: an
// allocator reads a block's size there and refuses it.
constexpr std::size_t block_head = 16;

// Makes `kept` hold `text`, writing only when it differs: a host delivering
// many events mostly sets the same ids again, and a compare is cheaper than
// an assignment.
void keep_text(std::string& kept, std::string_view text) {
    if (std::string_view(kept) != text) kept.assign(text);
}

// Copies `length` bytes of `text` and a NUL to `at`; gives the byte past them.
char* put_text(char* at, const char* text, std::size_t length) {
    std::memcpy(at, text, length);
    at[length] = '\0';
    return at + length + 1;
}

}  // namespace

host_button::host_button(std::string_view panel, std::string_view control, const char* command)
    : parts_(nullptr), event_{} {
    set(panel, control, command);
}

host_button::host_button() : host_button(std::string_view(), std::string_view(), nullptr) {}

void host_button::set(std::string_view panel, std::string_view control, const char* command) {
    keep_text(panel_, panel);
    keep_text(control_, control);
    parts_.buffer = nullptr;  // the copy is block_'s, never the parser's to release
    // The command's copy lies in the host's block, past its head, and is cut there.
    const std::size_t length = command != nullptr ? std::strlen(command) : 0;
    if (length > 0 && block_size_ < block_head + length + 1) {
        block_size_ = block_head + length + 1;
        block_.reset(new char[block_size_]());
    }
    char* const copy = length > 0 ? block_.get() + block_head : nullptr;
    if (copy != nullptr) std::memcpy(copy, command, length + 1);
    parts_.cut(copy, length);
    event_.hostWord0 = 2;
    event_.hostWord1 = 0;
    event_.panel = panel_.c_str();
    event_.control = control_.c_str();
    event_.parts = &parts_;
}

// Runs before the members are destroyed, so the destructor of parts_ releases null and not a
// pointer into the middle of block_.
host_button::~host_button() { parts_.buffer = nullptr; }  // the block is block_'s

host_button::copy::copy(const host_button& button) { take(button); }

void host_button::copy::take(const host_button& button) {
    event_ = button.event_;
    name_ = button.parts_.name;
    value_ = button.parts_.value;
    count_ = button.parts_.count;
    hasValue_ = button.parts_.hasValue;
    buffer_ = button.parts_.buffer;
    panelLength_ = button.panel_.size();
    controlLength_ = button.control_.size();
    nameLength_ = std::strlen(button.parts_.name);
    valueLength_ = std::strlen(button.parts_.value);
    const std::size_t bytes = panelLength_ + controlLength_ + nameLength_ + valueLength_ + 4;
    if (texts_.size() < bytes) texts_.resize(bytes);
    char* at = put_text(texts_.data(), button.panel_.data(), panelLength_);
    at = put_text(at, button.control_.data(), controlLength_);
    at = put_text(at, button.parts_.name, nameLength_);
    put_text(at, button.parts_.value, valueLength_);
    std::memcpy(subs_, button.parts_.subs, sizeof subs_);
}

bool host_button::same_as(const copy& before) const {
    // The record's alignment bytes are never set, so the split command is
    // compared field by field; the event record has none.
    const bool same_pointers =
        std::memcmp(&before.event_, &event_, sizeof event_) == 0 && before.name_ == parts_.name &&
        before.value_ == parts_.value && before.count_ == parts_.count && before.hasValue_ == parts_.hasValue &&
        before.buffer_ == parts_.buffer && std::memcmp(before.subs_, parts_.subs, sizeof before.subs_) == 0;
    if (!same_pointers || before.texts_.empty() || panel_.size() != before.panelLength_ ||
        control_.size() != before.controlLength_)
        return false;
    // The name and value are compared with their NULs: a text cut or
    // lengthened in place differs there. Their bytes lie in the host's block,
    // as long as when they were taken.
    const char* kept = before.texts_.data();
    const bool same_panel = std::memcmp(panel_.data(), kept, before.panelLength_) == 0;
    kept += before.panelLength_ + 1;
    const bool same_control = std::memcmp(control_.data(), kept, before.controlLength_) == 0;
    kept += before.controlLength_ + 1;
    const bool same_name = std::memcmp(parts_.name, kept, before.nameLength_ + 1) == 0;
    kept += before.nameLength_ + 1;
    return same_panel && same_control && same_name && std::memcmp(parts_.value, kept, before.valueLength_ + 1) == 0;
}

host_router_status::host_router_status(std::int32_t device, std::int32_t index, std::string_view text) {
    set(device, index, text);
}

void host_router_status::set(std::int32_t device, std::int32_t index, std::string_view text) {
    const std::size_t bytes = offsetof(router_status_event, text) + text.size() + 1;
    // Every byte is written below, so the words are not cleared first: the
    // record's words, the text's, and the zeroed last word holding the NUL
    // and whatever pads it to a whole word.
    storage_.resize((bytes + sizeof(std::int32_t) - 1) / sizeof(std::int32_t));
    storage_.back() = 0;
    auto* event = new (storage_.data()) router_status_event{};
    event->device = device;
    event->index = index;
    char* textBytes = reinterpret_cast<char*>(storage_.data()) + offsetof(router_status_event, text);
    if (!text.empty()) std::memcpy(textBytes, text.data(), text.size());
    textBytes[text.size()] = '\0';
}

// The answer is copied before its block goes back to the panel that made it. No value means the
// panel answered null, which stays distinct from an empty text.
std::optional<std::string> host_request(mivo_client_callback& panel, const char* text) {
    void* answer = panel.exchange(const_cast<char*>(text), MIVO_COMMAND_REQUEST);
    if (answer == nullptr) return std::nullopt;
    std::string copy(static_cast<const char*>(answer));
    panel.exchange(answer, MIVO_RELEASE_ANSWER);
    return copy;
}
