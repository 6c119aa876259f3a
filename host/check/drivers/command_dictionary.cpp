// The battery's dictionary: samples, the module's literals, the layout's commands.
#include "check/drivers/command_dictionary.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unordered_set>
#include <utility>

#include "formats/text_file.h"
#include "formats/text_safety.h"

namespace mivo_host_emu {
namespace {

// A part [offset, offset + size) of the file's bytes.
struct byte_span {
    std::size_t offset = 0;
    std::size_t size = 0;
};

std::uint64_t read_le(const std::string& bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    if (at + width > bytes.size()) return 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= std::uint64_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The NUL-ended name of at most `most` bytes at `at`.
std::string name_at(const std::string& bytes, std::size_t at, std::size_t most) {
    const std::string field = bytes.substr(at, std::min(most, bytes.size() - at));
    return field.substr(0, field.find('\0'));
}

// The read-only data sections of an ELF file (little-endian, 32 or 64 bits).
std::vector<byte_span> elf_read_only(const std::string& bytes) {
    std::vector<byte_span> spans;
    if (bytes.size() < 64 ||
        bytes.compare(0, 4,
                      "\x7f"
                      "ELF") != 0 ||
        bytes[5] != 1)
        return spans;
    const bool wide = bytes[4] == 2;
    const std::size_t word = wide ? 8 : 4;
    const std::size_t table = read_le(bytes, wide ? 0x28 : 0x20, word);
    const std::size_t entry = read_le(bytes, wide ? 0x3a : 0x2e, 2);
    const std::size_t count = read_le(bytes, wide ? 0x3c : 0x30, 2);
    const std::size_t names_index = read_le(bytes, wide ? 0x3e : 0x32, 2);
    if (entry == 0 || names_index >= count || table + entry * count > bytes.size()) return spans;
    const auto section = [&](std::size_t i, std::size_t field_32, std::size_t field_64) {
        return static_cast<std::size_t>(read_le(bytes, table + i * entry + (wide ? field_64 : field_32), word));
    };
    const std::size_t names = section(names_index, 0x10, 0x18);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = names + static_cast<std::size_t>(read_le(bytes, table + i * entry, 4));
        if (at >= bytes.size()) continue;
        const std::string name = name_at(bytes, at, 16);
        if (starts_with(name, ".rodata")) spans.push_back(byte_span{section(i, 0x10, 0x18), section(i, 0x14, 0x20)});
    }
    return spans;
}

// The read-only data sections of a PE file (".rdata").
std::vector<byte_span> pe_read_only(const std::string& bytes) {
    std::vector<byte_span> spans;
    if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0) return spans;
    const std::size_t header = read_le(bytes, 0x3c, 4);
    if (header + 24 > bytes.size() || bytes.compare(header, 4, std::string("PE\0\0", 4)) != 0) return spans;
    const std::size_t count = read_le(bytes, header + 6, 2);
    const std::size_t table = header + 24 + read_le(bytes, header + 20, 2);
    for (std::size_t i = 0; i < count && table + 40 * (i + 1) <= bytes.size(); ++i) {
        const std::size_t at = table + 40 * i;
        const std::string name = name_at(bytes, at, 8);
        if (starts_with(name, ".rdata"))
            spans.push_back(byte_span{static_cast<std::size_t>(read_le(bytes, at + 20, 4)),
                                      static_cast<std::size_t>(read_le(bytes, at + 16, 4))});
    }
    return spans;
}

bool word_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool word_char(char c) { return word_start(c) || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-'; }
bool printable(char c) { return (c >= 0x20 && c < 0x7f) || c == '\t'; }

// A word without its trailing digits.
std::string stem_of(const std::string& word) {
    std::size_t end = word.size();
    while (end > 1 && word[end - 1] >= '0' && word[end - 1] <= '9') --end;
    return word.substr(0, end);
}

bool command_shaped_word(const std::string& word) {
    if (word.size() > 16) return false;
    for (const char c : word) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.')) return false;
    }
    return true;
}

// The words of the NUL-ended printable runs of `span`, added to `words` once each.
void collect_words(const std::string& bytes, byte_span span, std::vector<std::string>& words,
                   std::unordered_set<std::string>& seen) {
    const std::size_t end = std::min(bytes.size(), span.offset + span.size);
    std::size_t run = span.offset;
    for (std::size_t at = span.offset; at < end && words.size() < command_dictionary::most_words; ++at) {
        if (printable(bytes[at])) continue;
        if (bytes[at] == '\0') {
            for (std::size_t w = run; w < at;) {
                while (w < at && !word_start(bytes[w])) ++w;
                std::size_t stop = w;
                while (stop < at && word_char(bytes[stop])) ++stop;
                const std::size_t length = stop - w;
                if (length >= 2 && length <= 32) {
                    std::string word = bytes.substr(w, length);
                    if (seen.insert(stem_of(word)).second) words.push_back(std::move(word));
                }
                w = stop;
            }
        }
        run = at + 1;
    }
}

bool blank(char c) { return c == ' ' || c == '\t'; }
bool name_char(char c) { return word_start(c) || (c >= '0' && c <= '9') || c == '_' || c == '@'; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// What may follow a word on its line: blanks, then nothing or a comment.
bool rest_is_empty(const std::string& line, std::size_t at) {
    while (at < line.size() && blank(line[at])) ++at;
    return at == line.size() || line[at] == '#';
}

// The quoted word of `line` whose opening quote is at `at`; false with `error`.
bool quoted_word(const std::string& line, std::size_t at, std::string& word, std::string& error) {
    for (++at; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"') {
            if (rest_is_empty(line, at + 1)) return true;
            error = "text after the closing quote (one word a line)";
            return false;
        }
        if (c != '\\') {
            word += c;
            continue;
        }
        const char escaped = at + 1 < line.size() ? line[at + 1] : '\0';
        if (escaped == '\\' || escaped == '"') {
            word += escaped;
            ++at;
        } else if (escaped == 'x' && at + 3 < line.size() && hex_digit(line[at + 2]) >= 0 &&
                   hex_digit(line[at + 3]) >= 0) {
            word += static_cast<char>(hex_digit(line[at + 2]) * 16 + hex_digit(line[at + 3]));
            at += 3;
        } else {
            error = "bad escape " + echoed(line.substr(at, 2)) + " (a quoted word takes \\\\, \\\" and \\xNN)";
            return false;
        }
    }
    error = "the quote is not closed";
    return false;
}

// The word of one line (none for a blank or comment line); false with `error`.
bool line_word(const std::string& line, std::string& word, std::string& error) {
    std::size_t at = 0;
    while (at < line.size() && blank(line[at])) ++at;
    if (at == line.size() || line[at] == '#') return true;
    std::size_t name_end = at;
    while (name_end < line.size() && name_char(line[name_end])) ++name_end;
    if (line[at] == '"') {
        if (!quoted_word(line, at, word, error)) return false;
    } else if (name_end > at && line.compare(name_end, 2, "=\"") == 0) {
        if (!quoted_word(line, name_end + 1, word, error)) return false;
    } else {
        std::size_t end = at;
        while (end < line.size() && !blank(line[end])) ++end;
        word = line.substr(at, end - at);
        if (word.find_first_of("\"\\") != std::string::npos) {
            error = "a word with a quote or a backslash is written quoted: \"...\"";
            return false;
        }
        if (!rest_is_empty(line, end)) {
            error = "one word a line (a word with spaces is written quoted: \"...\")";
            return false;
        }
    }
    if (word.empty()) error = "an empty word";
    else if (word.find('\0') != std::string::npos) error = "a word holds no NUL byte (\\x00)";
    else if (word.find_first_of("\r\n") != std::string::npos) error = "a word holds no line break";
    return error.empty();
}

}  // namespace

