// The text and list types of the string library.
//
// The library is a shared library of its own (libmivo_string.so, mivo_string.dll);
// panel modules link to it and never contain it. Objects are values: they are
// passed and returned by value, copies are independent, and every class that
// owns memory has a virtual destructor.
//
// Behaviour, exactly:
//   - Texts are byte strings. Comparisons are bytewise and case-sensitive.
//   - A text holds no NUL of its own: building from a `const char*` stops at
//     its first NUL, and a null `const char*` is the empty text.
//   - Texts of up to mivo_string::inlineCapacity (47) bytes live inside the
//     object; longer ones take one heap block. Copying a short text never
//     allocates.
//   - `toInt`: white space at the start (space, \t, \n, \v, \f, \r) is skipped,
//     then an optional '+' or '-', then decimal digits up to the first
//     non-digit. No digits gives 0. A value beyond the signed 32-bit range
//     saturates: "99999999999" gives 2147483647, "-99999999999" gives
//     -2147483648.
//   - `operator==(int)` is true only when the text is exactly the integer's
//     plain decimal form: "1" == 1 and "-7" == -7, but not "01", " 1", "+1".
//   - `split(sep, before, after)` cuts at the first `sep`:
//       "a=b=c" gives "a" and "b=c"; "abc" (no sep) gives "abc" and "".
//     It returns the position of the separator, or -1 when there is none.
//   - `arg(v)` replaces every occurrence of the lowest-numbered placeholder of
//     %1 to %9 present in the text by v; a placeholder is '%' and one digit 1
//     to 9. Text inserted by an earlier `arg` is searched like the rest:
//       mivo_string("%2-%1").arg("a")           gives "%2-a"
//       mivo_string("%2-%1").arg("a").arg("b")  gives "b-a"
//       mivo_string("%1 %1").arg("x")           gives "x x"
//       mivo_string("%1").arg("%2").arg("y")    gives "y"
//       mivo_string("none").arg("x")            gives "none"
//   - The integer forms (the constructor and `arg`) take (value, fill, width,
//     base); panels always pass (value, 0, 0, 10), the plain decimal form with
//     "-" first when negative. `base` 2 to 36 is used as given (digits then
//     lower-case letters), any other base means 10. When `width` is more than
//     the length of the number, the number is right-aligned in `width`
//     characters padded on the left with `fill`, or with spaces when `fill`
//     is 0.
//   - The list from a text and a separator: the empty text gives an empty
//     list; otherwise the pieces between separators, kept as they are (no
//     trimming): "a,,b" gives a, "", b; "a," gives a, ""; "," gives "", "".
//   - `toString(sep)` joins the elements with sep between them: the empty list
//     gives "", the list of one empty element gives "" as well.
//   - No input has undefined behaviour. A failed allocation throws
//     std::bad_alloc in the caller's module and leaves every object it was
//     working on as it was before the call.
//
// The allocating operations are thin inline wrappers over exported primitives
// that never throw: an exception must not leave the library's own module
// (with a statically linked runtime a module cannot unwind another's frames),
// so the primitive reports failure and the wrapper throws on the caller's side.
#ifndef MIVO_STRING_H
#define MIVO_STRING_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(_WIN32)
#if defined(MIVO_STRING_BUILD)
#define MIVO_STRING_API __declspec(dllexport)
#else
#define MIVO_STRING_API __declspec(dllimport)
#endif
#define MIVO_STRING_CLASS
#else
#define MIVO_STRING_API __attribute__((visibility("default")))
// Natively the classes' type information and tables are shown too, so that
// checks of dynamic types work across modules; inline members stay private
// to each module. The text class has no member defined out of line that
// could anchor its table, so every module that uses it holds an inline copy:
// natively the copies merge, on Windows each module keeps its own, identical
// one (the library exports none), and dynamic types compare by name.
#define MIVO_STRING_CLASS __attribute__((visibility("default")))
#endif

