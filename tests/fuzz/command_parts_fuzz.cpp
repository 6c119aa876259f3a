// Fuzzes the command text parser. The input is one or two texts, separated
// by a NUL. Every record is checked against its invariants: after a parse,
// after a parse of a second text into the same record, after a parse of a
// piece of the record's own copy, after a parse whose copy cannot be had,
// and after a parse of null. The caller's text must come out unchanged and
// the record must give back every block it took. The dispatcher's record of
// the first text, in its room or beyond it, must hold the same pieces.
#include <cstddef>
#include <cstdint>
#include <string>

#include "command_parts.h"
#include "command_request.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "invariants.h"
#include "mivo_allocator.h"
#include "test_allocators.h"

namespace {

void parseAndCheck(command_parts& parts, const std::string& text, const char* where) {
    const std::string before = text;
    parts.parse(text.c_str());
    FUZZ_CHECK(text == before, std::string(where) + ": the caller's text changed");
    fuzz_no_fault(parts_fault(parts, text), where);
}

void checkRecord(const std::string& first, const std::string& second) {
    const std::string held = first;
    command_parts parts(first.c_str());
    FUZZ_CHECK(first == held, "construction: the caller's text changed");
    fuzz_no_fault(parts_fault(parts, first), "construction");

    parseAndCheck(parts, second, "second parse");

    // A text inside the record's own copy: the new copy is made first.
    const char* own = parts.count > 0 ? parts.subs[parts.count - 1] : parts.name;
    const std::string ownText = own;
    parts.parse(own);
    fuzz_no_fault(parts_fault(parts, ownText), "parse of its own piece");

    mivo_allocator_fail_at(1);
    parts.parse(first.c_str());
    mivo_allocator_fail_at(0);
    fuzz_no_fault(parts_fault(parts, std::string()), "parse without memory");

    parts.parse(nullptr);
    fuzz_no_fault(parts_fault(parts, std::string()), "parse of null");
}

// The dispatcher's record of the same text: its copy in the room or in a
// block, the pieces as the parser's; without memory only a text beyond the
// room fails, and then as the record of a null text.
void checkRequest(const std::string& text) {
    const bool fits = text.size() < command_request::roomSize;
    {
        const command_request request(text.c_str());
        FUZZ_CHECK(request.copied(), "request: the copy failed with memory to spare");
        fuzz_no_fault(parts_fault(request.parts(), text), "request");
    }
    mivo_allocator_fail_at(1);
    {
        const command_request request(text.c_str());
        mivo_allocator_fail_at(0);
        FUZZ_CHECK(request.copied() == (fits || text.empty()), "request without memory: wrong outcome");
        fuzz_no_fault(parts_fault(request.parts(), request.copied() ? text : std::string()), "request without memory");
    }
    mivo_allocator_fail_at(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = bytes.find('\0');
    const std::string first = c_text(bytes);
    const std::string second = cut == std::string::npos ? std::string() : c_text(bytes.substr(cut + 1));
    const long live = mivo_allocator_live_blocks();
    checkRecord(first, second);
    checkRequest(first);
    FUZZ_CHECK(mivo_allocator_live_blocks() == live, "a record kept a block after it was destroyed");
    return 0;
}
