// Fuzzes the string library: a run of operations on four texts, each
// compared with a plain model of what the library promises (placeholders,
// split, lists, integers and their comparison, concatenation). An operation
// may be told to run out of memory part-way; it must then throw bad_alloc and
// leave every text as it was. At the end every heap block must be back.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "invariants.h"
#include "mivo_string.h"
#include "test_allocators.h"

namespace {

const int poolSize = 4;
const int maxOperations = 64;
// Bounds that keep a run small: a text that grows beyond maxKept is emptied
// after the operation, and placeholders are only filled in texts of up to
// maxArgText bytes, since a text filled into itself grows with its square.
const std::size_t maxKept = 1 << 16;
const std::size_t maxArgText = 1 << 10;

// --- The model: what the library promises, written plainly. ---

bool isPlaceholderAt(const std::string& text, std::size_t at) {
    return text[at] == '%' && at + 1 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '9';
}

// Every occurrence of the lowest placeholder present replaced by `value`.
std::string modelArg(const std::string& format, const std::string& value) {
    char lowest = 0;
    for (std::size_t at = 0; at < format.size(); ++at) {
        if (!isPlaceholderAt(format, at)) continue;
        if (lowest == 0 || format[at + 1] < lowest) lowest = format[at + 1];
        ++at;
    }
    std::string out;
    for (std::size_t at = 0; at < format.size(); ++at) {
        if (lowest != 0 && isPlaceholderAt(format, at) && format[at + 1] == lowest) {
            out += value;
            ++at;
        } else {
            out += format[at];
        }
    }
    return out;
}

std::string modelInteger(int value, char fill, unsigned width, int base) {
    const unsigned radix = (base >= 2 && base <= 36) ? static_cast<unsigned>(base) : 10u;
    unsigned long long magnitude =
        value < 0 ? 0ull - static_cast<long long>(value) : static_cast<unsigned long long>(value);
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % radix]);
        magnitude /= radix;
    } while (magnitude != 0);
    if (value < 0) digits.insert(digits.begin(), '-');
    if (width > digits.size()) digits.insert(0, width - digits.size(), fill != '\0' ? fill : ' ');
    return digits;
}

std::vector<std::string> modelPieces(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t cut = text.find(separator, start);
        pieces.push_back(text.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (cut == std::string::npos) return pieces;
        start = cut + 1;
    }
}

std::string modelJoin(const std::vector<std::string>& pieces, char separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i != 0 && separator != '\0') out += separator;
        out += pieces[i];
    }
    return out;
}

// --- The run. ---

// Four texts and their models; an operation updates a model only when the
// library's operation has returned.
struct pool {
    mivo_string texts[poolSize];
    std::string models[poolSize];
};

bool same(const mivo_string& text, const std::string& model) {
    const char* bytes = text;
    return bytes != nullptr && text.length() == model.size() &&
           model.compare(0, model.size(), bytes, text.length()) == 0 && bytes[text.length()] == '\0';
}

void checkPool(const pool& p, const char* after) {
    for (int i = 0; i < poolSize; ++i) {
        FUZZ_CHECK(same(p.texts[i], p.models[i]), std::string("text ") + std::to_string(i) + " wrong after " + after);
    }
}

void checkList(const mivo_stringlist& list, const std::vector<std::string>& pieces, const char* what) {
    FUZZ_CHECK(list.count() == pieces.size(), std::string(what) + ": wrong number of elements");
    std::size_t index = 0;
    for (mivo_stringlistIterator at = list.begin(); at != list.end(); ++at, ++index) {
        FUZZ_CHECK(index < pieces.size() && same(*at, pieces[index]), std::string(what) + ": wrong element");
    }
    FUZZ_CHECK(index == pieces.size(), std::string(what) + ": iteration missed elements");
}

class string_run {
public:
    explicit string_run(fuzz_input& input) : in_(input) {}

    // One operation chosen by the input; false when it is used up.
    bool step() {
        if (in_.empty()) return false;
        const int op = in_.byte() % 15;
        const int a = in_.byte() % poolSize;
        const int b = in_.byte() % poolSize;
        try {
            run(op, a, b);
        } catch (const std::bad_alloc&) {
            FUZZ_CHECK(armed_, "bad_alloc without a failing allocation, operation " + std::to_string(op));
            armed_ = false;
            mivo_strings_fail_allocation(0);
        }
        checkPool(p_, ("operation " + std::to_string(op)).c_str());
        for (int i = 0; i < poolSize; ++i) {
            if (p_.models[i].size() <= maxKept) continue;
            p_.texts[i] = "";
            p_.models[i].clear();
        }
        return true;
    }

private:
    void set(int slot, mivo_string value, std::string model) {
        p_.texts[slot] = std::move(value);
        p_.models[slot] = std::move(model);
    }

