// Breach records and the reply ledger.
#include "check/contract.h"

namespace mivo_host_emu {

// The breach is recorded and traced in either case; a null `errors_` only silences the printed
// line. A `who` of 0 or less names no panel. With `where_` "step 3" and `who` 2 the line starts
// "step 3: panel #2: contract breach: ".
void contract_log::breach(int who, const std::string& message) {
    breaches_.push_back(breach_record{who, where_, message});
    const std::string panel = who > 0 ? "panel #" + std::to_string(who) + ": " : "";
    trace_.line(who, "breach", "BREACH", message, {text_field_of("where", where_), text_field_of("message", message)});
    if (errors_ != nullptr) {
        std::fprintf(errors_, "%s%scontract breach: %s%s\n", where_.c_str(), where_.empty() ? "" : ": ",
                     panel.c_str(), message.c_str());
        std::fflush(errors_);
    }
}

const char* contract_log::give(int who, const char* word, mivo_reply_rule rule, const std::string& text) {
    texts_.push_back(text);
    // The ledger's key is the address of this copy's characters, so a stored string must keep its
    // place while `texts_` grows; a short string may hold its characters inside itself and would
    // change address if moved.
    const std::string& kept = texts_.back();
    reply_entry entry;
    entry.who = who;
    entry.word = word;
    entry.rule = rule;
    entry.text = &kept;
    ledger_[kept.c_str()] = entry;
    return kept.c_str();
}

std::string contract_log::take_back(int who, const void* reply) {
    if (reply == nullptr) {
        breach(who, "handed back a null pointer (code 5 takes only a reply the host gave)");
        return "";
    }
    // Looks up the address only; nothing is read through a pointer the ledger does not know.
    const auto found = ledger_.find(reply);
    if (found == ledger_.end()) {
        breach(who, "handed back a pointer the host never gave as a reply");
        return "";
    }
    reply_entry& entry = found->second;
    const std::string text = *entry.text;
    // One hand-back gives at most one breach, the first that fits: wrong panel, then wrong kind of
    // reply, then a second return. The text is returned even so.
    if (entry.who != who) {
        breach(who, "handed back the reply " + quoted(text) + " given to panel #" + std::to_string(entry.who));
    } else if (entry.rule != mivo_reply_handed_back) {
        breach(who, "handed back the reply " + quoted(text) + " of " + entry.word +
                        ", which stays the host's and is never handed back");
    } else if (entry.returned) {
        breach(who, "handed back the reply " + quoted(text) + " of " + entry.word + " twice");
    }
    // Set after a faulty hand-back too, so `check_returned` does not report the same reply again
    // as missing.
    entry.returned = true;
    return text;
}

void contract_log::check_returned(int who) {
    for (auto& item : ledger_) {
        reply_entry& entry = item.second;
        // `overdue` limits the complaint to one per reply, however often this is called. It does
        // not mark the reply as returned: a late first hand-back passes `take_back` without a
        // further breach.
        if (entry.who != who || entry.rule != mivo_reply_handed_back || entry.returned || entry.overdue) continue;
        entry.overdue = true;
        breach(who, "the reply " + quoted(*entry.text) + " of " + entry.word +
                        " was not handed back before the host's call returned");
    }
}

}  // namespace mivo_host_emu
