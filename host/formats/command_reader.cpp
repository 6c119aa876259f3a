// Splitting and checking of panel command texts.
#include "formats/command_reader.h"

#include "formats/text_file.h"
#include "formats/text_safety.h"

#include <cstring>

namespace mivo_host_emu {
namespace {

// Reads a panel command text in two steps. split_command_text cuts it into a two-letter word and
// its fields, looking only at spaces and quotes; check_command_form then finds the word in the
// table of commands and tests the number and kind of the fields. The second step works on the
// read_command filled by the first, so the order matters. Both stop at the first problem, return
// false and describe it in `error`.
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// Indexes count from 0 but messages from 1, so index 0 is reported as "field 1".
std::string field_name(std::size_t index) { return "field " + std::to_string(index + 1); }

// Reads one field starting at `at` (just after its space); advances `at` past it.
bool read_field(std::string_view text, std::size_t& at, text_field& field, std::string& error, std::size_t index) {
    if (at >= text.size()) {
        error = "space at the end";
        return false;
    }
    if (text[at] == ' ') {
        error = "two spaces before " + field_name(index);
        return false;
    }
    const std::size_t size = text.size();
    if (text[at] == '\'') {
        // The closing quote is the first one followed by a space or the end.
        std::size_t close = at + 1;
        while (true) {
            const void* quote = close < size ? std::memchr(text.data() + close, '\'', size - close) : nullptr;
            if (quote == nullptr) {
                error = "unclosed quote in " + field_name(index);
                return false;
            }
            close = static_cast<std::size_t>(static_cast<const char*>(quote) - text.data());
            if (close + 1 == size || text[close + 1] == ' ') break;
            ++close;
        }
        field.quoted = true;
        field.text = text.substr(at + 1, close - at - 1);
        at = close + 1;
        return true;
    }
    std::size_t end = at;
    bool quote = false;
    for (; end < size && text[end] != ' '; ++end) quote = quote || text[end] == '\'';
    field.quoted = false;
    field.text = text.substr(at, end - at);
    if (quote) {
        error = "stray quote in " + field_name(index);
        return false;
    }
    at = end;
    return true;
}

bool check_field(text_field& field, char kind, const mivo_host_command& form, std::size_t index, std::string& error) {
    std::int32_t& number = field.number;
    switch (kind) {
    case 't':
        if (field.quoted) return true;
        error = field_name(index) + " must be a quoted text";
        return false;
    case 'n':
        if (!field.quoted && parse_number_field(field.text, number)) return true;
        error = field_name(index) + " must be a decimal number, got " +
                (field.quoted ? "'" + echoed(field.text) + "'" : echoed(field.text));
        return false;
    case 'f':
        if (!field.quoted && (field.text == "0" || field.text == "1")) return true;
        error = field_name(index) + " must be the flag 0 or 1";
        return false;
    case 'o':
        if (field.quoted && form.option != nullptr && field.text == form.option) return true;
        error = field_name(index) + " must be the option '" + (form.option ? form.option : "") + "'";
        return false;
    default: error = "bad form"; return false;
    }
}

}  // namespace

bool split_command_text(std::string_view text, read_command& out, std::string& error) {
    out.word = std::string_view();
    out.fields.clear();
    out.form = nullptr;
    if (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        error = "line end at the end";
        return false;
    }
    if (text.size() < 2 || !is_upper(text[0]) || !is_upper(text[1]) || (text.size() > 2 && text[2] != ' ')) {
        error = "the text must begin with a word of two upper-case letters";
        return false;
    }
    out.word = text.substr(0, 2);
    std::size_t at = 2;
    while (at < text.size()) {
        ++at;  // the single space before the field
        text_field field;
        if (!read_field(text, at, field, error, out.fields.size())) return false;
        out.fields.push_back(field);
        if (at < text.size() && text[at] != ' ') {
            error = "no space after " + field_name(out.fields.size() - 1);
            return false;
        }
    }
    return true;
}

const mivo_host_command* find_host_command(std::string_view word) {
    if (word.size() != 2) return nullptr;
    for (const mivo_host_command& command : mivo_host_commands) {
        if (word[0] == command.word[0] && word[1] == command.word[1] && command.word[2] == '\0') return &command;
    }
    return nullptr;
}

bool check_command_form(read_command& out, std::string& error) {
    out.form = find_host_command(out.word);
    if (out.form == nullptr) {
        error = "unknown command word " + echoed(out.word);
        return false;
    }
    const std::size_t most = std::strlen(out.form->fields);
    const std::size_t least = static_cast<std::size_t>(out.form->required);
    if (out.fields.size() < least || out.fields.size() > most) {
        error = std::string(out.word) + " takes " +
                (least == most ? std::to_string(most) : std::to_string(least) + " to " + std::to_string(most)) +
                " fields, got " + std::to_string(out.fields.size());
        return false;
    }
    for (std::size_t i = 0; i < out.fields.size(); ++i) {
        if (!check_field(out.fields[i], out.form->fields[i], *out.form, i, error)) {
            error = std::string(out.word) + ": " + error;
            return false;
        }
    }
    return true;
}

bool parse_number_field(std::string_view text, std::int32_t& value) {
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) at = 1;
    if (at >= text.size()) return false;
    if (text[at] == '0' && (text.size() - at > 1 || negative)) return false;  // leading zero, "-0"
    std::int64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return false;
        magnitude = magnitude * 10 + (text[at] - '0');
        if (magnitude > 2147483648LL) return false;
    }
    if (!negative && magnitude > 2147483647LL) return false;
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}

std::size_t command_memo::pair_of(std::string_view text) {
    return static_cast<std::size_t>(text_hash(text) >> 56) % (slots / 2) * 2;
}

bool command_memo::keeps(const entry& slot, std::string_view text) { return slot.kept && same_text(slot.text, text); }

command_reading command_memo::read(std::string_view text, const read_command*& out, std::string& error) {
    entry* const pair = &entries_[pair_of(text)];
    ++reads_;
    for (entry* each = pair; each != pair + 2; ++each) {
        if (!keeps(*each, text)) continue;
        each->used = reads_;
        out = &each->command;
        return command_reading::ok;
    }
    // An empty one of the pair takes it, else the one read longer ago gives way.
    entry& found = !pair[0].kept ? pair[0] : !pair[1].kept ? pair[1] : pair[0].used <= pair[1].used ? pair[0] : pair[1];
    out = &found.command;
    found.kept = false;
    found.used = reads_;
    found.text.assign(text);
    if (!split_command_text(found.text, found.command, error)) return command_reading::malformed;
    if (!check_command_form(found.command, error)) return command_reading::bad_form;
    found.kept = true;
    return command_reading::ok;
}

}  // namespace mivo_host_emu
