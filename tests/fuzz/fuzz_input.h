// Reads a fuzz input front to back as small values and texts, so that seed
// files can be written by hand. Past the end every read gives zero or the
// empty text; nothing here fails.
#ifndef MIVO_FUZZ_INPUT_H
#define MIVO_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class fuzz_input {
public:
    fuzz_input(const std::uint8_t* data, std::size_t size) noexcept : at_(data), end_(data + size) {}

    bool empty() const noexcept { return at_ == end_; }

    std::uint8_t byte() noexcept { return empty() ? 0 : *at_++; }

    // Four bytes, least significant first.
    std::int32_t integer() noexcept {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8) value |= static_cast<std::uint32_t>(byte()) << shift;
        std::int32_t out;
        std::memcpy(&out, &value, sizeof out);
        return out;
    }

    // A length byte, then that many bytes (fewer when the input ends). The
    // bytes are kept as they are, NUL included; a reader that needs a C text
    // takes it up to its first NUL.
    std::string text() {
        const std::size_t wanted = byte();
        const std::size_t length = wanted < remaining() ? wanted : remaining();
        std::string out(reinterpret_cast<const char*>(at_), length);
        at_ += length;
        return out;
    }

    // Everything not read yet.
    std::string rest() {
        std::string out(reinterpret_cast<const char*>(at_), remaining());
        at_ = end_;
        return out;
    }

private:
    std::size_t remaining() const noexcept { return static_cast<std::size_t>(end_ - at_); }

    const std::uint8_t* at_;
    const std::uint8_t* end_;
};

// The C text a byte string gives: up to its first NUL.
inline std::string c_text(const std::string& bytes) { return std::string(bytes.c_str()); }

#endif
