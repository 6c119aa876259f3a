// Scenario reading: the step forms and the check of each line.
#include "formats/scenario_file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <utility>
#include <vector>

#include <initializer_list>

#include "formats/text_safety.h"

namespace mivo_host_emu {
namespace {

struct step_form {
    step_word word;
    std::string_view name;
    std::size_t least;
    std::size_t most;
    std::initializer_list<std::size_t> numbers;  // which arguments are integers
    const char* usage;
};

// Indexed by step_word.
const step_form step_forms[] = {
    {step_word::start, "start", 0, 1, {}, "start [PATH]"},
    {step_word::pick, "pick", 3, 3, {2}, "pick PANEL CONTROL ITEM"},
    {step_word::press, "press", 3, 3, {}, "press PANEL CONTROL COMMAND"},
    {step_word::status, "status", 3, 3, {0, 1}, "status DEVICE INDEX TEXT"},
    {step_word::route, "route", 3, 3, {0, 1, 2}, "route DEVICE SOURCE DESTINATION"},
    {step_word::wait, "wait", 1, 1, {0}, "wait MILLISECONDS"},
    {step_word::request, "request", 0, 1, {}, "request [TEXT]"},
    {step_word::value, "value", 1, 1, {0}, "value NUMBER"},
    {step_word::record, "record", 0, 1, {}, "record [TEXT]"},
    {step_word::tick, "tick", 1, 1, {0}, "tick ID"},
    {step_word::use, "use", 1, 1, {0}, "use N"},
    {step_word::unload, "unload", 0, 0, {}, "unload"},
    {step_word::sent, "sent", 0, 0, {}, "sent TEXT"},
    {step_word::nothing, "nothing", 0, 0, {}, "nothing"},
    {step_word::forget, "forget", 0, 0, {}, "forget"},
    {step_word::answer, "answer", 0, 1, {}, "answer [TEXT]"},
    {step_word::control, "control", 4, 4, {}, "control PANEL CONTROL COMMAND VALUE"},
    {step_word::routed, "routed", 3, 3, {0, 1, 2}, "routed DEVICE SOURCE DESTINATION"},
    {step_word::timer, "timer", 2, 2, {0}, "timer ID running|stopped"},
};
// Checks the count only; step_word_name also needs the rows in the order of the enum, since it
// uses the word's value as the index.
static_assert(sizeof step_forms / sizeof *step_forms == step_word_count, "one form per step word");

// The forms by the first letter and the length of their word, so that
// finding one compares a word or two, not all of them.
constexpr std::size_t longest_word = 7;
struct form_table {
    const step_form* slots[26][longest_word + 1][2] = {};
    form_table() {
        for (const step_form& form : step_forms) {
            const step_form** slot = slots[form.name[0] - 'a'][form.name.size()];
            if (slot[1] != nullptr) std::abort();  // a third word of one letter and length: widen the slots
            slot[slot[0] == nullptr ? 0 : 1] = &form;
        }
    }
};
const form_table forms_by_word;

const step_form* find_form(std::string_view word) {
    if (word.empty() || word.size() > longest_word || word[0] < 'a' || word[0] > 'z') return nullptr;
    const step_form* const* slot = forms_by_word.slots[word[0] - 'a'][word.size()];
    for (int i = 0; i < 2 && slot[i] != nullptr; ++i) {
        if (same_text(word, slot[i]->name)) return slot[i];
    }
    return nullptr;
}

// A word of a step written back as the reader takes it: in quotes when it
// holds a space or is empty (double quotes when it holds a single one).
std::string quoted_word(std::string_view word) {
    if (!word.empty() && word.find_first_of(" \t'\"") == std::string_view::npos) return std::string(word);
    const char quote = word.find('\'') == std::string_view::npos ? '\'' : '"';
    return quote + std::string(word) + quote;
}

// The rest of a line: `sent` takes it as it stands; every other step takes
// words, and its last argument, when a text, takes a text with spaces only
// in quotes. For a step with words past its last text, the line as it would
// read with those words quoted as that text (empty when that is not it).
std::string quoted_rest(const step_form& form, const step_view& step) {
    const std::size_t last = form.most - 1;
    const bool last_is_text = form.most > 0 && form.word != step_word::timer &&
                              std::find(form.numbers.begin(), form.numbers.end(), last) == form.numbers.end();
    if (!last_is_text || step.args.size() <= form.most) return "";
    std::string line(form.name);
    for (std::size_t at = 0; at < last; ++at) line += " " + quoted_word(step.args[at]);
    std::string text(step.args[last]);
    for (std::size_t at = last + 1; at < step.args.size(); ++at) text += " " + std::string(step.args[at]);
    return line + " " + quoted_word(text);
}

bool check_step(const step_form& form, step_view& step, std::string& error) {
    if (form.word == step_word::sent) {
        if (step.rest.empty()) {
            error = "expected: sent TEXT";
            return false;
        }
        return true;
    }
    if (step.args.size() < form.least || step.args.size() > form.most) {
        error = std::string("expected: ") + form.usage;
        const std::string fixed = quoted_rest(form, step);
        if (!fixed.empty()) error += "; quote a text with spaces: `" + echoed(fixed) + "`";
        return false;
    }
    std::size_t count = 0;
    for (const std::size_t index : form.numbers) {
        std::int32_t value = 0;
        if (!parse_int(step.args[index], value)) {
            error =
                "argument " + std::to_string(index + 1) + " must be a number, got '" + echoed(step.args[index]) + "'";
            return false;
        }
        step.numbers[count++] = value;
    }
    if (form.word == step_word::wait && step.numbers[0] < 0) {
        error = "wait takes a time of 0 or more milliseconds";
        return false;
    }
    if (form.word == step_word::timer && step.args[1] != "running" && step.args[1] != "stopped") {
        error = "expected: timer ID running|stopped";
        return false;
    }
    return true;
}

}  // namespace

const char* step_word_name(step_word word) { return step_forms[static_cast<int>(word)].name.data(); }

bool scenario_reader::open(const std::string& path, input_error& error, const std::string& opened) {
    return lines_.open(path, error, {"sent"}, opened);
}

std::string_view scenario_reader::step_text() const {
    // Trimming spaces and tabs only moves the ends of the view; no text is copied.
    std::string_view text = lines_.line_text();
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool scenario_reader::next(scenario_step& step, input_error& error) {
    if (!next(view_, error)) return false;
    step.line = view_.line;
    step.word = view_.word;
    step.args.assign(view_.args.begin(), view_.args.end());
    step.rest.assign(view_.rest);
    std::size_t numbers = 0;
    for (const step_form& form : step_forms) {
        if (form.word == view_.word) numbers = form.numbers.size();
    }
    step.numbers.assign(view_.numbers, view_.numbers + numbers);
    return true;
}

bool scenario_reader::next_line(step_view& step, const remembered_step*& found, input_error& error) {
    std::string_view text;
    while (lines_.next_text_line(text)) {
        remembered_step* slot = nullptr;
        if (text.size() <= longest_remembered) {
            slot = &memo_[static_cast<std::size_t>(text_hash(text) >> 54) % remembered_steps];
            if (slot->kept && same_text(slot->text, text)) {
                follow(slot);
                found = slot;
                return true;
            }
        }
        if (!lines_.cut(text, line_, error)) return false;
        if (line_.tokens.empty()) continue;  // a blank or comment line
        if (!read_step(step, error)) return false;
        if (slot != nullptr) remember(*slot, text, step);
        follow(slot);
        found = nullptr;
        return true;
    }
    error.message.clear();
    return false;
}

bool scenario_reader::read_step(step_view& step, input_error& error) {
    step.line = line_.number;
    step.args = step_words(line_.tokens.data() + 1, line_.tokens.size() - 1);
    step.rest = line_.rest;
    // "sent", the one raw word, needs no look-up.
    const step_form* form =
        line_.raw == 0 ? &step_forms[static_cast<int>(step_word::sent)] : find_form(line_.tokens[0]);
    std::string problem;
    if (form == nullptr) {
        problem = "unknown word '" + echoed(line_.tokens[0]) + "'";
    } else {
        step.word = form->word;
        if (check_step(*form, step, problem)) return true;
    }
    error.message = located(path(), line_.number, problem);
    return false;
}

void scenario_reader::remember(remembered_step& slot, std::string_view text, const step_view& step) {
    slot.kept = slot.guessable = false;
    if (step.args.size() > most_args) return;
    slot.text.assign(text);
    // The step's texts, moved from the line read into the memo's copy of it.
    const char* const copy = slot.text.data();
    const auto moved = [&](std::string_view part) {
        return part.empty() ? std::string_view() : std::string_view(copy + (part.data() - text.data()), part.size());
    };
    for (std::size_t i = 0; i < step.args.size(); ++i) slot.args[i] = moved(step.args[i]);
    slot.step = step;
    slot.step.args = step_words(slot.args, step.args.size());
    slot.step.rest = moved(step.rest);
    slot.kept = true;
    slot.guessable = text.empty() || text.back() != '\r';
}

bool read_scenario(const std::string& path, scenario& out, input_error& error) {
    out = scenario{};
    out.path = path;
    scenario_reader reader;
    if (!reader.open(path, error)) return false;
    scenario_step step;
    while (reader.next(step, error)) out.steps.push_back(step);
    // The loop ends the same way at the end of the file and on a bad line; an empty message means
    // the end.
    return error.message.empty();
}

namespace {

// The steps that read the texts a panel sent.
bool reads_texts(step_word word) {
    return word == step_word::sent || word == step_word::nothing || word == step_word::forget;
}

// The steps that end a stretch (text_stretch).
bool ends_stretch(step_word word) {
    return word == step_word::forget || word == step_word::start || word == step_word::use ||
           word == step_word::nothing;
}

// Counts the step of `word` at `line` into `stretch`; true when it ends it.
bool add_to_stretch(text_stretch& stretch, step_word word, int line) {
    if (word == step_word::sent) ++stretch.sents;
    if (!ends_stretch(word)) return false;
    stretch.end_line = line;
    stretch.ends_with_nothing = word == step_word::nothing;
    return true;
}

}  // namespace

bool check_scenario(const std::string& path, input_error& error, scenario_outline* outline) {
    scenario_reader reader;
    if (!reader.open(path, error)) return false;
    scenario_outline learnt;
    step_word word = step_word::start;
    int line = 0;
    text_stretch stretch;
    while (reader.next_word(word, line, error)) {
        if (reads_texts(word)) learnt.last_text_check = line;
        if (!add_to_stretch(stretch, word, line)) continue;
        if (!learnt.read_ahead) learnt.stretches.push_back(stretch);
        stretch = text_stretch{};
        if (learnt.stretches.size() == scenario_outline::most_stretches) {
            learnt.stretches = std::vector<text_stretch>();  // too many to keep: read ahead
            learnt.read_ahead = true;
        }
    }
    stretch.end_line = INT_MAX;
    if (!learnt.read_ahead) learnt.stretches.push_back(stretch);
    if (outline != nullptr) *outline = std::move(learnt);
    return error.message.empty();
}

bool stretch_reader::open(const std::string& path, input_error& error, const std::string& opened) {
    return lines_.open(path, error, {}, opened);
}

text_stretch stretch_reader::next() {
    text_stretch stretch;
    std::string_view word;
    while (lines_.next_word(word)) {
        const step_form* form = find_form(word);
        if (form == nullptr) continue;  // a bad line: the check has told of it
        if (add_to_stretch(stretch, form->word, lines_.line_number())) return stretch;
    }
    stretch.end_line = INT_MAX;
    return stretch;
}

}  // namespace mivo_host_emu