// Thrown on the caller's side when a primitive reports a failed allocation.
[[noreturn]] inline void mivo_string_raise_bad_alloc() { throw std::bad_alloc(); }

class MIVO_STRING_CLASS mivo_string {
public:
    // The longest text kept inside the object itself; a longer one takes one
    // heap block.
    static constexpr unsigned inlineCapacity = 47;

    // The empty text. Never allocates.
    mivo_string() noexcept : data_(local_), size_(0), capacity_(inlineCapacity) { local_[0] = '\0'; }
    // A copy of `text` up to its NUL; null gives the empty text. `text` may be
    // released as soon as the constructor returns. A short text is copied
    // into the object right here; only a longer one calls the library.
    // The fields are set after the bytes are in (keepShort), so that the
    // compiler knows the text is the object's own buffer wherever it is read.
    // A text of no or one character, as most ids and values of a panel's
    // events are ("1", "3"), is measured without a call.
    mivo_string(const char* text) {
        if (text == nullptr || text[0] == '\0') {
            keepEmpty();
            return;
        }
        if (text[1] == '\0') {
            keepShort(text, 1);
            return;
        }
        const std::size_t count = 2 + std::strlen(text + 2);
        if (count <= inlineCapacity) {
            keepShort(text, static_cast<unsigned>(count));
            return;
        }
        keepEmpty();
        check(assignText(text));
    }
    // The integer `value` as text (see the header comment for fill, width, base).
    mivo_string(int value, char fill, unsigned width, int base) : mivo_string() {
        check(assignInt(value, fill, width, base));
    }
    mivo_string(const mivo_string& other) {
        if (other.size_ <= inlineCapacity) {
            keepShort(other.data_, other.size_);
            return;
        }
        keepEmpty();
        check(assignBytes(other.data_, other.size_));
    }
    // Takes `other`'s text; `other` is left empty.
    mivo_string(mivo_string&& other) noexcept : mivo_string() { take(other); }
    // Only a heap block goes back to the library; a short text has nothing to give back.
    virtual ~mivo_string() {
        if (data_ != local_) releaseBlock(data_);
    }

    mivo_string& operator=(const mivo_string& other) {
        if (other.size_ <= inlineCapacity) keepShortAnywhere(other.data_, other.size_);
        else check(assignBytes(other.data_, other.size_));
        return *this;
    }
    // `text` may point into this object's own text.
    mivo_string& operator=(const char* text) {
        const std::size_t count = text != nullptr ? std::strlen(text) : 0;
        if (count <= inlineCapacity) keepShortAnywhere(text, static_cast<unsigned>(count));
        else check(assignText(text));
        return *this;
    }
    mivo_string& operator=(mivo_string&& other) noexcept {
        if (this != &other) {
            dropBlock();
            take(other);
        }
        return *this;
    }

    mivo_string& operator+=(const mivo_string& other) {
        check(appendBytes(other.data_, other.size_));
        return *this;
    }
    mivo_string& operator+=(const char* text) {
        check(appendText(text));
        return *this;
    }
    friend mivo_string operator+(const mivo_string& a, const mivo_string& b) { return concat(a, b.data_, b.size_); }
    friend mivo_string operator+(const mivo_string& a, const char* b) { return concat(a, b, measure(b)); }
    friend mivo_string operator+(const char* a, const mivo_string& b) {
        mivo_string out;
        check(out.joinBytes(a, measure(a), b.data_, b.size_));
        return out;
    }

    // The text with its terminating NUL; valid while this object lives unchanged.
    operator const char*() const noexcept { return data_; }
    // The number of bytes before the NUL.
    unsigned length() const noexcept { return size_; }

