#include "contract_host.h"

#include <cstring>

#include "fuzz_check.h"
#include "invariants.h"

namespace {

bool isQuery(const std::string& word) { return word == "SD" || word == "XI" || word == "TG"; }

}  // namespace

contract_host::~contract_host() { checkNoReplyOut("when the host went"); }

void* MIVO_THISCALL contract_host::exchange(void* data, int code) {
    FUZZ_CHECK(!closed_, "a message after the close notice");
    switch (code) {
    case MIVO_COMMAND:
        return command(static_cast<const char*>(data));
    case MIVO_HAND_BACK:
        handBack(data);
        return nullptr;
    default:
        fuzz_fail("the panel sent code " + std::to_string(code));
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
    if (word == "AS") closed_ = true;
    if (word == "SD") return answers_.lookup ? issue(word, *answers_.lookup) : nullptr;
    if (isQuery(word)) return nullptr;
    if (word == "PS" && answers_.layoutLoads) return issue(word, "loaded");
    if (word != "PS" && answers_.answersOneWay) return issue(word, "ok");
    return nullptr;
}

void contract_host::handBack(void* pointer) {
    FUZZ_CHECK(pointer != nullptr, "a null reply handed back");
    const auto found = replies_.find(pointer);
    FUZZ_CHECK(found != replies_.end(), "a pointer handed back that was never a reply");
    reply& given = found->second;
    FUZZ_CHECK(given.query, "a reply of a one-way command handed back");
    FUZZ_CHECK(!given.handedBack, "a reply handed back twice");
    given.handedBack = true;
    std::memset(given.bytes.get(), '#', given.length);
}

void* contract_host::issue(const std::string& word, const std::string& text) {
    reply given;
    given.length = text.size();
    given.bytes.reset(new char[given.length + 1]);
    std::memcpy(given.bytes.get(), text.c_str(), given.length + 1);
    given.query = isQuery(word);
    void* pointer = given.bytes.get();
    replies_.emplace(pointer, std::move(given));
    return pointer;
}

void contract_host::checkNoReplyOut(const char* when) const {
    for (const auto& entry : replies_) {
        FUZZ_CHECK(!entry.second.query || entry.second.handedBack, std::string("a reply not handed back ") + when);
    }
}
