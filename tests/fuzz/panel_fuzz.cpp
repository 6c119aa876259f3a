// Fuzzes the Tavrin panel as a whole, linked in, through its export and its
// `exchange`. The input picks the host's answers and the layout directory,
// then a run of events within the host contract: button events and router
// status records built as a host builds them, timer ticks, command requests
// (all of whose answers are empty), notices, unknown codes, and allocations of
// the module or of the string library made to fail.
//
// The test host (tests/support/test_host.h) checks every message of the
// panel, each breach an abort.
// Here each event is also compared with what the panel is meant to send;
// once an allocation has been made to fail, an event may instead be dropped
// part-way, so what was sent need only be the start of what was meant. The
// host's texts must come out unchanged, every result must be the defined one,
// and when the panel is gone every block of the module and the library is back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command_parts.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "host_records.h"
#include "invariants.h"
#include "mivo_allocator.h"
#include "mivo_events.h"
#include "test_allocators.h"
#include "test_host.h"

namespace {

typedef std::vector<std::string> texts;

const int maxEvents = 48;
const char layoutFile[] = "Tavrin.mivo_ui";

std::string numberText(std::int32_t value) { return std::to_string(value); }

// The device number the panel takes from the reply to its lookup: the
// integer of the reply's first token, which is empty when the reply begins
// with a space or a quote.
std::int32_t deviceOf(const std::optional<std::string>& reply) {
    if (!reply) return 0;
    return text_integer(reply->substr(0, reply->find_first_of(" '")));
}

texts startUpTexts(const std::string& path, std::int32_t device) {
    const std::string layout = path.empty() ? layoutFile : path + "/" + layoutFile;
    const std::string range = numberText(device) + " 64 64";
    return {"SD 'Ostrel HD-SDI Router'", "PS '1' '" + quoted_field(layout) + "'", "RR " + range, "RP " + range};
}

bool startsWith(const texts& whole, const texts& start) {
    return start.size() <= whole.size() && std::equal(start.begin(), start.end(), whole.begin());
}

// The status text a router status record holds, read from the record's
// first byte as a panel reads it.
std::string statusText(const router_status_event* record) {
    return reinterpret_cast<const char*>(record) + offsetof(router_status_event, text);
}

class panel_run {
public:
    panel_run(fuzz_input& input, test_host* host, std::optional<std::string> lookup)
        : in_(input), host_(host), lookup_(std::move(lookup)) {}

    // Creates the panel; false when the export gave none.
    bool create() {
        const std::string path = c_text(in_.text());
        if (in_.byte() % 4 == 1) arm();
        panel_ = load_mivo_client_script(host_, path.c_str());
        const texts sent = takeSent();
        if (panel_ == nullptr) {
            FUZZ_CHECK(relaxed_, "the export gave null with memory to spare");
            FUZZ_CHECK(sent.empty() || sent.back() == "AS", "a failed start-up without the close notice");
            return false;
        }
        if (host_ == nullptr) return true;
        FUZZ_CHECK(sent.size() == 4, "a start-up of " + std::to_string(sent.size()) + " texts");
        device_ = text_integer(sent[2].substr(3));
        FUZZ_CHECK(relaxed_ || device_ == deviceOf(lookup_), "the device taken from the lookup reply");
        FUZZ_CHECK(sent == startUpTexts(path, device_), "the start-up texts");
        return true;
    }

    // One event chosen by the input; false when the input is used up.
    bool event() {
        if (in_.empty()) return false;
        switch (in_.byte() % 10) {
        case 0: button(); break;
        case 1: routerStatus(); break;
        case 2: timerTick(); break;
        case 3: commandRequest(); break;
        case 4: quiet(host_integer(in_.integer()), MIVO_VALUE_NOTICE); break;
        case 5: quiet(&recordNotice_, MIVO_RECORD_NOTICE); break;
        case 6: quiet(nullptr, MIVO_RELEASE_ANSWER); break;
        case 7: unknownCode(); break;
        default: arm(); break;
        }
        return true;
    }

    void destroy() {
        mivo_destroy(panel_);
        const texts expected = {"RU " + numberText(device_), "AS"};
        FUZZ_CHECK(host_ == nullptr || takeSent() == expected, "the shut-down texts");
    }

private:
    // Makes one later allocation of the module or of the string library fail.
    void arm() {
        const std::uint8_t choice = in_.byte();
        const long nth = 1 + choice / 2 % 16;
        if (choice % 2 == 0) {
            mivo_allocator_fail_at(nth);
        } else {
            mivo_strings_fail_allocation(nth);
        }
        relaxed_ = true;
    }

    texts takeSent() { return host_ == nullptr ? texts() : host_->takeCommands(); }

    // Sends `data` with `code`, checks the null result and what was sent.
    void deliver(void* data, int code, const texts& expected) {
        FUZZ_CHECK(panel_->exchange(data, code) == nullptr, "a result for code " + std::to_string(code));
        const texts sent = takeSent();
        if (host_ == nullptr) return;
        FUZZ_CHECK(relaxed_ ? startsWith(expected, sent) : sent == expected,
                   "what code " + std::to_string(code) + " sent");
    }

