// Reading the command texts a panel sends with code 0: the split into word
// and fields, and the check of both against the forms of mivo_host.h.
#ifndef MIVO_HOST_COMMAND_READER_H
#define MIVO_HOST_COMMAND_READER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mivo_host.h"

namespace mivo_host_emu {

struct text_field {
    bool quoted = false;
    std::string_view text;    // without its quotes, in the text that was split
    std::int32_t number = 0;  // a number field's value, set by check_command_form
};

// A command text as read: its word, its fields, and the form it was checked
// against. The texts are views into the text that was split, valid as long as
// it is; a reader that splits many texts keeps one read_command, whose
// storage is reused.
struct read_command {
    std::string_view word;
    std::vector<text_field> fields;
    const mivo_host_command* form = nullptr;  // the word's declared form; null when unknown
};

// Splits `text` into word and fields. On a malformed text returns false with
// `error` saying what is wrong (no word, double space, unclosed quote, ...).
bool split_command_text(std::string_view text, read_command& out, std::string& error);

// The declared form of `word`, or null.
const mivo_host_command* find_host_command(std::string_view word);

// Checks the fields of a split text against its word's form: count and kinds.
// Sets `out.form`; returns false with `error` for an unknown word or a bad field.
bool check_command_form(read_command& out, std::string& error);

// A number field's value; false when `text` is not a plain signed 32-bit decimal.
bool parse_number_field(std::string_view text, std::int32_t& value);

// How reading a command text went.
enum class command_reading { ok, malformed, bad_form };

// The command texts read lately, split and checked: a panel sends the same
// few texts again and again, so a text read before is found instead of read
// again. What it gives is exactly what split_command_text and
// check_command_form give for the text; only texts that passed are kept. It
// owns a copy of each text it keeps, and a fixed number of them.
class command_memo {
public:
    // Reads `text`: `ok` with `out` pointing at its split (valid until the
    // next call), or the step that refused it with `error` set as those two
    // functions set it.
    command_reading read(std::string_view text, const read_command*& out, std::string& error);

private:
    struct entry {
        std::string text;  // the text the command's views point into
        read_command command;
        bool kept = false;
        std::uint64_t used = 0;  // when it was last read (reads_), to choose which of a pair gives way
    };
    // The slots in pairs: a text is kept in one of the two of its pair, so
    // that two texts of one pair do not push each other out in turn.
    static constexpr std::size_t slots = 512;
    // The first slot of the pair that keeps `text`.
    static std::size_t pair_of(std::string_view text);
    static bool keeps(const entry& slot, std::string_view text);
    entry entries_[slots];
    std::uint64_t reads_ = 0;
};

}  // namespace mivo_host_emu

#endif
