// A host for fuzzing that keeps to the host contract itself and holds the
// panel to its side of it; the first breach aborts (see fuzz_check.h):
//   - a code other than 0 (command) and 5 (hand back), a null or malformed
//     command text (invariants.h), any message after the close notice "AS";
//   - a hand-back of anything but an outstanding reply of "SD", "XI" or "TG",
//     a reply handed back twice, or one still out at the next command or
//     when the host goes.
// Replies are kept in the host's hand-back ledger (host/world/reply_ledger.h);
// a reply handed back is overwritten at once, and released a few hand-backs
// later, so that a late read shows under the sanitizers.
#ifndef MIVO_FUZZ_CONTRACT_HOST_H
#define MIVO_FUZZ_CONTRACT_HOST_H

#include <optional>
#include <string>
#include <vector>

#include "world/reply_ledger.h"
#include "mivo_client_callback.h"

class contract_host : public mivo_client_callback {
public:
    // What the host answers: `lookup` to "SD" (nothing is the null reply), a
    // non-null reply to "PS" when `layoutLoads`, and, when `answersOneWay`, a
    // non-null reply to every one-way command, which the panel must leave alone.
    struct answers {
        std::optional<std::string> lookup;
        bool layoutLoads = true;
        bool answersOneWay = false;
    };

    explicit contract_host(answers given) : answers_(std::move(given)) {}
    ~contract_host() override;
    contract_host(const contract_host&) = delete;
    contract_host& operator=(const contract_host&) = delete;

    void* MIVO_THISCALL exchange(void* data, int code) override;

    // The command texts received since the last call, in order.
    std::vector<std::string> takeSent();

private:
    void* command(const char* text);
    void handBack(void* pointer);
    void* issue(const std::string& word, const std::string& text);
    void checkNoReplyOut(const char* when) const;

    answers answers_;
    std::vector<std::string> sent_;
    mivo_host_emu::reply_ledger ledger_;  // the replies given, as panel object 1
    bool closed_ = false;                 // "AS" was received
};

#endif