    // A text of up to nine plain digits is read right here; any other goes
    // to the library's full reading.
    int toInt() const noexcept {
        if (size_ == 0 || size_ > 9) return parseInt();
        int value = 0;
        for (unsigned i = 0; i < size_; ++i) {
            const unsigned digit = static_cast<unsigned char>(data_[i]) - static_cast<unsigned>('0');
            if (digit > 9u) return parseInt();
            value = value * 10 + static_cast<int>(digit);
        }
        return value;
    }
    // True when both texts hold the same bytes; null equals only the empty text.
    bool operator==(const char* text) const noexcept {
        if (text == nullptr) return size_ == 0;
        // The count compared is the one measured, so that a constant text
        // gives a compare of constant length.
        const std::size_t count = std::strlen(text);
        return count == size_ && (count == 0 || std::memcmp(data_, text, count) == 0);
    }
    // True when the text is exactly `value`'s plain decimal form.
    bool operator==(int value) const noexcept {
        if (value >= 0 && value <= 9) return size_ == 1 && data_[0] == static_cast<char>('0' + value);
        return equalsDecimal(value);
    }

    // A new text with the lowest-numbered placeholder replaced by `value`.
    mivo_string arg(const mivo_string& value) const {
        mivo_string out;
        check(out.argBytes(*this, value.data_, value.size_));
        return out;
    }
    // The same with the integer `value` written as the integer constructor does.
    mivo_string arg(int value, char fill, unsigned width, int base) const {
        mivo_string out;
        check(out.argInt(*this, value, fill, width, base));
        return out;
    }
    // Cuts at the first `separator` into `before` and `after`; either may be
    // this object itself. Returns the separator's position or -1.
    int split(char separator, mivo_string& before, mivo_string& after) const {
        int position = -1;
        check(splitInto(separator, before, after, position));
        return position;
    }

private:
    friend class mivo_stringlist;

    // Primitives: never throw; one that failed returns false and changes nothing.
    MIVO_STRING_API bool assignInt(int value, char fill, unsigned width, int base) noexcept;
    MIVO_STRING_API bool assignBytes(const char* bytes, unsigned count) noexcept;
    MIVO_STRING_API bool assignText(const char* text) noexcept;
    MIVO_STRING_API bool appendBytes(const char* bytes, unsigned count) noexcept;
    MIVO_STRING_API bool appendText(const char* text) noexcept;
    MIVO_STRING_API bool joinBytes(const char* a, unsigned aCount, const char* b, unsigned bCount) noexcept;
    MIVO_STRING_API bool argBytes(const mivo_string& format, const char* bytes, unsigned count) noexcept;
    MIVO_STRING_API bool argInt(const mivo_string& format, int value, char fill, unsigned width, int base) noexcept;
    MIVO_STRING_API bool splitInto(char separator, mivo_string& before, mivo_string& after,
                                   int& position) const noexcept;
    MIVO_STRING_API static unsigned measure(const char* text) noexcept;
    MIVO_STRING_API bool equalsDecimal(int value) const noexcept;
    MIVO_STRING_API int parseInt() const noexcept;
    // Gives a heap block of a text back to the library; null is ignored.
    MIVO_STRING_API static void releaseBlock(char* block) noexcept;

    // The storage steps: the only code that chooses between the object's own
    // buffer and a heap block. None of them allocates or throws.

