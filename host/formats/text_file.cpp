// Line and token reading shared by the emulator's file formats.
#include "formats/text_file.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace mivo_host_emu {

bool split_tokens(const std::string& line, std::vector<std::string>& tokens, std::string& error) {
    tokens.clear();
    std::size_t at = 0;
    while (at < line.size()) {
        const char c = line[at];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++at;
            continue;
        }
        if (c == '#') break;
        if (c == '\'' || c == '"') {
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

bool read_text_file(const std::string& path, std::vector<file_line>& lines, input_error& error,
                    const std::vector<std::string>& raw_words) {
    lines.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error.message = path + ": cannot open the file";
        return false;
    }
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        file_line line;
        line.number = number;
        std::size_t rest_at = 0;
        const std::string word = first_word(text, rest_at);
        if (is_raw(word, raw_words)) {
            line.tokens.push_back(word);
            line.rest = text.substr(rest_at);
            lines.push_back(line);
            continue;
        }
        std::string problem;
        if (!split_tokens(text, line.tokens, problem)) {
            error.message = located(path, number, problem);
            return false;
        }
        if (!line.tokens.empty()) lines.push_back(line);
    }
    return true;
}

std::string located(const std::string& path, int line, const std::string& message) {
    return path + ":" + std::to_string(line) + ": " + message;
}

bool parse_int(const std::string& text, std::int32_t& value) {
    if (text.empty() || text.size() > 12) return false;
    std::size_t at = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (at == text.size()) return false;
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
