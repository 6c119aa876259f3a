// Choice tapes: reading choices from them, their text, their mutations.
#include "check/drivers/choices.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mivo_host_emu {
namespace {

// A number mixed from `value` and `salt` (splitmix64's finaliser), for the
// choices past a row's end.
std::uint32_t mixed(std::uint64_t value, std::uint64_t salt) {
    std::uint64_t z = value + 0x9e3779b97f4a7c15ull * (salt + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return static_cast<std::uint32_t>(z ^ (z >> 31));
}

}  // namespace

void tape_choices::begin_event() {
    row_ = next_ < tape_.size() ? next_ : tape_.size();
    if (next_ < tape_.size()) ++next_;
    drawn_ = 0;
    started_ = true;
}

int tape_choices::below(int limit) {
    if (limit <= 1 || tape_.empty()) return 0;
    if (!started_) begin_event();
    const event_row& row = tape_[std::min(row_, tape_.size() - 1)];
    const std::size_t at = drawn_++;
    const std::uint32_t value = at < row.size() ? row[at] : mixed(row[at % row.size()], at);
    return static_cast<int>(value % static_cast<std::uint32_t>(limit));
}

std::string tape_text(const choice_tape& tape) {
    std::string text;
    char number[12];
    for (const event_row& row : tape) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            std::snprintf(number, sizeof number, i == 0 ? "%x" : " %x", row[i]);
            text += number;
        }
        text += '\n';
    }
    return text;
}

bool read_tape_text(const std::string& text, choice_tape& tape) {
    tape.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        event_row row{};
        const char* at = line.c_str();
        for (std::uint32_t& value : row) {
            char* after = nullptr;
            const unsigned long long read = std::strtoull(at, &after, 16);
            if (after == at || read > 0xffffffffull) return false;
            value = static_cast<std::uint32_t>(read);
            at = after;
        }
        if (*at != '\0') return false;
        tape.push_back(row);
    }
    return true;
}

bool read_tape_file(const std::string& path, choice_tape& tape) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    return read_tape_text(text.str(), tape);
}

event_row tape_mutator::fresh_row() {
    event_row row;
    for (std::uint32_t& value : row) value = static_cast<std::uint32_t>(random_());
    return row;
}

choice_tape tape_mutator::fresh_tape(std::size_t rows) {
    choice_tape tape;
    for (std::size_t i = 0; i < rows; ++i) tape.push_back(fresh_row());
    return tape;
}

void tape_mutator::edit(choice_tape& tape, const choice_tape& other) {
    // Half the edits near the end, where a kept tape did what was new.
    const std::size_t at =
        below(2) == 0 ? tape.size() - 1 - below(std::min<std::size_t>(4, tape.size())) : below(tape.size());
    // Half the rows of the other its last, what was new there.
    const auto other_row = [&]() -> const event_row& {
        return below(2) == 0 ? other.back() : other[below(other.size())];
    };
    switch (below(12)) {
    case 0: {  // the event's arguments drawn again from a choice on: its kind, and often its target, kept
        for (std::size_t slot = 1 + below(3); slot < choices_per_event; ++slot)
            tape[at][slot] = static_cast<std::uint32_t>(random_());
        break;
    }
    case 10: tape[at][below(choices_per_event)] = static_cast<std::uint32_t>(random_()); break;
    case 1: tape[at] = fresh_row(); break;
    case 2: tape.insert(tape.begin() + static_cast<std::ptrdiff_t>(at), fresh_row()); break;
    case 3:
        if (tape.size() > 1) tape.erase(tape.begin() + static_cast<std::ptrdiff_t>(at));
        break;
    case 4: {  // a stretch repeated after itself
        const std::size_t length = 1 + below(std::min<std::size_t>(8, tape.size() - at));
        const choice_tape stretch(tape.begin() + static_cast<std::ptrdiff_t>(at),
                                  tape.begin() + static_cast<std::ptrdiff_t>(at + length));
        tape.insert(tape.begin() + static_cast<std::ptrdiff_t>(at + length), stretch.begin(), stretch.end());
        break;
    }
    case 5:
        for (std::size_t i = 1 + below(8); i > 0; --i) tape.push_back(fresh_row());
        break;
    case 8:
    case 9: {  // a stretch of fresh events inserted: new ways to where the tape led
        choice_tape stretch;
        for (std::size_t i = 1 + below(16); i > 0; --i) stretch.push_back(fresh_row());
        tape.insert(tape.begin() + static_cast<std::ptrdiff_t>(at), stretch.begin(), stretch.end());
        break;
    }
    case 6:  // an event of the other inserted
        if (!other.empty()) tape.insert(tape.begin() + static_cast<std::ptrdiff_t>(at), other_row());
        break;
    case 7:  // an event replaced by one of the other
        if (!other.empty()) tape[at] = other_row();
        break;
    default:  // the head of this one, the tail of the other
        if (!other.empty()) {
            const std::size_t from = below(other.size());
            tape.resize(at + 1);
            tape.insert(tape.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
        }
        break;
    }
}

choice_tape tape_mutator::mutate(const choice_tape& tape, const choice_tape& other, std::size_t most_rows) {
    choice_tape out = tape.empty() ? choice_tape{fresh_row()} : tape;
    for (std::size_t edits = 1 + below(4); edits > 0; --edits) edit(out, other);
    if (out.size() > most_rows) out.resize(most_rows);
    if (out.empty()) out.push_back(fresh_row());
    return out;
}

}  // namespace mivo_host_emu
