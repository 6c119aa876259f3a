// Running out of memory: each allocation of the module's own allocator fails
// in turn over a lifecycle with its defined outcome, and a failure of the
// string library inside a handler is dropped at `exchange`, with every reply
// still handed back and nothing leaked.
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_request.h"
#include "debug_capture.h"
#include "host_records.h"
#include "mivo_allocator.h"
#include "test_allocators.h"
#include "recording_host.h"
#include "test_panel.h"

namespace {

// What a host sees of one lifecycle: create, look the router up, one command
// request with its answer handed back, destroy.
struct lifecycle_outcome {
    bool created = false;
    bool found = false;
    bool lookupFailed = false;  // the lookup threw std::bad_alloc
    std::int32_t device = -1;
    std::int32_t offset = -1;
    std::vector<std::string> calls;
    std::optional<std::string> answer;
    std::vector<std::string> sent;

    bool operator==(const lifecycle_outcome& other) const {
        return created == other.created && found == other.found && lookupFailed == other.lookupFailed &&
               device == other.device && offset == other.offset && calls == other.calls && answer == other.answer &&
               sent == other.sent;
    }
};

void PrintTo(const lifecycle_outcome& o, std::ostream* out) {
    *out << "created " << o.created << " found " << o.found << " failed " << o.lookupFailed << " " << o.device << "/"
         << o.offset << " answer " << o.answer.value_or("null") << " calls " << o.calls.size() << " sent "
         << o.sent.size();
}

lifecycle_outcome runLifecycle(long failAt, const std::string& request) {
    lifecycle_outcome outcome;
    recording_host host;
    host.answer("SD", std::string("12 7"));
    mivo_allocator_fail_at(failAt);
    test_panel_ptr panel = make_test_panel(&host, "layouts");
    if (panel != nullptr) {
        outcome.created = true;
        panel->answer = "abc";
        try {
            outcome.found = panel->deviceLookup("Router", &outcome.device, &outcome.offset);
        } catch (const std::bad_alloc&) {
            outcome.lookupFailed = true;
        }
        outcome.answer = host_request(*panel, request.c_str());
        outcome.calls = panel->calls;
        panel.reset();
    }
    mivo_allocator_fail_at(0);
    outcome.sent = host.commands();
    EXPECT_EQ(host.repliesOut(), 0);
    return outcome;
}

// The request's copy takes a block only beyond the dispatcher's room: a
// request of the room's size has no copy to fail, one a character longer has.
TEST(allocationFailure, EachOwnAllocationFailsInTurn) {
    const std::size_t room = command_request::roomSize;
    for (const std::size_t length : {room - 1, room}) {
        SCOPED_TRACE("a request of " + std::to_string(length) + " characters");
        const std::string value(length - 7, 'v');
        const std::string request = "return=" + value;
        const std::vector<std::string> sent = {"SD 'Router'", "AS"};
        lifecycle_outcome clean{true, true, false, 12, 7, {"onCommand return " + value}, std::string("abc"), sent};
        lifecycle_outcome noPanel;
        lifecycle_outcome noDecoderCopy = clean;  // the lookup fails as an allocation, its outputs 0
        noDecoderCopy.found = false;
        noDecoderCopy.lookupFailed = true;
        noDecoderCopy.device = noDecoderCopy.offset = 0;
        lifecycle_outcome noRequestCopy = clean;  // the request is dropped: no handler, a null answer
        noRequestCopy.calls = {};
        noRequestCopy.answer = std::nullopt;
        lifecycle_outcome noAnswerBlock = clean;  // the host gets null
        noAnswerBlock.answer = std::nullopt;
        // In the order the lifecycle allocates: the panel, the decoder's copy,
        // the request's copy (beyond the room only), the answer block.
        std::vector<lifecycle_outcome> expected = {noPanel, noDecoderCopy, noAnswerBlock};
        if (length >= room) expected.insert(expected.begin() + 2, noRequestCopy);

        const long blocks = mivo_allocator_live_blocks();
        const long before = mivo_allocator_count();
        EXPECT_EQ(runLifecycle(0, request), clean);
        ASSERT_EQ(mivo_allocator_count() - before, static_cast<long>(expected.size()));
        for (std::size_t n = 1; n <= expected.size(); ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
            EXPECT_EQ(runLifecycle(static_cast<long>(n), request), expected[n - 1]);
            EXPECT_EQ(mivo_allocator_live_blocks(), blocks);
        }
    }
}

TEST(stringFailure, AHandlerThatThrowsIsDroppedWithANullResult) {
    recording_host host;
    test_panel_ptr panel = make_test_panel(&host);
    panel->answer = std::string(60, 'a');  // long enough to need the string library's heap
    const long blocks = mivo_allocator_live_blocks();
    const long strings = mivo_strings_live_blocks();
    mivo_strings_fail_allocation(1);
    EXPECT_EQ(panel->exchange(const_cast<char*>("return=all"), 3), nullptr);
    mivo_strings_fail_allocation(0);
    EXPECT_EQ(panel->calls, std::vector<std::string>{"onCommand return all"});
    EXPECT_EQ(mivo_allocator_live_blocks(), blocks);  // the parsed request went too
    EXPECT_EQ(mivo_strings_live_blocks(), strings);
    EXPECT_EQ(host_request(*panel, "return=all"), panel->answer);  // the panel goes on working
}

// A handler doing queries with replies too long to copy without the heap: each
// allocation of the string library fails in turn, and whichever it is, the
// event is dropped, every reply goes back and nothing stays allocated.
TEST(stringFailure, RepliesGoBackWhateverAllocationFails) {
    const std::string id(50, 'i');
    recording_host host;
    host.answer("XI", "alm_" + id + ",alm_" + id);
    host.answer("TG", "value=" + std::string(50, '1'));
    test_panel_ptr panel = make_test_panel(&host);
    panel->alarmRouting = true;
    host_button ackAll("1", "AckAll", "x=1");
    debug_capture quiet;

    const long blocks = mivo_allocator_live_blocks();
    const long strings = mivo_strings_live_blocks();
    const long before = mivo_strings_allocation_count();
    panel->exchange(ackAll.record(), 2);
    const long made = mivo_strings_allocation_count() - before;
    const std::size_t fullTrace = host.commands().size();
    ASSERT_GT(made, 0);
    for (long n = 1; n <= made; ++n) {
        SCOPED_TRACE("string allocation " + std::to_string(n) + " fails");
        host.clearCommands();
        const int handBacks = host.handBacks();
        mivo_strings_fail_allocation(n);
        EXPECT_EQ(panel->exchange(ackAll.record(), 2), nullptr);
        mivo_strings_fail_allocation(0);
        EXPECT_LT(host.commands().size(), fullTrace);  // the event stopped part-way
        EXPECT_EQ(host.repliesOut(), 0);
        int queries = 0;
        for (const std::string& text : host.commands()) queries += text.compare(0, 2, "TP") != 0;
        EXPECT_EQ(host.handBacks() - handBacks, queries);
        EXPECT_EQ(mivo_allocator_live_blocks(), blocks);
        EXPECT_EQ(mivo_strings_live_blocks(), strings);
    }
}

}  // namespace