    // Gives back the heap block, if any; the local buffer becomes the store.
    // Leaves the size and the local buffer's bytes alone.
    void dropBlock() noexcept {
        if (data_ == local_) return;
        releaseBlock(data_);
        data_ = local_;
        capacity_ = inlineCapacity;
    }
    // Makes `block` (a heap block of `capacity` + 1 bytes holding a text of
    // `size` bytes and its NUL) the store, giving back the block it had.
    void installBlock(char* block, unsigned capacity, unsigned size) noexcept {
        dropBlock();
        data_ = block;
        capacity_ = capacity;
        size_ = size;
    }
    // Moves `other`'s text into this object, whose store is its local buffer,
    // and leaves `other` empty.
    void take(mivo_string& other) noexcept {
        if (other.data_ != other.local_) {
            data_ = other.data_;
            capacity_ = other.capacity_;
            size_ = other.size_;
        } else {
            keepShort(other.local_, other.size_);
        }
        other.data_ = other.local_;
        other.capacity_ = inlineCapacity;
        other.size_ = 0;
        other.local_[0] = '\0';
    }
    // Makes a text of at most inlineCapacity bytes this object's text; `bytes`
    // may lie in this object's own text. A heap block is given back.
    void keepShortAnywhere(const char* bytes, unsigned count) noexcept {
        if (count != 0) std::memmove(local_, bytes, count);
        local_[count] = '\0';
        size_ = count;
        dropBlock();
    }
    // Makes a new object's fields those of a text of at most inlineCapacity
    // bytes, followed at `bytes` by its NUL, in the object's own buffer. The
    // text and its NUL go in one small copy, and the fields are written after
    // it, so nothing read later has to be reloaded past the bytes' stores.
    void keepShort(const char* bytes, unsigned count) noexcept {
        copySmall(local_, bytes, count + 1);
        data_ = local_;
        size_ = count;
        capacity_ = inlineCapacity;
    }
    // Makes a new object's fields those of the empty text.
    void keepEmpty() noexcept {
        local_[0] = '\0';
        data_ = local_;
        size_ = 0;
        capacity_ = inlineCapacity;
    }
    // Copies `count` bytes (1 to inlineCapacity + 1) into `to`, which has
    // room for inlineCapacity + 1 bytes, without a call: the bytes are read
    // in a few loads of fixed size, which may overlap each other but read
    // nothing outside the `count` bytes, and a text of up to 15 bytes is put
    // together in registers and written in stores that do not overlap (what
    // follows its NUL in the buffer is left undefined), so that reading the
    // new text at once never waits for two stores to be merged.
    // g++ cannot see that a text found in a smaller object never takes the
    // wider loads, and warns of reads past such objects that never happen.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#if __GNUC__ >= 11
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
#endif
    static void copySmall(char* to, const char* from, unsigned count) noexcept {
        static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "texts are put together little-endian");
        if (count >= 16) {
            if (count > 32) std::memcpy(to + 16, from + 16, 16);
            std::memcpy(to, from, 16);
            std::memcpy(to + count - 16, from + count - 16, 16);
        } else if (count >= 8) {
            std::uint64_t low;
            std::uint64_t high;
            std::memcpy(&low, from, 8);
            std::memcpy(&high, from + count - 8, 8);
            // Bytes 8 to count - 1 are the top count - 8 bytes of `high`.
            const std::uint64_t rest = count > 8 ? high >> (8 * (16 - count)) : 0;
            std::memcpy(to, &low, 8);
            std::memcpy(to + 8, &rest, 8);
        } else if (count >= 4) {
            std::uint32_t low;
            std::uint32_t high;
            std::memcpy(&low, from, 4);
            std::memcpy(&high, from + count - 4, 4);
            // The bytes both loads hold are the same, so or-ing keeps them.
            const std::uint64_t word = low | (static_cast<std::uint64_t>(high) << (8 * (count - 4)));
            std::memcpy(to, &word, 8);
        } else {
            const std::uint32_t word =
                static_cast<unsigned char>(from[0]) |
                static_cast<std::uint32_t>(static_cast<unsigned char>(from[count / 2])) << (8 * (count / 2)) |
                static_cast<std::uint32_t>(static_cast<unsigned char>(from[count - 1])) << (8 * (count - 1));
            std::memcpy(to, &word, 4);
        }
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    // Replaces the text by `total` bytes that write(destination) puts there;
    // write may read the old text, since the new one is built apart and
    // installed once complete. False, nothing changed, when the total is too
    // long or its block cannot be had. Used inside the library alone, which
    // defines it (strings/text_storage.h).
    template <class Write>
    bool compose(unsigned long long total, const Write& write) noexcept;
    // The step of `arg` on top of it, also the library's alone.
    template <class Piece>
    bool replaceLowestPlaceholder(const char* format, unsigned size, const Piece& piece) noexcept;