    void run(int op, int a, int b) {
        mivo_string* t = p_.texts;
        std::string* m = p_.models;
        switch (op) {
        case 0: {
            const std::string text = c_text(in_.text());
            t[a] = text.c_str();
            m[a] = text;
            break;
        }
        case 1:
            t[a] = t[b];
            m[a] = m[b];
            break;
        case 2:
            if (a != b) {
                t[a] = std::move(t[b]);
                m[a] = m[b];
                m[b].clear();
            }
            break;
        case 3: {
            const std::string text = c_text(in_.text());
            t[a] += text.c_str();
            m[a] += text;
            break;
        }
        case 4: {
            const std::string sum = m[a] + m[b];
            t[a] += t[b];
            m[a] = sum;
            break;
        }
        case 5: concatenate(a, b); break;
        case 6:
            if (m[a].size() <= maxArgText && m[b].size() <= maxArgText) set(a, t[a].arg(t[b]), modelArg(m[a], m[b]));
            break;
        case 7: {
            const int value = in_.integer();
            const char fill = static_cast<char>(in_.byte());
            const unsigned width = in_.byte();
            const int base = static_cast<std::int8_t>(in_.byte());
            if (m[a].size() > maxArgText) break;
            set(b, t[a].arg(value, fill, width, base), modelArg(m[a], modelInteger(value, fill, width, base)));
            break;
        }
        case 8: split(a, b); break;
        case 9: list(a, b); break;
        case 10: FUZZ_CHECK(t[a].toInt() == text_integer(m[a]), "toInt of \"" + m[a] + "\""); break;
        case 11: {
            const int value = in_.byte() % 2 == 0 ? text_integer(m[a]) : in_.integer();
            FUZZ_CHECK((t[a] == value) == (m[a] == std::to_string(value)), "== " + std::to_string(value));
            break;
        }
        case 12: FUZZ_CHECK((t[a] == static_cast<const char*>(t[b])) == (m[a] == m[b]), "== text"); break;
        case 13: {
            const int value = in_.integer();
            const char fill = static_cast<char>(in_.byte());
            const unsigned width = in_.byte();
            const int base = static_cast<std::int8_t>(in_.byte());
            set(a, mivo_string(value, fill, width, base), modelInteger(value, fill, width, base));
            break;
        }
        default:
            armed_ = true;
            mivo_strings_fail_allocation(1 + in_.byte() % 8);
            break;
        }
    }

    void concatenate(int a, int b) {
        const std::string text = c_text(in_.text());
        switch (in_.byte() % 3) {
        case 0: set(a, p_.texts[a] + p_.texts[b], p_.models[a] + p_.models[b]); break;
        case 1: set(a, p_.texts[b] + text.c_str(), p_.models[b] + text); break;
        default: set(a, text.c_str() + p_.texts[b], text + p_.models[b]); break;
        }
    }

    // Splits text `a` into `b` and a third text; either may be `a` itself.
    void split(int a, int b) {
        const char separator = static_cast<char>(in_.byte());
        const int c = (b + 1 + in_.byte() % (poolSize - 1)) % poolSize;  // never b
        const std::string text = p_.models[a];
        const std::size_t cut = text.find(separator);
        const int position = p_.texts[a].split(separator, p_.texts[b], p_.texts[c]);
        const bool found = cut != std::string::npos;
        FUZZ_CHECK(position == (found ? static_cast<int>(cut) : -1), "split position");
        p_.models[b] = found ? text.substr(0, cut) : text;
        p_.models[c] = found ? text.substr(cut + 1) : std::string();
    }

    // A list from text `a`, its copies, and its elements joined into `b`.
    void list(int a, int b) {
        const char separator = static_cast<char>(in_.byte());
        const char joiner = static_cast<char>(in_.byte());
        const std::vector<std::string> pieces = modelPieces(p_.models[a], separator);
        const mivo_stringlist items(p_.texts[a], separator);
        checkList(items, pieces, "list");
        mivo_stringlist copy(items);
        checkList(copy, pieces, "copied list");
        copy = mivo_stringlist();
        copy = items;
        checkList(copy, pieces, "assigned list");
        set(b, items.toString(joiner), modelJoin(pieces, joiner));
    }

    fuzz_input& in_;
    pool p_;
    bool armed_ = false;  // an allocation of the library has been told to fail
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const long live = mivo_strings_live_blocks();
    {
        fuzz_input input(data, size);
        string_run run(input);
        for (int i = 0; i < maxOperations && run.step(); ++i) {
        }
        mivo_strings_fail_allocation(0);
    }
    FUZZ_CHECK(mivo_strings_live_blocks() == live, "the texts kept heap blocks after they were destroyed");
    return 0;
}
