// A host for tests: records every command text a panel sends, answers from a
// script kept per command word, and fails the running test on any breach of
// the ownership rules between host and panel:
//   - a code other than 0 (command) and 5 (hand back), or a null command text;
//   - a pointer handed back that was never a reply, or a null one;
//   - a reply handed back twice, or one of "SD", "XI", "TG" not handed back
//     before the next command or before the host goes;
//   - a reply of any other word ("PS", the one-way commands) handed back.
// Replies are kept in the host's hand-back ledger (host/world/reply_ledger.h):
// a reply the panel must not hand back stays alive until the host goes, and a
// reply that was handed back is overwritten with '#' so that a late read shows.
#ifndef MIVO_TEST_RECORDING_HOST_H
#define MIVO_TEST_RECORDING_HOST_H

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "world/reply_ledger.h"
#include "mivo_client_callback.h"

// One scripted reply; std::nullopt is the null reply.
typedef std::optional<std::string> mivo_test_reply;

class recording_host : public mivo_client_callback {
public:
    recording_host() = default;
    // Reports every query reply still out.
    ~recording_host() override;
    recording_host(const recording_host&) = delete;
    recording_host& operator=(const recording_host&) = delete;

    // Every text that starts with `word` gets `reply` from now on (after any
    // replies queued for the word). Words without a script get null.
    void answer(const std::string& word, mivo_test_reply reply);
    // The next texts that start with `word` get these replies in turn.
    void answerInTurn(const std::string& word, std::vector<mivo_test_reply> replies);

    // Every command text received, in order, copied.
    const std::vector<std::string>& commands() const { return commands_; }
    void clearCommands() { commands_.clear(); }
    // Replies handed back so far.
    int handBacks() const { return handBacks_; }
    // Replies of "SD", "XI" and "TG" not yet handed back.
    int repliesOut() const;

    void* MIVO_THISCALL exchange(void* data, int code) override;

private:
    void* command(const char* text);
    void handBack(void* reply);
    mivo_test_reply nextReply(const std::string& word);
    void reportRepliesOut(const char* when);

    std::vector<std::string> commands_;
    std::map<std::string, std::deque<mivo_test_reply>> queued_;
    std::map<std::string, mivo_test_reply> standing_;
    mivo_host_emu::reply_ledger ledger_;  // the replies given, as panel object 1
    int handBacks_ = 0;
};

#endif
