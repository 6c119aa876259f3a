/*
 * Plays the host for a panel: a command text is recorded, checked, cut to its two-letter word and
 * answered from the scripts, and the ledger keeps the reply until the panel hands it back.
 * Breaches go to the report function, and if that returns, the call carries on. Replies still owed
 * are looked for before each new command and once more on destruction.
 */
#include "test_host.h"

#include "formats/command_reader.h"
#include "mivo_host.h"

namespace {

// What the host's table of command words says becomes of a reply of `word`;
// a word it does not know keeps its reply.
mivo_reply_rule replyRule(const std::string& word) {
    const mivo_host_command* form = mivo_host_emu::find_host_command(word);
    return form != nullptr && form->reply == mivo_reply_handed_back ? mivo_reply_handed_back : mivo_reply_kept;
}

// A word the host's table knows whose reply is kept.
bool isOneWay(const std::string& word) {
    // An unknown word gives false here, so the one-way reply never reaches it, although replyRule
    // would treat its reply as kept.
    const mivo_host_command* form = mivo_host_emu::find_host_command(word);
    return form != nullptr && form->reply != mivo_reply_handed_back;
}

}  // namespace

test_host::~test_host() { reportRepliesOut("when the host went"); }

void test_host::answer(const std::string& word, mivo_test_reply reply) { standing_[word] = std::move(reply); }

void test_host::answerInTurn(const std::string& word, std::vector<mivo_test_reply> replies) {
    std::deque<mivo_test_reply>& queue = queued_[word];
    for (mivo_test_reply& reply : replies) queue.push_back(std::move(reply));
}

void test_host::answerOneWay(const std::string& reply) { oneWay_ = reply; }

std::vector<std::string> test_host::takeCommands() {
    std::vector<std::string> out;
    out.swap(commands_);
    return out;
}

int test_host::repliesOut() const { return static_cast<int>(ledger_.outstanding(1)); }

void* MIVO_THISCALL test_host::exchange(void* data, int code) {
    // The flag is set later, in command, so the first "AS" passes and whatever follows it, even a
    // second "AS", is reported.
    if (closed_) report_("the panel sent a message after the close notice");
    switch (code) {
    case MIVO_COMMAND: return command(static_cast<const char*>(data));
    case MIVO_HAND_BACK: handBack(data); return nullptr;
    default: report_("the panel sent code " + std::to_string(code)); return nullptr;
    }
}

void* test_host::command(const char* text) {
    if (text == nullptr) {
        report_("the panel sent a null command text");
        return nullptr;
    }
    // Must run before this command's own reply enters the ledger, or that reply would count as
    // late at once.
    reportRepliesOut("before the command " + std::string(text));
    commands_.emplace_back(text);
    const std::string& sent = commands_.back();
    if (check_ != nullptr) {
        const std::string fault = check_(sent);
        if (!fault.empty()) report_("the panel sent a malformed command text: " + fault);
    }
    // Scripts are looked up by these two characters: "SD 'x'" finds the script for "SD", while a
    // script under a longer key is never found.
    const std::string word = sent.substr(0, 2);
    if (closeAtNotice_ && word == "AS") closed_ = true;
    const mivo_test_reply reply = takeReply(word);
    if (!reply) return nullptr;
    return const_cast<char*>(ledger_.give(1, word, replyRule(word), *reply));
}

void test_host::handBack(void* reply) {
    using mivo_host_emu::reply_ledger;
    const reply_ledger::reply* found = nullptr;
    switch (ledger_.take_back(1, reply, found)) {
    case reply_ledger::hand_back::taken: ++handBacks_; break;
    case reply_ledger::hand_back::null_pointer: report_("the panel handed back a null reply"); break;
    case reply_ledger::hand_back::stranger:
    case reply_ledger::hand_back::someone_elses:
        report_("the panel handed back a pointer that was never a reply");
        break;
    case reply_ledger::hand_back::kept_reply: report_("the panel handed back a reply of " + found->word); break;
    case reply_ledger::hand_back::twice: report_("the panel handed back a reply of " + found->word + " twice"); break;
    }
}

// With a and b queued and c standing, successive calls give a, b, c, c. A queued null reply also
// uses up its turn and gives null instead of falling through to the standing one.
mivo_test_reply test_host::takeReply(const std::string& word) {
    const auto queue = queued_.find(word);
    if (queue != queued_.end() && !queue->second.empty()) {
        mivo_test_reply reply = std::move(queue->second.front());
        queue->second.pop_front();
        return reply;
    }
    return standingReply(word);
}

mivo_test_reply test_host::standingReply(const std::string& word) const {
    const auto standing = standing_.find(word);
    // A standing null reply counts as a script, so it keeps the one-way reply from being used for
    // that word.
    if (standing != standing_.end()) return standing->second;
    if (oneWay_ && isOneWay(word)) return oneWay_;
    return std::nullopt;
}

void test_host::reportRepliesOut(const std::string& when) {
    for (const mivo_host_emu::reply_ledger::reply* late : ledger_.newly_overdue(1))
        report_("a reply of " + late->word + " was not handed back " + when);
}
