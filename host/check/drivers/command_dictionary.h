// The words the battery's drivers put in command requests and presses: the
// command texts of the panel's own layout, the words given (a dictionary
// file, --dict, and the words an exploration traced in the module's
// compares), the literals of the module file (the names its code compares
// requests with, "take", "status" ...), and the fixed samples every panel
// must bear. It is the one owner of those samples, of the dictionary file's
// form, of reading a module file for its words and of turning the operands
// of a module's traced compares into words; it reads nothing of a session
// but what it is handed.
#ifndef MIVO_HOST_COMMAND_DICTIONARY_H
#define MIVO_HOST_COMMAND_DICTIONARY_H

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "formats/layout.h"
#include "mivo_explore.h"

namespace mivo_host_emu {

// Texts within the contract that any panel must bear (no quote followed by a
// space, no line break, never both kinds of quote).
const std::vector<std::string>& sample_texts();

// The literals of a module file: every run of printable characters that ends
// in a NUL, from its read-only data (the whole file when its sections cannot
// be read), cut into words; each word is two to 32 letters, digits, '_',
// '.' or '-', starting with a letter, kept once, in the order found, at most
// `most_words`; of words that differ only in their trailing digits (names a
// compiler numbers, "data1", "data2" ...) the first alone. An unreadable
// file gives none.
std::vector<std::string> module_words(const std::string& module_path);
// Every NUL-ended run of printable characters of a module file's read-only
// data (the whole file when its sections cannot be read), whole and in the
// order found: the texts its build wrote into it. An unreadable file gives none.
std::vector<std::string> module_strings(const std::string& module_path);

// The words of a dictionary file's text, in order, each once. A line holds
// one word; blank lines and lines starting with '#' (after spaces) hold
// none, and a '#' after a word and a space starts a comment. A word is
// either bare (no space, no quote, no backslash: taken as written) or
// quoted, `"value"` or `name="value"` (the name, letters, digits, '_' and
// '@', says what the word is for and is left out), where `\\`, `\"` and
// `\xNN` (two hexadecimal digits) stand for a backslash, a quote and any
// byte. False on a bad line, with `error` "file:line: message" (`file` is
// `file_name`): an unclosed quote, a bad escape, text after the closing
// quote, an empty word, a NUL or line break in a word.
bool read_dictionary_text(const std::string& text, const std::string& file_name, std::vector<std::string>& words,
                          std::string& error);
// The same for the file at `path`; a file that cannot be read is "path: message".
bool read_dictionary_file(const std::string& path, std::vector<std::string>& words, std::string& error);
// A word as a dictionary line that reads back as it: quoted, with a
// backslash, a quote and every byte outside printable ASCII escaped.
std::string dictionary_line(const std::string& word);

// The word one operand of the module's traced compares gives, or "" when it
// gives none: an integer constant's bytes (little end first) or a text's,
// when they are 2 to mivo_explore_operand::most_bytes printable characters,
// none of them a quote, and one at least a letter.
std::string operand_word(const mivo_explore_operand& operand);

// Reads the ring of a module's traced compares (include/mivo/mivo_explore.h)
// between calls into the module: the words of the operands written since it
// last read, those the host gave the module itself (inside one of the texts
// it gave it during the event) left out. When more were written than the
// ring holds, the oldest are lost. It owns nothing of the module's.
class compare_reader {
public:
    explicit compare_reader(const mivo_explore_compare_ring* ring);
    // Takes the operands written since the last read; `host_texts` are the
    // texts the host gave the module since then.
    void read(const std::vector<std::string>& host_texts);
    // The words found, each once, in the order found.
    const std::vector<std::string>& words() const { return words_; }

private:
    const mivo_explore_compare_ring* ring_;
    unsigned read_ = 0;  // operands taken so far
    std::vector<std::string> words_;
    std::unordered_set<std::string> seen_;
};

class command_dictionary {
public:
    static constexpr std::size_t most_words = 4096;

    command_dictionary() = default;
    explicit command_dictionary(std::vector<std::string> module_words, std::vector<std::string> given = {});
    // The dictionary of the module at `module_path` (module_words).
    static command_dictionary of_module(const std::string& module_path);

    // The module's words.
    const std::vector<std::string>& module_literals() const { return module_; }
    // The words given: a dictionary file's, then those traced in the
    // module's compares (drawn as often as the module's words).
    const std::vector<std::string>& given() const { return given_; }
    // Those shaped like a command name: lower-case letters, digits, '_' and
    // '.', at most 16 characters (the ones drawn most often).
    const std::vector<std::string>& command_shaped() const { return shaped_; }
    // The command names of the loaded `panels`: each selector's and each
    // button's command up to its first '=', once each, in layout order.
    static std::vector<std::string> layout_commands(const std::vector<panel_layout>& panels);
    // The same, as views of the panels' own texts (no text copied).
    static std::vector<std::string_view> layout_command_views(const std::vector<panel_layout>& panels);
    // Every name a request may carry for `panels`: the layout's commands,
    // then the words given, then the module's words, then the samples.
    std::vector<std::string> names(const std::vector<panel_layout>& panels) const;

private:
    std::vector<std::string> module_;
    std::vector<std::string> shaped_;
    std::vector<std::string> given_;
};

}  // namespace mivo_host_emu

#endif
