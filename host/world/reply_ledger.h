// The hand-back ledger: the replies a host has given a panel with code 0, and
// what may become of each (mivo_host.h: none, kept, handed back). Shared by the
// emulator and the tests' hosts, header only, so that any host links it.
//
// It owns every reply block it gives. A reply to be handed back is held until
// it comes back, and is then forgotten: its bytes are overwritten with '#', so
// that a late read shows, and the block is kept among the last few handed
// back, so that a second hand-back is recognised; older ones are released. A
// kept reply is one block per word and text, the same for every panel. The
// cost of a call is therefore independent of the history: the ledger holds
// the replies still out, a few recent ones, and the distinct kept texts.
#ifndef MIVO_HOST_REPLY_LEDGER_H
#define MIVO_HOST_REPLY_LEDGER_H

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mivo_host.h"
#include "world/panel_id.h"

namespace mivo_host_emu {

class reply_ledger {
public:
    // One reply block as the ledger keeps it.
    struct reply {
        panel_id who = 0;  // the panel object it was given to (0 for a kept reply: it is everyone's)
        std::string word;  // the command word it answered
        mivo_reply_rule rule = mivo_reply_none;
        std::string text;               // the reply as given, also after the block is overwritten
        std::unique_ptr<char[]> bytes;  // the block handed to the panel
        bool returned = false;
        bool overdue = false;  // already reported as not handed back in time
    };

    // How a hand-back went; `taken` is the only one within the contract.
    enum class hand_back { taken, null_pointer, stranger, someone_elses, kept_reply, twice };

    // How many handed-back blocks are kept to recognise a second hand-back.
    static constexpr std::size_t recent_kept = 64;

    // Gives `text` as a reply of `word` to panel object `who`; returns the
    // pointer to hand to the panel.
    const char* give(panel_id who, const std::string& word, mivo_reply_rule rule, const std::string& text) {
        if (rule != mivo_reply_handed_back) return kept_reply(word, rule, text);
        reply* made = make(who, word, rule, text);
        out_[who].push_back(made->bytes.get());
        ++out_total_;
        return made->bytes.get();
    }

    // A hand-back of `pointer` by `who`. `found` points to the reply when the
    // ledger knows the pointer (valid until the next call).
    hand_back take_back(panel_id who, const void* pointer, const reply*& found) {
        found = nullptr;
        if (pointer == nullptr) return hand_back::null_pointer;
        const auto at = blocks_.find(pointer);
        if (at == blocks_.end()) return hand_back::stranger;
        reply& entry = *at->second;
        found = &entry;
        if (entry.rule != mivo_reply_handed_back) return hand_back::kept_reply;
        if (entry.who != who) return hand_back::someone_elses;
        if (entry.returned) return hand_back::twice;
        settle(entry);
        return hand_back::taken;
    }

    // The replies given to `who` that are still out and not yet reported:
    // each is reported once, and stays known so that a late hand-back is taken.
    std::vector<const reply*> newly_overdue(panel_id who) {
        std::vector<const reply*> late;
        const auto at = out_.find(who);
        if (at == out_.end()) return late;
        for (const void* pointer : at->second) {
            reply& entry = *blocks_.at(pointer);
            if (entry.overdue) continue;
            entry.overdue = true;
            late.push_back(&entry);
        }
        return late;
    }

    // How many replies given to `who` are still to be handed back.
    std::size_t outstanding(panel_id who) const {
        if (out_total_ == 0) return 0;  // the common case, without a look-up
        const auto at = out_.find(who);
        return at == out_.end() ? 0 : at->second.size();
    }

    // How many reply blocks the ledger holds in all.
    std::size_t held() const { return blocks_.size(); }

private:
    reply* make(panel_id who, const std::string& word, mivo_reply_rule rule, const std::string& text) {
        auto entry = std::make_unique<reply>();
        entry->who = who;
        entry->word = word;
        entry->rule = rule;
        entry->text = text;
        entry->bytes.reset(new char[text.size() + 1]);
        std::memcpy(entry->bytes.get(), text.c_str(), text.size() + 1);
        reply* made = entry.get();
        blocks_.emplace(made->bytes.get(), std::move(entry));
        return made;
    }

    const char* kept_reply(const std::string& word, mivo_reply_rule rule, const std::string& text) {
        const auto key = std::make_pair(word, text);
        const auto known = kept_.find(key);
        if (known != kept_.end()) return known->second;
        const char* pointer = make(0, word, rule, text)->bytes.get();
        kept_.emplace(key, pointer);
        return pointer;
    }

    // A reply came back: out of the owner's list, overwritten, among the recent.
    void settle(reply& entry) {
        entry.returned = true;
        std::vector<const void*>& mine = out_[entry.who];
        mine.erase(std::find(mine.begin(), mine.end(), static_cast<const void*>(entry.bytes.get())));
        --out_total_;
        if (mine.empty()) out_.erase(entry.who);
        std::memset(entry.bytes.get(), '#', entry.text.size());
        recent_.push_back(entry.bytes.get());
        if (recent_.size() > recent_kept) {
            blocks_.erase(recent_.front());
            recent_.pop_front();
        }
    }

    std::unordered_map<const void*, std::unique_ptr<reply>> blocks_;   // every block held, by its pointer
    std::unordered_map<int, std::vector<const void*>> out_;            // per panel object: replies still out
    std::size_t out_total_ = 0;                                        // replies still out, of every panel object
    std::deque<const void*> recent_;                                   // the last ones handed back, oldest first
    std::map<std::pair<std::string, std::string>, const char*> kept_;  // kept replies by word and text
};

}  // namespace mivo_host_emu

#endif
