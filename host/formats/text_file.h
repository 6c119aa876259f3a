// Reading the emulator's own small text files (layouts, router files,
// scenarios): lines cut into tokens, and errors located as "file:line: ...".
#ifndef MIVO_HOST_TEXT_FILE_H
#define MIVO_HOST_TEXT_FILE_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mivo_host_emu {

// One line of a file that holds something: blank lines and comment lines are
// left out.
struct file_line {
    int number = 0;
    std::vector<std::string> tokens;
    std::string rest;  // for a raw line: everything after the first word and one space
};

// The same line as views into the reader's buffer, valid until its next
// line: what a reader of a long file takes, so that a line costs no copy.
struct line_view {
    int number = 0;
    std::vector<std::string_view> tokens;  // its storage is kept from line to line
    std::string_view rest;
    int raw = -1;  // a raw line: which of the reader's raw words is its first (else -1)
};

// An error in an input file, already formatted as "file:line: message".
struct input_error {
    std::string message;
};

// Tokens: words separated by spaces or tabs; a token may be quoted with ' or "
// (the same quote ends it, nothing is escaped) to hold spaces or be empty; a
// '#' where a token would begin starts a comment that runs to the line end.
// Returns false with `error` (without location) on an unclosed quote.
bool split_tokens(const std::string& line, std::vector<std::string>& tokens, std::string& error);
// The same rule, the tokens as views into `line`.
bool split_token_views(std::string_view line, std::vector<std::string_view>& tokens, std::string& error);

// A hash of every byte of `text`, taken eight at a time: for a memo of texts
// read before, where a clash costs only a read.
std::uint64_t text_hash(std::string_view text);

// Makes `to` a copy of `text`, reusing its storage: what `assign` does, for
// less, as the library's assign weighs an overlap it never has here. `text`
// must not lie inside `to`.
inline void copy_text(std::string& to, std::string_view text) {
    if (to.size() == text.size()) {  // as long as the text it held (a value set again): the bytes alone
        if (!text.empty()) std::memcpy(&to[0], text.data(), text.size());
        return;
    }
    to.clear();
    to.append(text.data(), text.size());
}

// Whether two texts (words, ids, lines, command texts) are the same;
// compared in place a word at a time, cheaper than a library compare for the
// few dozen bytes such a text has.
inline bool same_text(std::string_view a, std::string_view b) {
    const std::size_t size = a.size();
    if (size != b.size()) return false;
    const char* const x = a.data();
    const char* const y = b.data();
    const auto eight = [](const char* at) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, 8);
        return word;
    };
    const auto four = [](const char* at) {
        std::uint32_t word = 0;
        std::memcpy(&word, at, 4);
        return word;
    };
    if (size >= 8) {
        for (std::size_t at = 0; at + 8 < size; at += 8) {
            if (eight(x + at) != eight(y + at)) return false;
        }
        return eight(x + size - 8) == eight(y + size - 8);  // the last eight, which may overlap
    }
    if (size >= 4) return four(x) == four(y) && four(x + size - 4) == four(y + size - 4);
    for (std::size_t i = 0; i < size; ++i) {
        if (x[i] != y[i]) return false;
    }
    return true;
}

// The order in which a memo of texts (slots 0 to `slots` - 1) saw its
// texts lately, for a series that repeats in order (a scenario's lines):
// the slot to look at first for the next text is
// that of the one that came after the last text last time, then that of the
// one that came two after the text before it. A guess costs a compare of
// the text with the slot's; a slot found otherwise is told with `saw`.
template <std::size_t slots>
class text_order {
public:
    static constexpr std::uint16_t none = 0xFFFF;
    static_assert(slots < none, "a slot's number fits a link");
    text_order() {
        for (std::size_t i = 0; i < slots; ++i) after_[i] = after_next_[i] = none;
    }
    std::uint16_t first_guess() const { return last_ == none ? none : after_[last_]; }
    std::uint16_t second_guess() const {
        if (before_last_ == none || after_next_[before_last_] == first_guess()) return none;
        return after_next_[before_last_];
    }
    // The text just read is in `slot` (none: in no slot).
    void saw(std::uint16_t slot) {
        if (last_ != none) after_[last_] = slot;
        if (before_last_ != none) after_next_[before_last_] = slot;
        before_last_ = last_;
        last_ = slot;
    }

private:
    std::uint16_t after_[slots];       // of each slot's text, the slot of the text after it last time
    std::uint16_t after_next_[slots];  // and of the one after that
    std::uint16_t last_ = none;        // the slot of the last text read
    std::uint16_t before_last_ = none;
};

// Checks that `path` names a file that can be read: false with `error`
// ("path: is a directory, not a file", or "path: cannot open the file").
// `opened`, when not empty, is the file looked at (the same file from the
// root, made earlier); the message still names `path`.
bool check_input_file(const std::string& path, input_error& error, const std::string& opened = "");

