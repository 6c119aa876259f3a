/*
 * Plays the host's end of the exchange and aborts at the first message that breaks the rules. Each
 * message goes by its code either to the command path, which checks and records the text and may
 * issue a reply, or to the hand-back path, which returns a reply to the ledger. Both paths share
 * that ledger, so a query's reply must be back before the next command and before destruction.
 */
#include "contract_host.h"

#include "fuzz_check.h"
#include "invariants.h"

namespace {

// Decides which ledger rule a reply gets. "XI" and "TG" are answered with null here, so only "SD"
// can leave a reply outstanding.
bool isQuery(const std::string& word) { return word == "SD" || word == "XI" || word == "TG"; }

}  // namespace

contract_host::~contract_host() { checkNoReplyOut("when the host went"); }

void* MIVO_THISCALL contract_host::exchange(void* data, int code) {
    FUZZ_CHECK(!closed_, "a message after the close notice");
    switch (code) {
    case MIVO_COMMAND: return command(static_cast<const char*>(data));
    case MIVO_HAND_BACK: handBack(data); return nullptr;
    default: fuzz_fail("the panel sent code " + std::to_string(code));
    }
}

std::vector<std::string> contract_host::takeSent() {
    std::vector<std::string> out;
    out.swap(sent_);
    return out;
}

void* contract_host::command(const char* text) {
    FUZZ_CHECK(text != nullptr, "a null command text");
    checkNoReplyOut("before the next command");
    const std::string copy = text;
    fuzz_no_fault(command_text_fault(copy), "command text");
    sent_.push_back(copy);
    const std::string word = copy.substr(0, 2);
    // Set after the check in exchange, so the close notice itself passes and whatever follows it
    // fails, hand-backs included.
    if (word == "AS") closed_ = true;
    if (word == "SD") return answers_.lookup ? issue(word, *answers_.lookup) : nullptr;
    if (isQuery(word)) return nullptr;
    if (word == "PS" && answers_.layoutLoads) return issue(word, "loaded");
    // "PS" is left out, so a layout that does not load gets null even when one-way commands are
    // answered.
    if (word != "PS" && answers_.answersOneWay) return issue(word, "ok");
    return nullptr;
}

void contract_host::handBack(void* pointer) {
    using mivo_host_emu::reply_ledger;
    const reply_ledger::reply* found = nullptr;
    switch (ledger_.take_back(1, pointer, found)) {
    case reply_ledger::hand_back::taken: return;
    case reply_ledger::hand_back::null_pointer: fuzz_fail("a null reply handed back");
    case reply_ledger::hand_back::kept_reply: fuzz_fail("a reply of a one-way command handed back");
    case reply_ledger::hand_back::twice: fuzz_fail("a reply handed back twice");
    default: fuzz_fail("a pointer handed back that was never a reply");
    }
}

void* contract_host::issue(const std::string& word, const std::string& text) {
    const mivo_reply_rule rule = isQuery(word) ? mivo_reply_handed_back : mivo_reply_kept;
    return const_cast<char*>(ledger_.give(1, word, rule, text));
}

void contract_host::checkNoReplyOut(const char* when) const {
    FUZZ_CHECK(ledger_.outstanding(1) == 0, std::string("a reply not handed back ") + when);
}
