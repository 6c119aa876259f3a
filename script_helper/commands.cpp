// The one-way commands. The numeric ones are printed into a scratch area on
// the stack and never touch the heap. The text commands are assembled the
// same way when they fit a larger scratch area, and built with the string
// library's concatenation and arg otherwise; both ways give the same text.
// Each sends one text with code 0 and never reads, keeps or hands back the
// reply (the layout load only tests it for null).
#include "mivo_script_helper.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Writes `value` in plain decimal at `to` ("-" first when negative) and
// returns the end; at most eleven characters. Numbers below 1000, the usual
// devices, indexes, ids and intervals, are written without a loop.
inline __attribute__((always_inline)) char* putDecimal(char* to, std::int32_t value) noexcept {
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        *to++ = '-';
        magnitude = 0u - magnitude;
    }
    if (magnitude < 10u) {
        *to = static_cast<char>('0' + magnitude);
        return to + 1;
    }
    if (magnitude < 100u) {
        to[0] = static_cast<char>('0' + magnitude / 10u);
        to[1] = static_cast<char>('0' + magnitude % 10u);
        return to + 2;
    }
    if (magnitude < 1000u) {
        to[0] = static_cast<char>('0' + magnitude / 100u);
        to[1] = static_cast<char>('0' + magnitude / 10u % 10u);
        to[2] = static_cast<char>('0' + magnitude % 10u);
        return to + 3;
    }
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0u);
    while (count > 0) *to++ = digits[--count];
    return to;
}

// A numeric command text printed in place. The area holds the longest text
// any numeric command makes, whole: the word, three numbers of eleven
// characters each with their spaces, and the option 'ADD' (44 characters),
// plus the NUL. Nothing is ever cut short.
class numeric_command {
public:
    explicit numeric_command(const char (&word)[3]) noexcept : end_(text_ + 2) {
        std::memcpy(text_, word, 3);
    }

    // Appends a space and `value` in plain decimal ("-" first when negative).
    numeric_command& number(std::int32_t value) noexcept {
        *end_++ = ' ';
        end_ = putDecimal(end_, value);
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

// A text command assembled in a scratch area on the stack, for texts short
// enough to fit it. The caller gives the whole length first and builds the
// text the long way, with the string library, when `fits` is false. The area
// holds what a string keeps inside its object, so a text takes the string
// library's heap exactly when the long way alone would. A quoted field's
// value gets the rule of mivo_quoted_field_value: each ' becomes `.
class short_command {
public:
    static constexpr std::size_t capacity = 47;  // characters before the NUL
    static constexpr unsigned long long numberLength = 11;  // "-2147483648"
    static constexpr std::size_t shortField = 4;  // copied byte by byte, below a call's cost

    explicit short_command(unsigned long long length) noexcept : end_(text_), fits_(length <= capacity) {}
    bool fits() const noexcept { return fits_; }

    template <std::size_t N>
    short_command& put(const char (&literal)[N]) noexcept {
        std::memcpy(end_, literal, N - 1);
        end_ += N - 1;
        return *this;
    }
    short_command& field(const mivo_string& value) noexcept {
        const char* const from = value;
        const std::size_t length = value.length();
        if (length <= shortField) {
            for (std::size_t i = 0; i < length; ++i) end_[i] = from[i] == '\'' ? '`' : from[i];
            end_ += length;
            return *this;
        }
        std::memcpy(end_, from, length);
        char* const end = end_ + length;
        for (char* quote = static_cast<char*>(std::memchr(end_, '\'', length)); quote != nullptr;
             quote = static_cast<char*>(std::memchr(quote + 1, '\'', static_cast<std::size_t>(end - quote - 1))))
            *quote = '`';
        end_ = end;
        return *this;
    }
    short_command& number(std::int32_t value) noexcept {
        end_ = putDecimal(end_, value);
        return *this;
    }
    const char* text() noexcept {
        *end_ = '\0';
        return text_;
    }

private:
    char text_[capacity + 1];
    char* end_;  // behind the text so far
    bool fits_;
};

unsigned long long lengthOf(const mivo_string& text) noexcept { return text.length(); }

// True when the arg chain of the crosspoint command gives exactly the text
// put together piece by piece: only a placeholder inside the extra field
// could take a later value, and a field without '%' holds none.
bool plainExtra(const mivo_string& extra) noexcept {
    return extra.length() == 0 || std::memchr(static_cast<const char*>(extra), '%', extra.length()) == nullptr;
}

}  // namespace

// Linear in the value's length however many quotes it holds: the changed
// bytes are gathered in a small area on the stack and appended a piece at a
// time (cutting the rest of the value at each quote would copy it again and
// again).
mivo_string mivo_quoted_field_value(const mivo_string& value) {
    const char* text = value;
    if (std::strchr(text, '\'') == nullptr) return value;
    mivo_string out;
    char piece[256];
    std::size_t used = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        piece[used++] = *at == '\'' ? '`' : *at;
        if (used == sizeof piece - 1) {
            piece[used] = '\0';
            out += piece;
            used = 0;
        }
    }
    piece[used] = '\0';
    out += piece;
    return out;
}

