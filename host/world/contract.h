// The contract checker's books: every breach found, every command the world
// refused (a warning: no breach, but a fault of the panel's that does not
// crash), and the hand-back ledger of the replies the host gave its panels
// (world/reply_ledger.h), which owns the reply blocks.
#ifndef MIVO_HOST_CONTRACT_H
#define MIVO_HOST_CONTRACT_H

#include <cstddef>
#include <cstdio>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "world/reply_ledger.h"
#include "mivo_host.h"
#include "world/trace.h"
#include "world/panel_id.h"

namespace mivo_host_emu {

struct breach_record {
    panel_id who = 0;   // the panel object's number
    std::string where;  // the scenario line or battery case that led to it; may be empty
    std::string message;
};

// A command of a panel the world refused or could not carry out as asked:
// a watch or poll of an empty or inverted range, of a device without a
// router or reaching past its destinations, a route the router cannot make,
// a text for a control the layout lacks, a timer interval that cannot be.
struct refusal_record {
    panel_id who = 0;   // the panel object's number
    std::string where;  // as a breach's
    std::string message;
};

// A refusal as one line, "file:line: warning: panel #1: message", without a line end.
std::string refusal_line(const refusal_record& refusal);

class contract_log {
public:
    // Breaches go to the trace and, when `errors` is not null, to it as one line each.
    contract_log(trace& out, std::FILE* errors) : trace_(out), errors_(errors) {}

    void set_where(const std::string& where) {
        where_ = where;
        where_file_ = nullptr;
    }
    // The same as a file and a line, "file:line", made only when a breach
    // needs it; `file` must stay valid until the next set_where.
    void set_where_line(const std::string& file, int line) {
        where_file_ = &file;
        where_line_ = line;
    }
    // Called with every breach as it is found, in place of its line on
    // `errors` (the battery's child tells its parent).
    void on_breach(std::function<void(const breach_record&)> listener) { listener_ = std::move(listener); }

    void breach(panel_id who, const std::string& message);
    const std::vector<breach_record>& breaches() const { return breaches_; }

    // The one record of a refusal of the world ("RC refused: router 20 has
    // sources 1 to 32"): counted, traced, told to the refusal listener when
    // there is one, else kept (the first most_refusals_kept of them: the
    // books do not grow with a panel refused in a loop) and written to
    // `errors` as one line when show_refusals is on (play).
    void refused(panel_id who, const std::string& message);
    static constexpr std::size_t most_refusals_kept = 1000;
    const std::vector<refusal_record>& refusals() const { return refusals_; }
    std::size_t refusal_count() const { return refusal_count_; }
    void on_refusal(std::function<void(const refusal_record&)> listener) { refusal_listener_ = std::move(listener); }
    void show_refusals(bool shown) { refusals_shown_ = shown; }

    // Keeps `text` as a reply of `word` to panel object `who` and returns the
    // pointer to hand to the panel.
    const char* give(panel_id who, const char* word, mivo_reply_rule rule, const std::string& text);
    // A hand-back (code 5) of `reply` by `who`; records a breach when it is not
    // an unreturned reply of a query given to `who`. Returns the reply's text
    // for the trace (empty when unknown).
    std::string take_back(panel_id who, const void* reply);
    // Called when a call of the host into `who` has returned: every query
    // reply still out is a breach.
    void check_returned(panel_id who) {
        if (ledger_.outstanding(who) != 0) report_overdue(who);
    }

    const reply_ledger& ledger() const { return ledger_; }

private:
    // Every query reply of `who` still out is a breach, each told once.
    void report_overdue(panel_id who);
    trace& trace_;
    std::FILE* errors_;  // not owned
    // The place breaches are found at: where_, or "where_file_:where_line_" when where_file_ is set.
    const std::string& where();
    std::string where_;
    const std::string* where_file_ = nullptr;
    int where_line_ = 0;
    std::function<void(const breach_record&)> listener_;
    std::vector<breach_record> breaches_;
    std::function<void(const refusal_record&)> refusal_listener_;
    std::vector<refusal_record> refusals_;
    std::size_t refusal_count_ = 0;
    bool refusals_shown_ = false;
    reply_ledger ledger_;
};

}  // namespace mivo_host_emu

#endif