bool read_dictionary_text(const std::string& text, const std::string& file_name, std::vector<std::string>& words,
                          std::string& error) {
    words.clear();
    std::unordered_set<std::string> seen;
    int number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        at = end + 1;
        ++number;
        std::string word;
        if (!line_word(line, word, error)) {
            error = located(file_name, number, error);
            return false;
        }
        if (!word.empty() && seen.insert(word).second) words.push_back(std::move(word));
    }
    return true;
}

bool read_dictionary_file(const std::string& path, std::vector<std::string>& words, std::string& error) {
    input_error problem;
    if (!check_input_file(path, problem)) {
        error = problem.message;
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        error = path + ": cannot read the file";
        return false;
    }
    return read_dictionary_text(text, path, words, error);
}

std::string dictionary_line(const std::string& word) {
    std::string line = "\"";
    for (const char c : word) {
        if (c == '"' || c == '\\') {
            line += '\\';
            line += c;
        } else if (c >= 0x20 && c < 0x7f) {
            line += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
            line += escaped;
        }
    }
    return line + "\"";
}

std::string operand_word(const mivo_explore_operand& operand) {
    const std::size_t size = std::min<std::size_t>(operand.size, mivo_explore_operand::most_bytes);
    if (size < 2) return std::string();
    const std::string word(reinterpret_cast<const char*>(operand.bytes), size);
    bool letter = false;
    for (const char c : word) {
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\'') return std::string();
        letter = letter || word_start(c);
    }
    return letter ? word : std::string();
}

compare_reader::compare_reader(const mivo_explore_compare_ring* ring)
    : ring_(ring), read_(ring != nullptr ? ring->written : 0) {}

