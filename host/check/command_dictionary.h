// The words the battery's drivers put in command requests and presses: the
// command texts of the panel's own layout, the literals of the module file
// (the names its code compares requests with, "take", "status" ...), and the
// fixed samples every panel must bear. It is the one owner of those samples
// and of reading a module file for its words; it reads nothing of a session
// but what it is handed.
#ifndef MIVO_HOST_COMMAND_DICTIONARY_H
#define MIVO_HOST_COMMAND_DICTIONARY_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "formats/layout.h"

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

class command_dictionary {
public:
    static constexpr std::size_t most_words = 4096;

    command_dictionary() = default;
    explicit command_dictionary(std::vector<std::string> module_words);
    // The dictionary of the module at `module_path` (module_words).
    static command_dictionary of_module(const std::string& module_path);

    // The module's words.
    const std::vector<std::string>& module_literals() const { return module_; }
    // Those shaped like a command name: lower-case letters, digits, '_' and
    // '.', at most 16 characters (the ones drawn most often).
    const std::vector<std::string>& command_shaped() const { return shaped_; }
    // The command names of the loaded `panels`: each selector's and each
    // button's command up to its first '=', once each, in layout order.
    static std::vector<std::string> layout_commands(const std::vector<panel_layout>& panels);
    // Every name a request may carry for `panels`: the layout's commands,
    // then the module's words, then the samples.
    std::vector<std::string> names(const std::vector<panel_layout>& panels) const;

private:
    std::vector<std::string> module_;
    std::vector<std::string> shaped_;
};

}  // namespace mivo_host_emu

#endif
