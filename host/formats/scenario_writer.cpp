// Writing scenarios.
#include "formats/scenario_writer.h"

#include <array>

namespace mivo_host_emu {
namespace {

// What a text holds that decides how it is written, found in one pass.
struct word_kinds {
    bool single_quote = false;
    bool double_quote = false;
    bool line_break = false;
    bool blank = false;  // a space or a tab
};

// Looks at the whole text even after a bad character turns up, so `word` can both refuse a text
// and choose its quote from the one result.
word_kinds kinds_of(const std::string& text) {
    word_kinds kinds;
    for (const char c : text) {
        switch (c) {
        case '\'': kinds.single_quote = true; break;
        case '"': kinds.double_quote = true; break;
        case '\r':
        case '\n': kinds.line_break = true; break;
        case ' ':
        case '\t': kinds.blank = true; break;
        default: break;
        }
    }
    return kinds;
}

// One kind of quote is fine, as the other can enclose it: it's is written as "it's". With both
// kinds no enclosing quote is left, since the format has no escape.
bool writable(const word_kinds& kinds) { return !(kinds.single_quote && kinds.double_quote) && !kinds.line_break; }

bool has_line_break(const std::string& text) {
    return text.find('\n') != std::string::npos || text.find('\r') != std::string::npos;
}

}  // namespace

// As writable(kinds_of(text)), found quicker (the drivers of check ask it of
// every text they draw): a short text a character at a time, a long one
// with a scan of memory for each kind.
bool scenario_writer::writable_word(const std::string& text) {
    if (text.size() <= 64) {
        // 1: a single quote, 2: a double quote, 4: a line break.
        static const auto kinds = [] {
            // Built once, on the first call. The casts to unsigned char here and in the loop keep
            // a byte above 127 from becoming a negative index where char is signed.
            std::array<unsigned char, 256> table{};
            table[static_cast<unsigned char>('\'')] = 1;
            table[static_cast<unsigned char>('"')] = 2;
            table[static_cast<unsigned char>('\n')] = table[static_cast<unsigned char>('\r')] = 4;
            return table;
        }();
        unsigned found = 0;
        for (const char c : text) found |= kinds[static_cast<unsigned char>(c)];
        // The bits add up over the text: a single quote alone gives 1 and passes, both quotes give
        // 3 and fail. Both quotes and a line break give 7, which is not 3, so the line break bit
        // needs its own test.
        return found != 3 && (found & 4) == 0;
    }
    const bool both_quotes = text.find('\'') != std::string::npos && text.find('"') != std::string::npos;
    return !both_quotes && !has_line_break(text);
}

bool scenario_writer::writable_rest(const std::string& text) { return !text.empty() && !has_line_break(text); }

// A bare word when the reader takes it back whole, else quoted with the quote it does not hold.
std::string scenario_writer::word(const std::string& text) {
    // A refused text becomes "?" and sets the flag; the caller still finishes its line, and `step`
    // then sees the flag.
    const word_kinds kinds = kinds_of(text);
    if (!writable(kinds)) {
        unwritable_ = true;
        return "?";
    }
    // A '#' matters only in front, where the reader would take the rest of the line as a comment;
    // a#b stays bare. An empty text must be quoted, as '', or the argument would vanish and the
    // later ones move up.
    const bool bare = !text.empty() && text[0] != '#' && !kinds.blank && !kinds.single_quote && !kinds.double_quote;
    if (bare) return text;
    const char quote = kinds.single_quote ? '"' : '\'';
    std::string quoted_word;
    quoted_word.reserve(text.size() + 2);
    quoted_word += quote;
    quoted_word += text;
    quoted_word += quote;
    return quoted_word;
}

void scenario_writer::line(const std::string& text) {
    if (output_) return output_(text);
    lines_.push_back(text);
}

scenario_writer scenario_writer::continued() const {
    // The output and a pending `unwritable_` are not taken over. Time not yet written is: with 500
    // written and now at 800, the copy's first step is preceded by "wait 300".
    scenario_writer copy;
    copy.written_until_ = written_until_;
    copy.now_ = now_;
    return copy;
}

void scenario_writer::comment(const std::string& text) {
    std::size_t from = 0;
    while (true) {
        // Each '\r' and '\n' ends a line by itself, so "a\r\nb" gives three comment lines, the
        // middle one empty. An empty text still gives one.
        const std::size_t end = text.find_first_of("\r\n", from);
        line("# " + text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) return;
        from = end + 1;
    }
}

void scenario_writer::at(std::int64_t milliseconds) {
    if (milliseconds > now_) now_ = milliseconds;
}

void scenario_writer::catch_up() {
    if (now_ > written_until_) {
        // Goes through `line`, not `step`: `step` calls back here first, and with `written_until_`
        // not yet moved that would never end.
        line("wait " + std::to_string(now_ - written_until_));
        written_until_ = now_;
    }
}

void scenario_writer::step(const std::string& words) {
    // The wait goes out even when the step itself turns into a comment, so later steps keep their
    // time.
    catch_up();
    if (unwritable_) {
        // Cleared before the comment is written, so one bad text costs only its own line.
        unwritable_ = false;
        comment("not written, a text of it has a line break or both quotes: " + words);
        return;
    }
    line(words);
}

void scenario_writer::start(const std::string& path_text) {
    step(path_text.empty() ? std::string("start") : "start " + word(path_text));
}

void scenario_writer::pick(const std::string& panel, const std::string& control, std::int32_t item) {
    step("pick " + word(panel) + " " + word(control) + " " + std::to_string(item));
}

void scenario_writer::press(const std::string& panel, const std::string& control, const std::string& command) {
    step("press " + word(panel) + " " + word(control) + " " + word(command));
}

void scenario_writer::status(std::int32_t device, std::int32_t index, const std::string& text) {
    step("status " + std::to_string(device) + " " + std::to_string(index) + " " + word(text));
}

void scenario_writer::route(std::int32_t device, std::int32_t source, std::int32_t destination) {
    step("route " + std::to_string(device) + " " + std::to_string(source) + " " + std::to_string(destination));
}

void scenario_writer::request(const std::string* text) {
    // Null leaves the argument out, while an empty text is written as '', so the two stay apart
    // when read back.
    step(text ? "request " + word(*text) : std::string("request"));
}

void scenario_writer::value(std::int32_t number) { step("value " + std::to_string(number)); }

void scenario_writer::record(const std::string& text) { step("record " + word(text)); }

void scenario_writer::tick(std::int32_t id) { step("tick " + std::to_string(id)); }

void scenario_writer::use(std::int32_t n) { step("use " + std::to_string(n)); }

void scenario_writer::wait(std::int64_t milliseconds) {
    if (milliseconds <= 0) return;
    // Time still owed joins this wait: with 500 written, now at 800 and 200 more, one "wait 500"
    // is written.
    at(now_ + milliseconds);
    catch_up();
}

void scenario_writer::unload() { step("unload"); }

void scenario_writer::sent(const std::string& text) {
    // The text goes out unquoted, so blanks and both kinds of quote may stand in it; the test is
    // therefore `writable_rest`, not that of `word`.
    if (!writable_rest(text)) unwritable_ = true;
    step("sent " + text);
}

void scenario_writer::answer(const std::string* text) { step(text ? "answer " + word(*text) : std::string("answer")); }

void scenario_writer::controls(const std::vector<panel_layout>& panels) {
    for (const panel_layout& panel : panels) {
        for (const control& each : panel.controls) {
            // One step for each value, so a value that cannot be written leaves the others in
            // place as checks.
            for (const auto& value : each.values)
                step("control " + word(panel.id) + " " + word(each.id) + " " + word(value.first) + " " +
                     word(value.second));
        }
    }
}

// Written in the one order of "route", "routed" and "RC": DEVICE SOURCE DESTINATION.
void scenario_writer::routed(std::int32_t device, std::int32_t source, std::int32_t destination) {
    step("routed " + std::to_string(device) + " " + std::to_string(source) + " " + std::to_string(destination));
}

void scenario_writer::timer(std::int32_t id, bool running) {
    step("timer " + std::to_string(id) + (running ? " running" : " stopped"));
}

std::string scenario_writer::text() const {
    std::size_t size = 0;
    // One more for each line's '\n', so the text is built in a single allocation.
    for (const std::string& each : lines_) size += each.size() + 1;
    std::string all;
    all.reserve(size);
    for (const std::string& each : lines_) {
        all += each;
        all += '\n';
    }
    return all;
}

}  // namespace mivo_host_emu
