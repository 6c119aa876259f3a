/*
 * Plays the host's side of the panel protocol for a test. A command text is recorded and its first
 * two characters pick a scripted reply, which goes out through the ledger; a hand-back goes to the
 * same ledger, whose verdict decides between counting it and failing the test. Breaches are raised
 * with ADD_FAILURE, which does not stop the test, so the exchange carries on after one.
 */
#include "recording_host.h"

#include <gtest/gtest.h>

#include "mivo_host.h"

namespace {

// Whether the host's table of command words says a reply of `word` is handed back.
bool isQueryWord(const std::string& word) {
    for (const mivo_host_command& each : mivo_host_commands)
        if (word == each.word) return each.reply == mivo_reply_handed_back;
    // A word missing from the table counts as a kept reply, so handing it back is a breach.
    return false;
}

}  // namespace

recording_host::~recording_host() { reportRepliesOut("when the host went"); }

void recording_host::answer(const std::string& word, mivo_test_reply reply) { standing_[word] = std::move(reply); }

void recording_host::answerInTurn(const std::string& word, std::vector<mivo_test_reply> replies) {
    // Replies left from an earlier call stay in front of the new ones.
    std::deque<mivo_test_reply>& queue = queued_[word];
    for (mivo_test_reply& reply : replies) queue.push_back(std::move(reply));
}

int recording_host::repliesOut() const { return static_cast<int>(ledger_.outstanding(1)); }

void* MIVO_THISCALL recording_host::exchange(void* data, int code) {
    switch (code) {
    case MIVO_COMMAND: return command(static_cast<const char*>(data));
    case MIVO_HAND_BACK: handBack(data); return nullptr;
    default: ADD_FAILURE() << "the panel sent code " << code; return nullptr;
    }
}

void* recording_host::command(const char* text) {
    if (text == nullptr) {
        ADD_FAILURE() << "the panel sent a null command text";
        return nullptr;
    }
    // Must run before this command's own reply is given, or that reply would be outstanding too.
    reportRepliesOut(("before the command " + std::string(text)).c_str());
    commands_.emplace_back(text);
    const std::string word = commands_.back().substr(0, 2);
    const mivo_test_reply reply = nextReply(word);
    // A null reply never enters the ledger, so nothing is owed for it.
    if (!reply) return nullptr;
    const mivo_reply_rule rule = isQueryWord(word) ? mivo_reply_handed_back : mivo_reply_kept;
    return const_cast<char*>(ledger_.give(1, word, rule, *reply));
}

void recording_host::handBack(void* reply) {
    using mivo_host_emu::reply_ledger;
    const reply_ledger::reply* found = nullptr;
    switch (ledger_.take_back(1, reply, found)) {
    case reply_ledger::hand_back::taken: ++handBacks_; break;
    case reply_ledger::hand_back::null_pointer: ADD_FAILURE() << "the panel handed back a null reply"; break;
    case reply_ledger::hand_back::stranger:
    case reply_ledger::hand_back::someone_elses:
        ADD_FAILURE() << "the panel handed back a pointer that was never a reply";
        break;
    case reply_ledger::hand_back::kept_reply:
        ADD_FAILURE() << "the panel handed back a reply of " << found->word;
        break;
    case reply_ledger::hand_back::twice:
        ADD_FAILURE() << "the panel handed back a reply of " << found->word << " twice";
        break;
    }
}

mivo_test_reply recording_host::nextReply(const std::string& word) {
    const auto queue = queued_.find(word);
    // A used-up queue stays in the map, hence the empty check. With "a" and null queued and "b"
    // standing, successive calls yield "a", null, "b", "b".
    if (queue != queued_.end() && !queue->second.empty()) {
        mivo_test_reply reply = std::move(queue->second.front());
        queue->second.pop_front();
        return reply;
    }
    const auto standing = standing_.find(word);
    if (standing != standing_.end()) return standing->second;
    return std::nullopt;
}

void recording_host::reportRepliesOut(const char* when) {
    for (const mivo_host_emu::reply_ledger::reply* late : ledger_.newly_overdue(1))
        ADD_FAILURE() << "a reply of " << late->word << " was not handed back " << when;
}
