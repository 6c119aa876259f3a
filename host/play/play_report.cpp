// Writing the play report with nlohmann-json, and its pieces for the crash path.
#include "play/play_report.h"

#include <algorithm>
#include <cstdio>

#include "formats/json.h"
#include "formats/text_file.h"
#include "formats/text_safety.h"
#include "formats/version.h"

namespace mivo_host_emu {
namespace {

// A JSON string of `text`.
std::string json_string(const std::string& text) { return json(json_text(text)).dump(); }

// `text` (a dump over several lines) indented by `depth` spaces.
std::string indented(const std::string& text, std::size_t depth) {
    // The dump escapes line breaks inside strings, so each '\n' met here is layout and the padding
    // cannot change a value: "{\n}" at depth 4 becomes "    {\n    }".
    const std::string pad(depth, ' ');
    std::string out = pad;
    for (const char c : text) {
        out += c;
        if (c == '\n') out += pad;
    }
    return out;
}

// An item of an entry's "unmet" and "breaches" lists.
json unmet_item(const unmet_expectation& each) {
    return json{{"line", each.line}, {"expected", json_text(each.expected)}, {"got", json_text(each.got)}};
}
json breach_item(const breach_record& each) {
    return json{{"where", json_text(each.where)}, {"message", json_text(each.message)}};
}

// An entry of the "scenarios" list, as it stands in the document.
std::string entry_text(const json& entry) { return indented(entry.dump(2), 4); }

// Appends an item of a list in an entry, as it stands in the document.
void add_item(std::string& items, const json& item) {
    // The separator goes before an item, never after it, so the text is a valid list body after
    // each call.
    if (!items.empty()) items += ",\n";
    items += indented(item.dump(2), 8);
}

// The pieces of a list of an entry: "[]", or the items between brackets.
void list_pieces(end_piece* pieces, std::size_t& count, const std::string& items) {
    // Static because the pieces point at these arrays after the return; the sizes leave out the
    // closing NUL.
    static const char empty[] = "[]", open[] = "[\n", close[] = "\n      ]";
    if (items.empty()) {
        pieces[count++] = end_piece{empty, sizeof empty - 1};
        return;
    }
    pieces[count++] = end_piece{open, sizeof open - 1};
    pieces[count++] = end_piece{items.data(), items.size()};
    pieces[count++] = end_piece{close, sizeof close - 1};
}

}  // namespace

play_report::play_report(const user_path& path, const std::string& module, const std::vector<std::string>& scenarios)
    : path_(path.full), shown_(path.shown), module_(module), scenarios_(scenarios) {}

bool play_report::begin(std::size_t index) {
    playing_ = index;
    // Once this is filled, write_on_end takes it as the sign that a scenario has begun.
    before_ = "{\n  \"tool\": " + json_string("mivo_host") + ",\n  \"version\": " + json_string(host_version()) +
              ",\n  \"module\": " + json_string(module_) + ",\n  \"scenarios\": [\n";
    // Each earlier entry can end in a comma because the playing entry always follows.
    for (const std::string& each : played_) before_ += each + ",\n";
    file_ = json_string(scenarios_[index]);
    after_.clear();
    // These entries begin with the comma instead, as the playing entry stands before them; for the
    // last scenario only the closing brackets remain.
    for (std::size_t later = index + 1; later < scenarios_.size(); ++later)
        after_ += ",\n" + entry_text(json{{"file", json_text(scenarios_[later])}, {"status", "not_run"}});
    after_ += "\n  ]\n}\n";
    // The rendered items and the two cursors must be reset together, since at_step renders only
    // what lies beyond the cursors.
    unmet_items_.clear();
    breach_items_.clear();
    unmet_kept_ = breaches_kept_ = 0;
    line_ = met_ = total_ = not_run_ = warnings_ = 0;
    return write(entry_text(json{{"file", json_text(scenarios_[index])}, {"status", "ended"}}));
}

void play_report::at_step(int line, const play_result& so_far, const std::vector<breach_record>& breaches) {
    // Renders only what is new since the previous step: with 2 kept and 5 in the list, items 2 to
    // 4 are added. This relies on the lists only growing during a scenario.
    for (; unmet_kept_ < so_far.unmet_list.size(); ++unmet_kept_)
        add_item(unmet_items_, unmet_item(so_far.unmet_list[unmet_kept_]));
    for (; breaches_kept_ < breaches.size(); ++breaches_kept_)
        add_item(breach_items_, breach_item(breaches[breaches_kept_]));
    met_ = so_far.met;
    total_ = so_far.expectations();
    not_run_ = so_far.not_run;
    warnings_ = so_far.warnings;
    // The step about to run, while the counts are those of the steps before it. The player passes
    // 0 when it goes on to destroy the panels at the end.
    line_ = line;
}

bool play_report::end(const play_result& result, const std::vector<breach_record>& breaches, const std::string& leak) {
    // Uses the index that begin stored, so begin has to come first.
    const result_event counts = result_event_of(scenarios_[playing_], result, breaches.size());
    json entry;
    entry["file"] = json_text(scenarios_[playing_]);
    // A leak fails a scenario that passed otherwise (play exits 2 for it), so
    // the report never calls it passed.
    const bool leak_fails = !leak.empty() && std::string(counts.status) == "passed";
    // Only "passed" gives way to "leaked"; a breached scenario that also leaks stays "breached"
    // and shows the leak in its own key below.
    entry["status"] = leak_fails ? "leaked" : counts.status;
    entry["met"] = counts.met;
    entry["total"] = counts.total;
    entry["not_run"] = counts.not_run;
    entry["warnings"] = counts.warnings;
    entry["unmet"] = json::array();
    // Taken from the final lists, not from the items kept for a crash: those stop at the last
    // at_step, before the panels are destroyed, which can still add breaches.
    for (const unmet_expectation& each : result.unmet_list) entry["unmet"].push_back(unmet_item(each));
    entry["breaches"] = json::array();
    for (const breach_record& each : breaches) entry["breaches"].push_back(breach_item(each));
    if (!leak.empty()) entry["leak"] = json_text(leak);
    played_.push_back(entry_text(entry));
    // The text around the entry is still the one begin made, so the later scenarios read "not_run"
    // until the next begin.
    return write(played_.back());
}

bool play_report::write(const std::string& playing_entry) const {
    if (write_whole_file(path_, before_ + playing_entry + after_)) return true;
    std::fprintf(stderr, "%s: cannot write the report\n", shown_.c_str());
    return false;
}

void play_report::write_on_end(const run_ending& ending, const void* context) {
    const auto* report = static_cast<const play_report*>(context);
    if (report->before_.empty()) return;  // no scenario began
    // Written by hand to match the layout of entry_text: the brace at 4 spaces, keys at 6, list
    // items at 8.
    static const char head[] = "    {\n      \"file\": ", breaches[] = ",\n      \"breaches\": ", tail[] = "\n    }";
    static char cause[128], during[300], counts[800];
    const int length = std::snprintf(
        counts, sizeof counts,
        ",\n      \"status\": \"%s\",\n      \"line\": %d,\n      \"cause\": \"%s\",\n      \"during\": \"%s\",\n"
        "      \"met\": %d,\n      \"total\": %d,\n      \"not_run\": %d,\n      \"warnings\": %d,\n"
        "      \"unmet\": ",
        ending.hung ? "hung" : "crashed", report->line_, json_escaped_into(cause, ending.cause),
        json_escaped_into(during, ending.during), report->met_, report->total_, report->not_run_, report->warnings_);
    // At most 13 are used: seven single pieces and up to three for each of the two lists.
    // list_pieces does not check the bound, so count again when adding one.
    end_piece pieces[16];
    std::size_t count = 0;
    pieces[count++] = end_piece{report->before_.data(), report->before_.size()};
    pieces[count++] = end_piece{head, sizeof head - 1};
    pieces[count++] = end_piece{report->file_.data(), report->file_.size()};
    // snprintf returns the length it needed, not what it stored: a return of 900 is cut to the 799
    // characters in the buffer, and a negative one gives an empty piece.
    const std::size_t counted = length < 0 ? 0 : std::min(static_cast<std::size_t>(length), sizeof counts - 1);
    pieces[count++] = end_piece{counts, counted};
    // The formatted text ends right after the "unmet" key, so this list must be the next piece.
    list_pieces(pieces, count, report->unmet_items_);
    pieces[count++] = end_piece{breaches, sizeof breaches - 1};
    list_pieces(pieces, count, report->breach_items_);
    pieces[count++] = end_piece{tail, sizeof tail - 1};
    pieces[count++] = end_piece{report->after_.data(), report->after_.size()};
    write_end_file(report->path_.c_str(), pieces, count);
}

}  // namespace mivo_host_emu
