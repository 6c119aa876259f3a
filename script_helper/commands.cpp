// The one-way commands. The text commands are built with the string library;
// the numeric ones are printed into a scratch area on the stack and never
// touch the heap. Each sends one text with code 0 and never reads, keeps or
// hands back the reply (the layout load only tests it for null).
#include "mivo_script_helper.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// A numeric command text printed in place. The area holds the longest text
// any numeric command makes, whole: the word, three numbers of eleven
// characters each with their spaces, and the option 'ADD' (44 characters),
// plus the NUL. Nothing is ever cut short.
class numeric_command {
public:
    explicit numeric_command(const char* word) noexcept : end_(text_) { put(word); }

    // Appends a space and `value` in plain decimal ("-" first when negative).
    numeric_command& number(std::int32_t value) noexcept {
        *end_++ = ' ';
        std::uint32_t magnitude = static_cast<std::uint32_t>(value);
        if (value < 0) {
            *end_++ = '-';
            magnitude = 0u - magnitude;
        }
        char digits[maxDigits];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10u);
            magnitude /= 10u;
        } while (magnitude != 0u);
        while (count > 0) *end_++ = digits[--count];
        *end_ = '\0';
        return *this;
    }

    // Appends a space and `option` as it stands.
    numeric_command& option(const char* option) noexcept {
        *end_++ = ' ';
        put(option);
        return *this;
    }

    const char* text() const noexcept { return text_; }

private:
    static constexpr std::size_t maxDigits = 10;          // 4294967295 and 2147483648
    static constexpr std::size_t maxNumber = 1 + maxDigits;  // with the minus sign
    static constexpr std::size_t capacity = 2 + 3 * (1 + maxNumber) + sizeof(" 'ADD'") - 1 + 1;
    static_assert(capacity == 45, "the longest numeric command is 44 characters");

    void put(const char* text) noexcept {
        const std::size_t length = std::strlen(text);
        std::memcpy(end_, text, length + 1);
        end_ += length;
    }

    char text_[capacity];
    char* end_;  // the NUL behind the text so far
};

const char watchOption[] = "'ADD'";

}  // namespace

mivo_string mivo_quoted_field_value(const mivo_string& value) {
    if (std::strchr(value, '\'') == nullptr) return value;
    mivo_string out;
    mivo_string rest(value);
    mivo_string before;
    mivo_string after;
    while (rest.split('\'', before, after) >= 0) {
        out += before;
        out += "`";
        rest = after;
    }
    out += rest;
    return out;
}

bool mivo_script_helper::panelLoad(const mivo_string& panel, const mivo_string& layoutFile,
                                   const mivo_string& extra) {
    if (host == nullptr) return true;
    const mivo_string path = basePath.length() != 0 ? basePath + "/" + layoutFile : layoutFile;
    mivo_string text = "PS '" + mivo_quoted_field_value(panel) + "' '" + mivo_quoted_field_value(path) + "'";
    if (extra.length() != 0) text += " '" + mivo_quoted_field_value(extra) + "'";
    return ask(text) != nullptr;
}

void mivo_script_helper::textSet(const mivo_string& command, const mivo_string& value, const mivo_string& panel,
                                 const mivo_string& control) {
    if (host == nullptr) return;
    send("TP '" + mivo_quoted_field_value(command) + "=" + mivo_quoted_field_value(value) + "' '" +
         mivo_quoted_field_value(panel) + "' '" + mivo_quoted_field_value(control) + "'");
}

void mivo_script_helper::textSet(const mivo_string& text, const mivo_string& panel, const mivo_string& control) {
    if (host == nullptr) return;
    send("TP '" + mivo_quoted_field_value(text) + "' '" + mivo_quoted_field_value(panel) + "' '" +
         mivo_quoted_field_value(control) + "'");
}

void mivo_script_helper::routeSet(std::int32_t device, std::int32_t source, std::int32_t destination,
                                  const mivo_string& extra, bool flag) {
    if (host == nullptr) return;
    send(mivo_string("RC %1 %2 %3 ',%4' %5")
             .arg(device, 0, 0, 10)
             .arg(source, 0, 0, 10)
             .arg(destination, 0, 0, 10)
             .arg(mivo_quoted_field_value(extra))
             .arg(flag ? 1 : 0, 0, 0, 10));
}

void mivo_script_helper::routeWatch(std::int32_t device, std::int32_t first, std::int32_t last, bool add) {
    numeric_command text("RR");
    text.number(device).number(first).number(last);
    if (add) text.option(watchOption);
    send(text.text());
}

void mivo_script_helper::routeQuery(std::int32_t device, std::int32_t first, std::int32_t last) {
    numeric_command text("RP");
    send(text.number(device).number(first).number(last).text());
}

void mivo_script_helper::routeUnwatch(std::int32_t device) {
    numeric_command text("RU");
    send(text.number(device).text());
}

void mivo_script_helper::timerSet(std::int32_t id, std::int32_t interval) {
    numeric_command text("ET");
    text.number(id);
    if (interval != 0) text.number(interval);
    send(text.text());
}

void mivo_script_helper::timerClear(std::int32_t id) {
    numeric_command text("ET");
    send(text.number(id).text());
}
