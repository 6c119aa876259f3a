// Fuzzes the quoted token decoder. The first byte is the quote character,
// the rest of the input up to a NUL the text. The decoder is checked against
// its invariants after decoding, after a second decoding into the same object
// of the text of its last token, and after a decoding whose copy cannot be had;
// the caller's text must come out unchanged and every block must go back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "decodeMIVOString.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "invariants.h"
#include "mivo_allocator.h"
#include "test_allocators.h"

namespace {

void checkDecoder(char quote, const std::string& text) {
    const std::string held = text;
    decodeMIVOString decoder(text.c_str(), quote);
    FUZZ_CHECK(text == held, "decoding: the caller's text changed");
    FUZZ_CHECK(decoder.quote == quote, "decoding: the quote character was not kept");
    fuzz_no_fault(decoder_fault(decoder, text), "decoding");

    // The text of a token, taken out first: a second run releases the copy
    // the tokens point into.
    const std::string last = decoder.tokens[decoder.count > 0 ? decoder.count - 1 : 0];
    decoder.parse(last.c_str());
    fuzz_no_fault(decoder_fault(decoder, last), "second decoding");

    mivo_allocator_fail_at(1);
    decoder.parse(text.c_str());
    mivo_allocator_fail_at(0);
    fuzz_no_fault(decoder_fault(decoder, std::string()), "decoding without memory");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input input(data, size);
    const char quote = static_cast<char>(input.byte());
    const std::string text = c_text(input.rest());
    const long live = mivo_allocator_live_blocks();
    checkDecoder(quote, text);
    FUZZ_CHECK(mivo_allocator_live_blocks() == live, "a decoder kept a block after it was destroyed");
    return 0;
}
