// Scenario files: one step a line (format in host/README.md), each parsed
// once into a typed step: its word, its arguments, its numbers checked. The
// reader hands out one step at a time, so a scenario of any length is read in
// the memory of one block and of a bounded memo of the lines read lately; a
// player takes it as a step_view, whose texts stay in the reader's block, so
// that a step costs no copy.
#ifndef MIVO_HOST_SCENARIO_FILE_H
#define MIVO_HOST_SCENARIO_FILE_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/text_file.h"

namespace mivo_host_emu {

// Every step word; the order is that of the form table in scenario_file.cpp.
enum class step_word {
    start,
    pick,
    press,
    status,
    route,
    wait,
    request,
    value,
    record,
    tick,
    use,
    unload,  // events
    sent,
    nothing,
    forget,
    answer,
    control,
    routed,
    timer  // expectations
};
constexpr int step_word_count = 19;

// The arguments of a step as views into its line.
class step_words {
public:
    step_words() = default;
    step_words(const std::string_view* words, std::size_t count) : words_(words), count_(count) {}
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const std::string_view& operator[](std::size_t index) const { return words_[index]; }
    const std::string_view* begin() const { return words_; }
    const std::string_view* end() const { return words_ + count_; }

private:
    const std::string_view* words_ = nullptr;
    std::size_t count_ = 0;
};

// The most numeric arguments a step has ("route" and "routed").
constexpr std::size_t most_step_numbers = 3;

// One step as the reader hands it out: valid until its next step.
struct step_view {
    int line = 0;
    step_word word = step_word::start;
    step_words args;                                      // the tokens after the word
    std::string_view rest;                                // "sent": the expected text, verbatim
    std::int32_t numbers[most_step_numbers] = {0, 0, 0};  // the numeric arguments, in order
};

// A step that owns its texts (a whole scenario read into memory).
struct scenario_step {
    int line = 0;
    step_word word = step_word::start;
    std::vector<std::string> args;      // the tokens after the word
    std::string rest;                   // "sent": the expected text, verbatim
    std::vector<std::int32_t> numbers;  // the numeric arguments, in order
};

// The word as the file spells it.
const char* step_word_name(step_word word);

class scenario_reader {
public:
    // Opens a scenario file (`opened`, when not empty: the same file from
    // the root); false with `error` ("path: ..."). Messages name `path`.
    bool open(const std::string& path, input_error& error, const std::string& opened = "");
    // The next step; false at the end, or on a bad line with `error` set
    // ("path:N: ...").
    bool next(step_view& step, input_error& error) {
        const remembered_step* found = guessed();
        if (found == nullptr && !next_line(step, found, error)) return false;
        if (found != nullptr) {
            step = found->step;
            step.line = lines_.line_number();
        }
        return true;
    }
    // The same, copied.
    bool next(scenario_step& step, input_error& error);
    // Only the word and the line of the next step, checked as `next` checks it.
    bool next_word(step_word& word, int& line, input_error& error) {
        const remembered_step* found = guessed();
        if (found == nullptr && !next_line(view_, found, error)) return false;
        word = found != nullptr ? found->step.word : view_.word;
        line = lines_.line_number();
        return true;
    }
    const std::string& path() const { return lines_.path(); }
    // The line of the last step `next` returned, as written, without the
    // spaces around it; valid until the next call of `next`.
    std::string_view step_text() const;

private:
    // The step of a line read lately: a scenario repeats its lines, and a
    // line found here is not cut and checked again. The step's texts point
    // into the memo's copy of the line. A scenario repeats its lines in the
    // same order too: the lines that came next last time are tried first
    // (text_order).
    static constexpr std::size_t most_args = 4;  // "control"
    struct remembered_step {
        std::string text;  // the line as written
        bool kept = false;
        // Kept, and not ending in "\r", which text_reader::next_text_line_if
        // cannot take: a guess may be this line.
        bool guessable = false;
        step_view step;  // its line aside, the step of `text`
        std::string_view args[most_args];
    };
    static constexpr std::size_t remembered_steps = 1024;
    static constexpr std::size_t longest_remembered = 240;  // longer lines are cut each time
    using line_order = text_order<remembered_steps>;
    // The remembered step of the next line when it is one of the order's
    // guesses; else null, and nothing is read.
    const remembered_step* guessed() {
        if (const remembered_step* found = guess(order_.first_guess())) return found;
        return guess(order_.second_guess());
    }
    const remembered_step* guess(std::uint16_t at) {
        if (at == line_order::none) return nullptr;
        remembered_step& slot = memo_[at];
        std::string_view text;
        if (!slot.guessable || !lines_.next_text_line_if(slot.text, text)) return nullptr;
        order_.saw(at);
        return &slot;
    }
    // Reads the next line that holds a step: `found` is its remembered step,
    // or null when it was cut and checked into `step`.
    bool next_line(step_view& step, const remembered_step*& found, input_error& error);
    // Cuts and checks the line just read into `step`.
    bool read_step(step_view& step, input_error& error);
    void remember(remembered_step& slot, std::string_view text, const step_view& step);
    // `slot` (null: none) holds the line just read.
    void follow(const remembered_step* slot) {
        order_.saw(slot != nullptr ? static_cast<std::uint16_t>(slot - memo_.get()) : line_order::none);
    }

    text_reader lines_;
    line_view line_;
    step_view view_;  // for next(scenario_step&)
    std::unique_ptr<remembered_step[]> memo_{new remembered_step[remembered_steps]};
    line_order order_;
};

// Reads a whole scenario file, checking every line; for a check before a run
// and for tests. False with `error`.
struct scenario {
    std::string path;
    std::vector<scenario_step> steps;
};
bool read_scenario(const std::string& path, scenario& out, input_error& error);

// The steps up to one "forget", "start", "use" or "nothing" (or the end): the
// texts a panel sends within it are read only by its `sent` steps, each
// taking the oldest one, and by that `nothing`.
struct text_stretch {
    int end_line = 0;                // the line of the step that ends it; INT_MAX for the end of the file
    std::size_t sents = 0;           // its `sent` steps
    bool ends_with_nothing = false;  // it ends with a `nothing`, which shows what waits
};

// Reads a checked scenario file a stretch at a time, ahead of its play, so
// that a player knows how many texts a later step can read; in the memory of
// the reader's block, however long the file or its stretches.
class stretch_reader {
public:
    // As scenario_reader::open.
    bool open(const std::string& path, input_error& error, const std::string& opened = "");
    // The stretch after the last one (the first: from the top of the file);
    // after the file's last one, an empty one that ends at INT_MAX.
    text_stretch next();

private:
    text_reader lines_;
};

// What a check of a whole scenario file learns for its run, in a bounded
// memory whatever the file's length.
struct scenario_outline {
    // The line of the last step that reads the texts a panel sent ("sent",
    // "nothing", "forget"); 0 when none does. After it no text is kept.
    int last_text_check = 0;
    // The file's stretches in order, one for each "forget", "start", "use"
    // and "nothing" and one for the end, while there are at most
    // `most_stretches`; for a file with more, none, and `read_ahead`: a
    // player reads them with a stretch_reader.
    static constexpr std::size_t most_stretches = 4096;
    std::vector<text_stretch> stretches;
    bool read_ahead = false;
};

// Checks every line of a scenario file without keeping any; fills `outline`
// when given.
bool check_scenario(const std::string& path, input_error& error, scenario_outline* outline = nullptr);

}  // namespace mivo_host_emu

#endif
