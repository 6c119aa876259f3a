// The one host of the tests, the fuzz targets and the bench: the host side of
// a panel's calls. It records every command text a panel sends, answers from
// a script kept per command word, and reports every breach of the ownership
// rules between host and panel to the breach report it was made with:
//   - a code other than 0 (command) and 5 (hand back), or a null command text;
//   - a pointer handed back that was never a reply, or a null one;
//   - a reply handed back twice, or a query's reply not handed back before
//     the next command or before the host goes;
//   - a reply of a one-way command handed back.
// Which words are queries, whose reply is handed back, is the host's command
// table's to say (mivo_host.h, read through formats/command_reader.h).
// Replies are kept in the host's hand-back ledger (host/world/reply_ledger.h):
// a reply the panel must not hand back stays alive until the host goes, and a
// reply that was handed back is overwritten with '#' so that a late read shows.
// It needs no test framework: the unit tests report through recording_host.h,
// the fuzz targets abort.
#ifndef MIVO_TEST_HOST_H
#define MIVO_TEST_HOST_H

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mivo_client_callback.h"
#include "world/reply_ledger.h"

// One scripted reply; std::nullopt is the null reply.
typedef std::optional<std::string> mivo_test_reply;

class test_host : public mivo_client_callback {
public:
    // Told each breach, in a sentence; may end the process.
    typedef void (*breach_report)(const std::string& what);
    // Told each command text; gives the empty text when the text is well formed.
    typedef std::string (*text_check)(const std::string& text);

    explicit test_host(breach_report report) : report_(report) {}
    // Reports every query reply still out.
    ~test_host() override;
    test_host(const test_host&) = delete;
    test_host& operator=(const test_host&) = delete;

    // Every text that starts with `word` gets `reply` from now on (after any
    // replies queued for the word). Words without a script get null.
    void answer(const std::string& word, mivo_test_reply reply);
    // The next texts that start with `word` get these replies in turn.
    void answerInTurn(const std::string& word, std::vector<mivo_test_reply> replies);
    // Every one-way word of the command table (a word whose reply the panel
    // keeps or never gets) that has no script of its own gets `reply`.
    void answerOneWay(const std::string& reply);
    // Each command text is also held to `check`; a fault is a breach.
    void checkTexts(text_check check) { check_ = check; }
    // Any message after the close notice "AS" is a breach.
    void closeAtNotice() { closeAtNotice_ = true; }

    // Every command text received, in order, copied.
    const std::vector<std::string>& commands() const { return commands_; }
    void clearCommands() { commands_.clear(); }
    // The command texts received since the last call, in order.
    std::vector<std::string> takeCommands();
    // Replies handed back so far.
    int handBacks() const { return handBacks_; }
    // Replies of queries not yet handed back.
    int repliesOut() const;

    void* MIVO_THISCALL exchange(void* data, int code) override;

private:
    void* command(const char* text);
    void handBack(void* reply);
    // The reply `word` gets now: the next queued one, taken, else the standing one.
    mivo_test_reply takeReply(const std::string& word);
    mivo_test_reply standingReply(const std::string& word) const;
    void reportRepliesOut(const std::string& when);

    breach_report report_;
    text_check check_ = nullptr;
    bool closeAtNotice_ = false;
    bool closed_ = false;  // "AS" was received
    std::vector<std::string> commands_;
    std::map<std::string, std::deque<mivo_test_reply>> queued_;
    std::map<std::string, mivo_test_reply> standing_;
    std::optional<std::string> oneWay_;   // the reply of one-way words without a script
    mivo_host_emu::reply_ledger ledger_;  // the replies given, as panel object 1
    int handBacks_ = 0;
};

#endif