bool mivo_script_helper::panelLoad(const mivo_string& panel, const mivo_string& layoutFile,
                                   const mivo_string& extra) {
    if (host == nullptr) return true;
    const bool hasBase = basePath.length() != 0;
    const bool hasExtra = extra.length() != 0;
    short_command quick(8 + lengthOf(panel) + (hasBase ? lengthOf(basePath) + 1 : 0) + lengthOf(layoutFile) +
                        (hasExtra ? 3 + lengthOf(extra) : 0));
    if (quick.fits()) {
        quick.put("PS '").field(panel).put("' '");
        if (hasBase) quick.field(basePath).put("/");
        quick.field(layoutFile).put("'");
        if (hasExtra) quick.put(" '").field(extra).put("'");
        return ask(quick.text()) != nullptr;
    }
    const mivo_string path = hasBase ? basePath + "/" + layoutFile : layoutFile;
    mivo_string text = "PS '" + mivo_quoted_field_value(panel) + "' '" + mivo_quoted_field_value(path) + "'";
    if (extra.length() != 0) text += " '" + mivo_quoted_field_value(extra) + "'";
    return ask(text) != nullptr;
}

void mivo_script_helper::textSet(const mivo_string& command, const mivo_string& value, const mivo_string& panel,
                                 const mivo_string& control) {
    if (host == nullptr) return;
    short_command quick(12 + lengthOf(command) + lengthOf(value) + lengthOf(panel) + lengthOf(control));
    if (quick.fits()) {
        quick.put("TP '").field(command).put("=").field(value).put("' '").field(panel).put("' '").field(control);
        send(quick.put("'").text());
        return;
    }
    send("TP '" + mivo_quoted_field_value(command) + "=" + mivo_quoted_field_value(value) + "' '" +
         mivo_quoted_field_value(panel) + "' '" + mivo_quoted_field_value(control) + "'");
}

void mivo_script_helper::textSet(const mivo_string& text, const mivo_string& panel, const mivo_string& control) {
    if (host == nullptr) return;
    short_command quick(11 + lengthOf(text) + lengthOf(panel) + lengthOf(control));
    if (quick.fits()) {
        send(quick.put("TP '").field(text).put("' '").field(panel).put("' '").field(control).put("'").text());
        return;
    }
    send("TP '" + mivo_quoted_field_value(text) + "' '" + mivo_quoted_field_value(panel) + "' '" +
         mivo_quoted_field_value(control) + "'");
}

void mivo_script_helper::routeSet(std::int32_t device, std::int32_t source, std::int32_t destination,
                                  const mivo_string& extra, bool flag) {
    if (host == nullptr) return;
    short_command quick(3 * (1 + short_command::numberLength) + 8 + lengthOf(extra));
    if (quick.fits() && plainExtra(extra)) {
        quick.put("RC ").number(device).put(" ").number(source).put(" ").number(destination);
        quick.put(" ',").field(extra).put("' ");
        if (flag) quick.put("1");
        else quick.put("0");
        send(quick.text());
        return;
    }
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