    void quiet(void* data, int code) { deliver(data, code, texts()); }

    std::string choose(const char* usual) {
        const std::uint8_t choice = in_.byte();
        if (choice % 3 == 0) return usual;
        if (choice % 3 == 1) return "2";
        return c_text(in_.text());
    }

    void button() {
        const std::string panel = choose("1");
        const std::string control = choose("Sources");
        const std::string commandText = in_.byte() % 2 == 0 ? "index=" + c_text(in_.text()) : c_text(in_.text());
        host_button button(panel, control, commandText.c_str());
        const button_event before = *button.record();
        const std::string name = before.parts->name;
        const std::string value = before.parts->value;
        const std::int32_t source = text_integer(value);
        texts expected;
        if (panel == "1" && control == "Sources" && name == "index" && source > 0) {
            expected = {"RC " + numberText(device_) + " " + numberText(source) + " 64 ',' 0", "ET 1 200"};
        }
        deliver(button.record(), MIVO_BUTTON_EVENT, expected);
        FUZZ_CHECK(name == before.parts->name && value == before.parts->value, "the button's command changed");
        FUZZ_CHECK(button.record()->panel == before.panel && button.record()->control == before.control,
                   "the button record changed");
    }

    void routerStatus() {
        const std::int32_t device = in_.byte() % 2 == 0 ? device_ : in_.integer();
        const std::int32_t index = in_.byte() % 2 == 0 ? 64 : in_.integer();
        const std::string text = c_text(in_.text());
        host_router_status status(device, index, text);
        const router_status_event* record = status.record();
        texts expected;
        if (device == device_ && index == 64) expected = {"TP 'text=" + quoted_field(text) + "' '1' 'Mon_TALLY'"};
        deliver(status.record(), MIVO_ROUTER_STATUS, expected);
        FUZZ_CHECK(statusText(record) == text && record->device == device && record->index == index,
                   "the status record changed");
    }

    void timerTick() {
        const std::int32_t id = in_.byte() % 2 == 0 ? 1 : in_.integer();
        texts expected = {"ET " + numberText(id)};
        if (id == 1) expected.push_back("TP 'select=-1' '1' 'Sources'");
        deliver(host_integer(id), MIVO_TIMER_TICK, expected);
    }

    void commandRequest() {
        static const char* const usual[] = {"return=all", "return=x", "_events", "_commands", nullptr};
        const std::uint8_t choice = in_.byte() % 6;
        const std::string text = choice < 4 ? usual[choice] : c_text(in_.text());
        const char* data = choice == 4 ? nullptr : text.c_str();
        // Every answer of this panel is empty, which the host gets as null.
        FUZZ_CHECK(panel_->exchange(const_cast<char*>(data), MIVO_COMMAND_REQUEST) == nullptr,
                   "an answer to \"" + text + "\"");
        FUZZ_CHECK(data == nullptr || text == data, "the request text changed");
        FUZZ_CHECK(takeSent().empty(), "a command sent for a request");
    }

    void unknownCode() {
        int code = in_.integer();
        if (code >= MIVO_ROUTER_STATUS && code <= MIVO_VALUE_NOTICE) code = 0;
        quiet(&recordNotice_, code);
    }

    fuzz_input& in_;
    test_host* host_;  // null: the panel has no host
    std::optional<std::string> lookup_;
    mivo_client_callback* panel_ = nullptr;
    std::int32_t device_ = 0;  // the device the panel watches, as its start-up named it
    bool relaxed_ = false;     // an allocation has been made to fail
    int recordNotice_ = 0;     // stands for a host record of code 6, which the panel never reads
};

void runPanel(fuzz_input& input) {
    const std::uint8_t flags = input.byte();
    std::optional<std::string> lookup;
    if ((flags & 2) == 0) lookup = c_text(input.text());
    test_host host(fuzz_fail);
    host.checkTexts(command_text_fault);
    host.closeAtNotice();
    host.answer("SD", lookup);
    host.answer("PS", (flags & 4) == 0 ? std::optional<std::string>("loaded") : std::nullopt);
    if ((flags & 8) != 0) host.answerOneWay("ok");  // which the panel must leave alone
    panel_run run(input, (flags & 1) == 0 ? &host : nullptr, lookup);
    if (!run.create()) return;
    for (int i = 0; i < maxEvents && run.event(); ++i) {
    }
    run.destroy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const long moduleBlocks = mivo_allocator_live_blocks();
    const long stringBlocks = mivo_strings_live_blocks();
    fuzz_input input(data, size);
    runPanel(input);
    mivo_allocator_fail_at(0);
    mivo_strings_fail_allocation(0);
    FUZZ_CHECK(mivo_allocator_live_blocks() == moduleBlocks, "module blocks left when the panel was gone");
    FUZZ_CHECK(mivo_strings_live_blocks() == stringBlocks, "string blocks left when the panel was gone");
    return 0;
}
