// The host's records as the host builds them: the status record's bytes, the
// button record's host words, and that a write of the panel into anything a
// record reaches is seen afterwards (the emulator reports it as a breach).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host_records.h"

namespace {

// Builds the expected bytes by hand and compares the whole storage, so stray bytes in the padding
// fail as well as wrong fields.
TEST(HostRouterStatus, WordsHoldTheFieldsThenTheTextZeroFilledToAWholeWord) {
    for (const std::string text : {"", "A", "abc", "abcd", "Camera 12 live"}) {
        host_router_status status(12, 64, text);
        // The size counts the NUL before rounding up. With the text at byte 16, "abc" needs 20
        // bytes and fills 5 words, while "abcd" needs 21 and takes 6.
        const std::size_t size = offsetof(router_status_event, text) + text.size() + 1;
        // Stops the test on a mismatch, because the expected buffer takes its size from these
        // words and the copies below would overrun one that is too short.
        ASSERT_EQ(status.words().size(), (size + 3) / 4) << text;
        // Starts out all zero, so the NUL and the padding are already in place and only the
        // characters are copied in.
        std::vector<char> expected(status.words().size() * 4, '\0');
        const std::int32_t fields[] = {12, 0, 64, 0};
        std::memcpy(expected.data(), fields, sizeof fields);
        std::memcpy(expected.data() + offsetof(router_status_event, text), text.c_str(), text.size());
        EXPECT_EQ(std::memcmp(status.words().data(), expected.data(), expected.size()), 0) << text;
        EXPECT_EQ(static_cast<void*>(status.record()), static_cast<const void*>(status.words().data()));
    }
}

TEST(HostRouterStatus, AWriteIntoTheRecordOrItsTextIsSeen) {
    host_router_status status(3, 7, "Hello");
    const host_router_status::copy before(status);
    EXPECT_TRUE(status.same_as(before));
    status.record()->hostWord3 = 1;
    EXPECT_FALSE(status.same_as(before));

    // A second record is needed, since the first already differs from its copy and would hide
    // whether this write is noticed.
    host_router_status other(3, 7, "Hello");
    const host_router_status::copy untouched(other);
    // "Hello" and its NUL end at byte 21 and the storage at byte 23, so this hits byte 22, in the
    // padding. The comparison must cover whole words, not just the text.
    reinterpret_cast<char*>(other.record())[offsetof(router_status_event, text) + 5 + 1] = 'x';  // past the NUL
    EXPECT_FALSE(other.same_as(untouched));
}

TEST(HostButton, CarriesTheHostWordsTheIdsAndTheSplitCommand) {
    host_button button("1", "Sources", "index=3");
    const button_event* event = button.record();
    EXPECT_EQ(event->hostWord0, 2u);
    EXPECT_EQ(event->hostWord1, 0u);
    EXPECT_STREQ(event->panel, "1");
    EXPECT_STREQ(event->control, "Sources");
    EXPECT_STREQ(event->parts->name, "index");
    EXPECT_STREQ(event->parts->value, "3");
}

// Each row makes a single change to a newly built button, so a failure names the one part that the
// comparison misses. The rows that cast const away need the ids to be in writable storage.
TEST(HostButton, AWriteIntoAnythingTheRecordReachesIsSeen) {
    using write = std::function<void(button_event&, command_parts&)>;
    const std::vector<std::pair<const char*, write>> writes = {
        {"host word", [](button_event& e, command_parts&) { e.hostWord1 = 99; }},
        {"panel id", [](button_event& e, command_parts&) { const_cast<char*>(e.panel)[0] = '2'; }},
        {"control id", [](button_event& e, command_parts&) { const_cast<char*>(e.control)[1] = 'X'; }},
        {"parts pointer", [](button_event& e, command_parts&) { e.parts = nullptr; }},
        {"name text", [](button_event&, command_parts& p) { p.name[0] = 'X'; }},
        {"value text", [](button_event&, command_parts& p) { p.value[0] = '4'; }},
        {"sub-part", [](button_event&, command_parts& p) { p.subs[5] = p.name; }},
        {"count", [](button_event&, command_parts& p) { p.count = 2; }},
        {"buffer", [](button_event&, command_parts& p) { p.buffer = nullptr; }},
    };
    for (const auto& [what, change] : writes) {
        // Splits into the name "sel", one sub-part "a" and the value "3". Setting the count to 2
        // is thus a real change, and slot 5 is an unused one, which must be compared too.
        host_button button("1", "Sources", "sel.a=3");
        const host_button::copy before(button);
        // If the untouched record already differed, the inequality checked after the change would
        // prove nothing.
        ASSERT_TRUE(button.same_as(before)) << what;
        // Taken before the change, because one row sets the event's pointer to null and the parts
        // could not be reached through it afterwards.
        command_parts& parts = const_cast<command_parts&>(*button.record()->parts);
        char* const buffer = parts.buffer;
        change(*button.record(), parts);
        EXPECT_FALSE(button.same_as(before)) << what;
        parts.buffer = buffer;  // the record goes with its own block
        button.record()->parts = &parts;
    }
}

}  // namespace
