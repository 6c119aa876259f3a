// Line and token reading shared by the emulator's file formats.
#include "formats/text_file.h"

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace mivo_host_emu {

// One pass with `at` on the next unread byte: a turn skips a blank, stops at a comment or takes
// one token. On an unclosed quote the tokens found before it stay in `tokens`.
bool split_tokens(const std::string& line, std::vector<std::string>& tokens, std::string& error) {
    tokens.clear();
    std::size_t at = 0;
    while (at < line.size()) {
        const char c = line[at];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++at;
            continue;
        }
        // Reached just where a token would begin, so `a#b` is one word while `a #b` gives the
        // single token `a`.
        if (c == '#') break;
        if (c == '\'' || c == '"') {
            // The search starts past the opening quote and looks for the same kind, so `"it's"`
            // may hold an apostrophe; for `''` the close is at + 1 and an empty token is pushed.
            const std::size_t close = line.find(c, at + 1);
            if (close == std::string::npos) {
                error = std::string("unclosed ") + (c == '"' ? "double quote" : "quote");
                return false;
            }
            tokens.push_back(line.substr(at + 1, close - at - 1));
            at = close + 1;
            continue;
        }
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
        tokens.push_back(line.substr(at, end - at));
        at = end;
    }
    return true;
}

namespace {

// The first word of a line and where the text after it (and one space) begins.
std::string first_word(const std::string& text, std::size_t& rest_at) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) {
        rest_at = text.size();
        return "";
    }
    std::size_t end = text.find_first_of(" \t", start);
    if (end == std::string::npos) end = text.size();
    // Skips exactly one separator, so a second space after the word belongs to the rest. With
    // nothing after the word this is text.size(), which `assign` in `next` still accepts as a
    // start.
    rest_at = end < text.size() ? end + 1 : end;
    return text.substr(start, end - start);
}

bool is_raw(const std::string& word, const std::vector<std::string>& raw_words) {
    for (const std::string& raw : raw_words) {
        if (word == raw) return true;
    }
    return false;
}

}  // namespace

bool check_input_file(const std::string& path, input_error& error) {
    std::error_code failed;
    const std::filesystem::file_status status = std::filesystem::status(path, failed);
    if (std::filesystem::is_directory(status)) {
        error.message = path + ": is a directory, not a file";
        return false;
    }
    if (std::filesystem::exists(status) && std::ifstream(path, std::ios::binary)) return true;
    error.message = path + ": cannot open the file";
    return false;
}

bool text_reader::open(const std::string& path, input_error& error, std::vector<std::string> raw_words) {
    path_ = path;
    raw_words_ = std::move(raw_words);
    number_ = 0;
    if (!check_input_file(path, error)) return false;
    in_.open(path, std::ios::binary);
    if (in_) return true;
    error.message = path + ": cannot open the file";
    return false;
}

bool text_reader::next(file_line& line, input_error& error) {
    while (std::getline(in_, text_)) {
        ++number_;
        // getline removes the '\n' and the file is opened in binary, so a "\r\n" ending leaves a
        // '\r' that would otherwise end up in a raw line's `rest`.
        if (!text_.empty() && text_.back() == '\r') text_.pop_back();
        line.number = number_;
        line.tokens.clear();
        line.rest.clear();
        std::size_t rest_at = 0;
        const std::string word = first_word(text_, rest_at);
        // Tested before any splitting, so a raw line may hold a '#' or a lone quote without being
        // cut or refused.
        if (is_raw(word, raw_words_)) {
            line.tokens.push_back(word);
            line.rest.assign(text_, rest_at, std::string::npos);
            return true;
        }
        std::string problem;
        if (!split_tokens(text_, line.tokens, problem)) {
            error.message = located(path_, number_, problem);
            return false;
        }
        if (!line.tokens.empty()) return true;
    }
    // The end and a bad line both return false; the empty message tells them apart for
    // read_text_file and the player.
    error.message.clear();
    return false;
}

bool read_text_file(const std::string& path, std::vector<file_line>& lines, input_error& error,
                    const std::vector<std::string>& raw_words) {
    lines.clear();
    text_reader reader;
    if (!reader.open(path, error, raw_words)) return false;
    file_line line;
    while (reader.next(line, error)) lines.push_back(line);
    return error.message.empty();
}

std::string echoed(const std::string& text, std::size_t limit) {
    static const char digits[] = "0123456789ABCDEF";
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const std::size_t width = byte >= 0x20 && byte < 0x7F ? 1 : 4;
        // Checked before the byte is added, so an escape is not cut in half: after 79 plain
        // characters at limit 80, a tab needs 4 and the text stops at 79. The marker comes on top
        // of the limit.
        if (shown.size() + width > limit) return shown + "...(" + std::to_string(text.size()) + " bytes)";
        if (width == 1) {
            shown += c;
        } else {
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 15];
        }
    }
    return shown;
}

bool write_whole_file(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so that the file is closed after a short write too, and because buffered
    // bytes may fail to reach the disk as late as the close.
    return std::fclose(file) == 0 && written;
}

std::string echoed_quoted(const std::string& text) { return "\"" + echoed(text) + "\""; }

std::string located(const std::string& path, int line, const std::string& message) {
    return path + ":" + std::to_string(line) + ": " + message;
}

bool parse_int(const std::string& text, std::int32_t& value) {
    // The longest plain value in range, -2147483648, has 11 characters; the cap keeps what strtoll
    // sees far from its own limits, but also refuses a small number padded with zeros to 13.
    if (text.empty() || text.size() > 12) return false;
    std::size_t at = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (at == text.size()) return false;
    // strtoll would skip leading blanks and stop quietly at trailing letters, so `12x` has to be
    // refused here.
    for (std::size_t i = at; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), nullptr, 10);
    if (errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    value = static_cast<std::int32_t>(parsed);
    return true;
}

}  // namespace mivo_host_emu
