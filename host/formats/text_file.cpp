// Line and token reading shared by the emulator's file formats.
#include "formats/text_file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

namespace mivo_host_emu {

namespace {

// The bytes that part tokens: a table, one load a byte.
struct blank_bytes {
    bool is[256] = {};
    constexpr blank_bytes() {
        is[static_cast<unsigned char>(' ')] = true;
        is[static_cast<unsigned char>('\t')] = true;
        is[static_cast<unsigned char>('\r')] = true;
    }
};
constexpr blank_bytes blanks;

inline bool is_blank(char c) { return blanks.is[static_cast<unsigned char>(c)]; }

// The end of the bare word that begins at `from`: the first blank, or `end`.
inline const char* word_end(const char* from, const char* end) {
    while (from != end && !is_blank(*from)) ++from;
    return from;
}

// Cuts `line` from `at` on into tokens, added to `tokens`: the one rule of
// tokens (text_file.h).
bool cut_tokens(std::string_view line, std::size_t at, std::vector<std::string_view>& tokens, std::string& error) {
    const char* from = line.data() + at;
    const char* const end = line.data() + line.size();
    while (from != end) {
        const char c = *from;
        if (is_blank(c)) {
            ++from;
            continue;
        }
        if (c == '#') break;
        if (c == '\'' || c == '"') {
            const auto* close =
                static_cast<const char*>(std::memchr(from + 1, c, static_cast<std::size_t>(end - from - 1)));
            if (close == nullptr) {
                error = std::string("unclosed ") + (c == '"' ? "double quote" : "quote");
                return false;
            }
            tokens.emplace_back(from + 1, static_cast<std::size_t>(close - from - 1));
            from = close + 1;
            continue;
        }
        const char* const word = word_end(from, end);
        tokens.emplace_back(from, static_cast<std::size_t>(word - from));
        from = word;
    }
    return true;
}

}  // namespace

bool split_token_views(std::string_view line, std::vector<std::string_view>& tokens, std::string& error) {
    tokens.clear();
    return cut_tokens(line, 0, tokens, error);
}

bool split_tokens(const std::string& line, std::vector<std::string>& tokens, std::string& error) {
    std::vector<std::string_view> views;
    tokens.clear();
    if (!split_token_views(line, views, error)) return false;
    tokens.assign(views.begin(), views.end());
    return true;
}

namespace {

// Which of `raw_words` is the bare word at `at` of `line`, or -1: the word
// followed by a space, a tab or the line's end (a word followed by a carriage
// return inside the line is not raw).
int raw_word_at(std::string_view line, std::size_t at, const std::vector<std::string>& raw_words) {
    for (std::size_t i = 0; i < raw_words.size(); ++i) {
        const std::string& raw = raw_words[i];
        const std::size_t end = at + raw.size();
        if (end > line.size() || line[at] != raw[0] || !same_text(line.substr(at, raw.size()), raw)) continue;
        if (end == line.size() || line[end] == ' ' || line[end] == '\t') return static_cast<int>(i);
    }
    return -1;
}

// The size of a block the reader fills at once; a longer line grows it.
constexpr std::size_t block_size = 64u << 10;

}  // namespace

bool check_input_file(const std::string& path, input_error& error, const std::string& opened) {
    const std::string& file = opened.empty() ? path : opened;
    std::error_code failed;
    const std::filesystem::file_status status = std::filesystem::status(file, failed);
    if (std::filesystem::is_directory(status)) {
        error.message = path + ": is a directory, not a file";
        return false;
    }
    if (std::filesystem::exists(status) && std::ifstream(file, std::ios::binary)) return true;
    error.message = path + ": cannot open the file";
    return false;
}

bool text_reader::open(const std::string& path, input_error& error, std::vector<std::string> raw_words,
                       const std::string& opened) {
    path_ = path;
    raw_words_ = std::move(raw_words);
    number_ = 0;
    begin_ = end_ = 0;
    at_end_ = false;
    text_ = std::string_view();
    if (!check_input_file(path, error, opened)) return false;
    file_.reset(std::fopen((opened.empty() ? path : opened).c_str(), "rb"));
    if (file_) return true;
    error.message = path + ": cannot open the file";
    return false;
}

bool text_reader::next_text() {
    while (true) {
        if (cut_line()) return true;
        const char* const from = block_.data() + begin_;
        if (at_end_ || !file_) {
            if (begin_ == end_) return false;
            text_ = std::string_view(from, end_ - begin_);  // the last line, without a line end
            begin_ = end_;
            return true;
        }
        // Keep the part line at the front and fill the block behind it.
        const std::size_t kept = end_ - begin_;
        if (kept > 0 && begin_ > 0) std::memmove(block_.data(), from, kept);
        begin_ = 0;
        end_ = kept;
        if (block_.size() < block_size) block_.resize(block_size);
        if (end_ == block_.size()) block_.resize(block_.size() * 2);
        const std::size_t got = std::fread(block_.data() + end_, 1, block_.size() - end_, file_.get());
        end_ += got;
        if (got == 0) at_end_ = true;
    }
}

namespace {

// Where the first token of `line` begins when it is a bare word (not quoted,
// no comment), past the spaces and tabs before it; npos when it is not one.
inline std::size_t bare_word_at(std::string_view line) {
    const char* at = line.data();
    const char* const end = at + line.size();
    while (at != end && (*at == ' ' || *at == '\t')) ++at;
    if (at == end) return std::string_view::npos;
    const char c = *at;
    return c == '#' || c == '\'' || c == '"' || c == '\r' ? std::string_view::npos
                                                          : static_cast<std::size_t>(at - line.data());
}

}  // namespace

bool text_reader::cut(std::string_view text, line_view& line, input_error& error) const {
    line.number = number_;
    line.tokens.clear();
    line.rest = std::string_view();
    line.raw = -1;
    // A line that begins with a bare word: that word is its first token,
    // and when it is a raw word the rest after one blank is kept verbatim.
    std::size_t at = bare_word_at(text);
    if (at != std::string_view::npos) {
        line.raw = raw_word_at(text, at, raw_words_);
        if (line.raw >= 0) {
            const std::size_t end = at + raw_words_[static_cast<std::size_t>(line.raw)].size();
            line.tokens.push_back(text.substr(at, end - at));
            line.rest = text.substr(end < text.size() ? end + 1 : end);
            return true;
        }
    } else {
        at = 0;
    }
    std::string problem;
    if (cut_tokens(text, at, line.tokens, problem)) return true;
    error.message = located(path_, number_, problem);
    return false;
}

bool text_reader::next(line_view& line, input_error& error) {
    while (next_line()) {
        if (!cut(text_, line, error)) return false;
        if (!line.tokens.empty()) return true;
    }
    error.message.clear();
    return false;
}

bool text_reader::next_word(std::string_view& word) {
    while (next_line()) {
        const std::size_t at = bare_word_at(text_);
        if (at != std::string_view::npos) {
            const char* const from = text_.data() + at;
            word = std::string_view(from, static_cast<std::size_t>(word_end(from, text_.data() + text_.size()) - from));
            return true;
        }
        // Quoted, or a comment or blank line: the one rule of tokens says.
        std::string problem;
        views_.tokens.clear();
        if (cut_tokens(text_, 0, views_.tokens, problem) && !views_.tokens.empty()) {
            word = views_.tokens[0];
            return true;
        }
    }
    return false;
}

bool text_reader::next(file_line& line, input_error& error) {
    if (!next(views_, error)) return false;
    line.number = views_.number;
    line.tokens.assign(views_.tokens.begin(), views_.tokens.end());
    line.rest.assign(views_.rest);
    return true;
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

std::uint64_t text_hash(std::string_view text) {
    constexpr std::uint64_t mix = 0x9E3779B97F4A7C15ull;
    const char* const bytes = text.data();
    const std::size_t size = text.size();
    std::uint64_t hash = size;
    std::uint64_t word = 0;
    if (size < 8) {
        for (std::size_t at = 0; at < size; ++at) word = (word << 8) | static_cast<unsigned char>(bytes[at]);
        return (hash ^ word) * mix;
    }
    // Eight bytes at a time, the last eight (which may overlap) at the end;
    // a multiply by an odd number loses nothing, and the last one carries
    // every byte into the high bits the memos index by.
    for (std::size_t at = 0; at + 8 < size; at += 8) {
        std::memcpy(&word, bytes + at, 8);
        hash = (hash ^ word) * mix;
    }
    std::memcpy(&word, bytes + size - 8, 8);
    hash = ((hash ^ (hash >> 29)) ^ word) * mix;
    return hash ^ (hash >> 32);
}

bool write_whole_file(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so that the file is closed after a short write too, and because buffered
    // bytes may fail to reach the disk as late as the close.
    return std::fclose(file) == 0 && written;
}

std::string located(const std::string& path, int line, const std::string& message) {
    return path + ":" + std::to_string(line) + ": " + message;
}

bool parse_int(std::string_view text, std::int32_t& value) {
    if (text.empty() || text.size() > 12) return false;
    const bool negative = text[0] == '-';
    std::size_t at = (negative || text[0] == '+') ? 1 : 0;
    if (at == text.size()) return false;
    std::int64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return false;
        magnitude = magnitude * 10 + (text[at] - '0');
    }
    const std::int64_t parsed = negative ? -magnitude : magnitude;
    if (parsed < INT32_MIN || parsed > INT32_MAX) return false;
    value = static_cast<std::int32_t>(parsed);
    return true;
}

}  // namespace mivo_host_emu
