// Breach records and the reply ledger.
#include "world/contract.h"

namespace mivo_host_emu {

const std::string& contract_log::where() {
    if (where_file_ != nullptr) {
        where_ = *where_file_ + ":" + std::to_string(where_line_);
        where_file_ = nullptr;
    }
    return where_;
}

void contract_log::breach(panel_id who, const std::string& message) {
    where();
    breaches_.push_back(breach_record{who, where_, message});
    const std::string panel = who > 0 ? "panel #" + std::to_string(who) + ": " : "";
    trace_.emit(who, breach_event{where_, message});
    if (listener_) {
        listener_(breaches_.back());
    } else if (errors_ != nullptr) {
        std::fprintf(errors_, "%s%scontract breach: %s%s\n", where_.c_str(), where_.empty() ? "" : ": ", panel.c_str(),
                     message.c_str());
        std::fflush(errors_);
    }
}

std::string refusal_line(const refusal_record& refusal) {
    const std::string panel = refusal.who > 0 ? "panel #" + std::to_string(refusal.who) + ": " : "";
    return (refusal.where.empty() ? std::string() : refusal.where + ": ") + "warning: " + panel + refusal.message;
}

void contract_log::refused(panel_id who, const std::string& message) {
    where();
    ++refusal_count_;
    const refusal_record found{who, where_, message};
    trace_.emit(who, refusal_event{where_, message});
    if (refusal_listener_) return refusal_listener_(found);
    if (refusals_.size() < most_refusals_kept) refusals_.push_back(found);
    if (refusals_shown_ && errors_ != nullptr) {
        std::fprintf(errors_, "%s\n", refusal_line(found).c_str());
        std::fflush(errors_);
    }
}

const char* contract_log::give(panel_id who, const char* word, mivo_reply_rule rule, const std::string& text) {
    return ledger_.give(who, word, rule, text);
}

std::string contract_log::take_back(panel_id who, const void* reply) {
    const reply_ledger::reply* found = nullptr;
    const reply_ledger::hand_back how = ledger_.take_back(who, reply, found);
    const std::string text = found != nullptr ? found->text : std::string();
    switch (how) {
    case reply_ledger::hand_back::taken: break;
    case reply_ledger::hand_back::null_pointer:
        breach(who, "handed back a null pointer (code 5 takes only a reply the host gave)");
        break;
    case reply_ledger::hand_back::stranger: breach(who, "handed back a pointer the host never gave as a reply"); break;
    case reply_ledger::hand_back::someone_elses:
        breach(who, "handed back the reply " + quoted(text) + " given to panel #" + std::to_string(found->who));
        break;
    case reply_ledger::hand_back::kept_reply:
        breach(who, "handed back the reply " + quoted(text) + " of " + found->word +
                        ", which stays the host's and is never handed back");
        break;
    case reply_ledger::hand_back::twice:
        breach(who, "handed back the reply " + quoted(text) + " of " + found->word + " twice");
        break;
    }
    return text;
}

void contract_log::report_overdue(panel_id who) {
    for (const reply_ledger::reply* late : ledger_.newly_overdue(who)) {
        breach(who, "the reply " + quoted(late->text) + " of " + late->word +
                        " was not handed back before the host's call returned");
    }
}

}  // namespace mivo_host_emu
