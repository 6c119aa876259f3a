#include "recording_host.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

bool isQueryWord(const std::string& word) { return word == "SD" || word == "XI" || word == "TG"; }

}  // namespace

recording_host::~recording_host() { reportRepliesOut("when the host went"); }

void recording_host::answer(const std::string& word, mivo_test_reply reply) { standing_[word] = std::move(reply); }

void recording_host::answerInTurn(const std::string& word, std::vector<mivo_test_reply> replies) {
    std::deque<mivo_test_reply>& queue = queued_[word];
    for (mivo_test_reply& reply : replies) queue.push_back(std::move(reply));
}

int recording_host::repliesOut() const {
    int out = 0;
    for (const auto& entry : issued_) {
        if (isQueryWord(entry.second.word) && !entry.second.handedBack) ++out;
    }
    return out;
}

void* MIVO_THISCALL recording_host::exchange(void* data, int code) {
    switch (code) {
    case MIVO_COMMAND:
        return command(static_cast<const char*>(data));
    case MIVO_HAND_BACK:
        handBack(data);
        return nullptr;
    default:
        ADD_FAILURE() << "the panel sent code " << code;
        return nullptr;
    }
}

void* recording_host::command(const char* text) {
    if (text == nullptr) {
        ADD_FAILURE() << "the panel sent a null command text";
        return nullptr;
    }
    reportRepliesOut(("before the command " + std::string(text)).c_str());
    commands_.emplace_back(text);
    const std::string word = commands_.back().substr(0, 2);
    const mivo_test_reply reply = nextReply(word);
    if (!reply) return nullptr;
    issued_reply issued;
    issued.word = word;
    issued.length = reply->size();
    issued.bytes.reset(new char[issued.length + 1]);
    std::memcpy(issued.bytes.get(), reply->c_str(), issued.length + 1);
    void* pointer = issued.bytes.get();
    issued_.emplace(pointer, std::move(issued));
    return pointer;
}

void recording_host::handBack(void* reply) {
    if (reply == nullptr) {
        ADD_FAILURE() << "the panel handed back a null reply";
        return;
    }
    const auto found = issued_.find(reply);
    if (found == issued_.end()) {
        ADD_FAILURE() << "the panel handed back a pointer that was never a reply";
        return;
    }
    issued_reply& issued = found->second;
    if (!isQueryWord(issued.word)) {
        ADD_FAILURE() << "the panel handed back a reply of " << issued.word;
        return;
    }
    if (issued.handedBack) {
        ADD_FAILURE() << "the panel handed back a reply of " << issued.word << " twice";
        return;
    }
    issued.handedBack = true;
    ++handBacks_;
    std::memset(issued.bytes.get(), '#', issued.length);
}

mivo_test_reply recording_host::nextReply(const std::string& word) {
    const auto queue = queued_.find(word);
    if (queue != queued_.end() && !queue->second.empty()) {
        mivo_test_reply reply = std::move(queue->second.front());
        queue->second.pop_front();
        return reply;
    }
    const auto standing = standing_.find(word);
    if (standing != standing_.end()) return standing->second;
    return std::nullopt;
}

void recording_host::reportRepliesOut(const char* when) const {
    for (const auto& entry : issued_) {
        if (isQueryWord(entry.second.word) && !entry.second.handedBack && !entry.second.reported) {
            entry.second.reported = true;
            ADD_FAILURE() << "a reply of " << entry.second.word << " was not handed back " << when;
        }
    }
}