// Reads a file one non-blank line at a time, so that a long file costs no
// more memory than its longest line (and a block the reader fills, 64 KiB,
// read a block at a time, not a line at a time). Lines as for read_text_file
// below.
class text_reader {
public:
    // Opens `path` (or `opened`, when not empty: the same file from the
    // root); false with `error` as check_input_file says. Messages name `path`.
    bool open(const std::string& path, input_error& error, std::vector<std::string> raw_words = {},
              const std::string& opened = "");
    // The next line that holds something; false at the end, or on a bad line
    // with `error` set ("path:N: ...").
    bool next(file_line& line, input_error& error);
    // The same as views into the reader's block, valid until the next call.
    bool next(line_view& line, input_error& error);
    // The next line of the file whatever it holds, as written without its
    // line end (valid until the next call), counted; false at the end.
    bool next_text_line(std::string_view& text) {
        if (!next_line()) return false;
        text = text_;
        return true;
    }
    // The same when the next line is `expected` (a line as next_text_line
    // gives it) and the block holds it whole with its "\n": a reader that
    // knows which line often comes next takes it with one compare, without
    // a search for its end. False, taking nothing, otherwise. `expected`
    // must not end in "\r", which a line read loses before its "\n".
    bool next_text_line_if(std::string_view expected, std::string_view& text) {
        const std::size_t size = expected.size();
        if (end_ - begin_ <= size) return false;
        const char* const from = block_.data() + begin_;
        if (from[size] != '\n' || !same_text(std::string_view(from, size), expected)) return false;
        text_ = std::string_view(from, size);
        begin_ += size + 1;
        ++number_;
        text = text_;
        return true;
    }
    // Cuts `text`, the last line next_text_line gave, into `line` as `next`
    // does (no tokens: a blank or comment line); false on a bad line with
    // `error` set ("path:N: ...").
    bool cut(std::string_view text, line_view& line, input_error& error) const;
    // Only the first token of the next line that holds something, as `next`
    // cuts it (valid until the next call); false at the end. For a reader
    // that looks at what each line is and not at the rest of it. A line that
    // is bad (an unclosed quote before any token) holds nothing here.
    bool next_word(std::string_view& word);
    // The number of the last line read.
    int line_number() const { return number_; }
    const std::string& path() const { return path_; }
    // The last line `next` returned, as written (without its line end);
    // valid until the next call.
    std::string_view line_text() const { return text_; }

private:
    struct file_closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    // The next line of the file, whatever it holds, into text_ without its
    // line end, counted; false at the end.
    bool next_line() {
        if (!cut_line() && !next_text()) return false;
        ++number_;
        if (!text_.empty() && text_.back() == '\r') text_.remove_suffix(1);
        return true;
    }
    // The next whole line in the block into text_; false when it holds none.
    bool cut_line() {
        if (begin_ >= end_) return false;
        const char* const from = block_.data() + begin_;
        const void* const line_end = std::memchr(from, '\n', end_ - begin_);
        if (line_end == nullptr) return false;
        text_ = std::string_view(from, static_cast<std::size_t>(static_cast<const char*>(line_end) - from));
        begin_ += text_.size() + 1;
        return true;
    }
    // The next line when the block holds no whole line: refills it.
    bool next_text();

    std::unique_ptr<std::FILE, file_closer> file_;
    std::string path_;
    std::vector<std::string> raw_words_;
    std::vector<char> block_;  // what was read of the file and not yet cut into lines: [begin_, end_)
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;    // the file has nothing more to read
    std::string_view text_;  // the line being read, in block_
    line_view views_;        // for next(file_line&) and next_word
    int number_ = 0;
};

// Reads `path` into its non-blank lines. A line whose first word is one of
// `raw_words` is not cut further: its one token is that word and `rest` holds
// the remainder verbatim. False with `error` set ("path: cannot open") or
// ("path:N: ...") on a bad line.
bool read_text_file(const std::string& path, std::vector<file_line>& lines, input_error& error,
                    const std::vector<std::string>& raw_words = {});

// Writes `text` as the whole of the file `path`; false when it cannot (the
// file cannot be made, the disk is full).
bool write_whole_file(const std::string& path, const std::string& text);

// "path:line: message".
std::string located(const std::string& path, int line, const std::string& message);

// The ending of a counted word: "" for a count of 1, else `ending`
// ("1 expectation", "2 expectations", "1 contract breach", "3 contract
// breaches"). Allocates nothing (the crash guard's epilogue uses it).
inline const char* plural(long long count, const char* ending = "s") { return count == 1 ? "" : ending; }

// A decimal integer token ("-3", "+7", "12"); false for anything else or out of range.
bool parse_int(std::string_view text, std::int32_t& value);

}  // namespace mivo_host_emu

#endif