    static mivo_string concat(const mivo_string& a, const char* b, unsigned bCount) {
        mivo_string out;
        check(out.joinBytes(a.data_, a.size_, b, bCount));
        return out;
    }
    static void check(bool ok) {
        if (!ok) mivo_string_raise_bad_alloc();
    }

    char* data_;                      // local_ or a heap block of capacity_ + 1 bytes
    unsigned size_;                   // bytes before the NUL
    unsigned capacity_;               // bytes the current block holds before its NUL
    char local_[inlineCapacity + 1];  // short texts live here
};

class mivo_stringlistIterator {
public:
    explicit mivo_stringlistIterator(const mivo_string* at) noexcept : at_(at) {}
    const mivo_string& operator*() const noexcept { return *at_; }
    bool operator!=(const mivo_stringlistIterator& other) const noexcept { return at_ != other.at_; }
    mivo_stringlistIterator& operator++() noexcept {
        ++at_;
        return *this;
    }

private:
    const mivo_string* at_;  // an element of the list, or one past its last; not owned
};

class MIVO_STRING_CLASS mivo_stringlist {
public:
    // The empty list. Never allocates.
    mivo_stringlist() noexcept : items_(nullptr), count_(0), capacity_(0) {}
    mivo_stringlist(const mivo_stringlist& other) : mivo_stringlist() { mivo_string::check(assignFrom(other)); }
    // The pieces of `text` between `separator`s, in order (see the header
    // comment). The empty text gives the empty list right here.
    mivo_stringlist(const mivo_string& text, char separator) : mivo_stringlist() {
        if (text.length() != 0) mivo_string::check(assignPieces(text, separator));
    }
    MIVO_STRING_API mivo_stringlist(mivo_stringlist&& other) noexcept;
    // Only a list with elements calls the library to destroy them.
    virtual ~mivo_stringlist() {
        if (items_ != nullptr) releaseItems();
    }

    mivo_stringlist& operator=(const mivo_stringlist& other) {
        mivo_string::check(assignFrom(other));
        return *this;
    }
    MIVO_STRING_API mivo_stringlist& operator=(mivo_stringlist&& other) noexcept;

    // The elements joined with `separator` between them; the empty list
    // gives the empty text without a call into the library.
    mivo_string toString(char separator) const {
        mivo_string out;
        if (count_ != 0) mivo_string::check(joinInto(out, separator));
        return out;
    }
    // Iteration visits every element once, in order; iterators stay valid
    // while the list lives unchanged.
    mivo_stringlistIterator begin() const noexcept { return mivo_stringlistIterator(items_); }
    mivo_stringlistIterator end() const noexcept { return mivo_stringlistIterator(items_ + count_); }
    unsigned count() const noexcept { return count_; }

private:
    struct raw {};
    static constexpr unsigned failedMark = ~0u;

    // Builders used by the primitives inside the library: a failed one leaves
    // capacity_ at failedMark.
    mivo_stringlist(raw, const mivo_stringlist& other) noexcept;
    mivo_stringlist(raw, const mivo_string& text, char separator) noexcept;

    // Primitives: never throw; one that failed returns false and changes nothing.
    MIVO_STRING_API bool assignFrom(const mivo_stringlist& other) noexcept;
    MIVO_STRING_API bool assignPieces(const mivo_string& text, char separator) noexcept;
    // Destroys the elements and gives their block back; leaves the fields as they are.
    MIVO_STRING_API void releaseItems() noexcept;
    MIVO_STRING_API bool joinInto(mivo_string& out, char separator) const noexcept;

    mivo_string* items_;  // count_ built elements in a block for capacity_; null when empty
    unsigned count_;      // elements
    unsigned capacity_;   // elements the block has room for
};

#endif