void compare_reader::read(const std::vector<std::string>& host_texts) {
    if (ring_ == nullptr) return;
    const unsigned written = ring_->written;
    unsigned from = read_;
    if (written - from > mivo_explore_compare_ring::ring_size) from = written - mivo_explore_compare_ring::ring_size;
    for (unsigned n = from; n != written && words_.size() < command_dictionary::most_words; ++n) {
        const mivo_explore_operand& operand = ring_->ring[n % mivo_explore_compare_ring::ring_size];
        std::string word = operand_word(operand);
        if (word.empty()) continue;
        const bool from_host = operand.kind == mivo_explore_operand::text &&
                               std::any_of(host_texts.begin(), host_texts.end(), [&](const std::string& text) {
                                   return text.find(word) != std::string::npos;
                               });
        if (!from_host && seen_.insert(word).second) words_.push_back(std::move(word));
    }
    read_ = written;
}

const std::vector<std::string>& sample_texts() {
    static const std::vector<std::string> samples = {"",
                                                     "abc",
                                                     "SRC 3",
                                                     "it's",
                                                     "a=b=c",
                                                     "x.y.z=w",
                                                     "index=3",
                                                     "index=-3",
                                                     "index=0",
                                                     "return=all",
                                                     "return=x",
                                                     "_events",
                                                     "_commands",
                                                     "select=-1",
                                                     "%1 %2",
                                                     "%s%n%x",
                                                     "tab\there",
                                                     "\"quoted\"",
                                                     "\xc3\xa9t\xc3\xa9",
                                                     "=",
                                                     "-1",
                                                     "2147483647"};
    return samples;
}

namespace {

// The bytes of the module file at `path` (empty when unreadable) and its read-only data.
std::vector<byte_span> module_read_only(const std::string& path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return {};
    const std::streamoff size = file.tellg();
    if (size < 0) return {};
    bytes.assign(static_cast<std::size_t>(size), '\0');
    file.seekg(0);
    file.read(&bytes[0], size);
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    std::vector<byte_span> spans = elf_read_only(bytes);
    if (spans.empty()) spans = pe_read_only(bytes);
    if (spans.empty()) spans.push_back(byte_span{0, bytes.size()});
    return spans;
}

}  // namespace

std::vector<std::string> module_strings(const std::string& module_path) {
    std::string bytes;
    std::vector<std::string> strings;
    for (const byte_span& span : module_read_only(module_path, bytes)) {
        const std::size_t end = std::min(bytes.size(), span.offset + span.size);
        std::size_t run = span.offset;
        for (std::size_t at = span.offset; at < end; ++at) {
            if (printable(bytes[at])) continue;
            if (bytes[at] == '\0' && at > run) strings.push_back(bytes.substr(run, at - run));
            run = at + 1;
        }
    }
    return strings;
}

std::vector<std::string> module_words(const std::string& module_path) {
    std::string bytes;
    const std::vector<byte_span> spans = module_read_only(module_path, bytes);
    if (bytes.empty()) return {};
    std::vector<std::string> words;
    std::unordered_set<std::string> seen;
    for (const byte_span& span : spans) collect_words(bytes, span, words, seen);
    return words;
}

command_dictionary::command_dictionary(std::vector<std::string> module_words, std::vector<std::string> given)
    : module_(std::move(module_words)), given_(std::move(given)) {
    for (const std::string& word : module_)
        if (command_shaped_word(word)) shaped_.push_back(word);
}

command_dictionary command_dictionary::of_module(const std::string& module_path) {
    return command_dictionary(module_words(module_path));
}

std::vector<std::string_view> command_dictionary::layout_command_views(const std::vector<panel_layout>& panels) {
    std::vector<std::string_view> commands;
    for (const panel_layout& panel : panels) {
        for (const control& each : panel.controls) {
            if (each.kind == control_kind::label) continue;
            const std::string_view name = std::string_view(each.command).substr(0, each.command.find('='));
            if (!name.empty() && std::find(commands.begin(), commands.end(), name) == commands.end())
                commands.push_back(name);
        }
    }
    return commands;
}

std::vector<std::string> command_dictionary::layout_commands(const std::vector<panel_layout>& panels) {
    const std::vector<std::string_view> views = layout_command_views(panels);
    return std::vector<std::string>(views.begin(), views.end());
}

std::vector<std::string> command_dictionary::names(const std::vector<panel_layout>& panels) const {
    std::vector<std::string> all = layout_commands(panels);
    all.insert(all.end(), given_.begin(), given_.end());
    all.insert(all.end(), module_.begin(), module_.end());
    all.insert(all.end(), sample_texts().begin(), sample_texts().end());
    return all;
}

}  // namespace mivo_host_emu
