// The views over the host's records: what each accessor reads, and that every
// text comes out as a fresh string of the caller's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "command_parts.h"
#include "mivo_events.h"

namespace {

// A router status record as the host lays it out: the fixed words, then the
// status text stored from byte 16 on, with as much room as it needs.
class status_record {
public:
    // The text starts at byte 16 and may run past the end of the struct, so the size counts both.
    // Adding 3 before dividing by 4 rounds up to whole words, and the extra word leaves space for
    // the closing NUL even when the rounding adds nothing.
    status_record(std::int32_t device, std::int32_t index, const std::string& text)
        : words_(new std::uint32_t[(sizeof(router_status_event) + text.size() + 3) / 4 + 1]) {
        // This has to come before the text is copied: value-initialising the record afterwards
        // could clear text bytes that lie inside the struct.
        event_ = new (words_.get()) router_status_event{};
        event_->device = device;
        event_->index = index;
        // The count of size() + 1 brings the NUL along, so an empty text still writes one byte.
        std::memcpy(reinterpret_cast<char*>(event_) + 16, text.c_str(), text.size() + 1);
    }
    router_status_event* get() { return event_; }

private:
    std::unique_ptr<std::uint32_t[]> words_;  // the record's storage, word-aligned
    // Points into words_, which alone owns the memory; the pointer is valid only as long as this
    // object lives.
    router_status_event* event_;
};

TEST(RouterStatusRef, ReadsDeviceIndexAndTheTextStoredInTheRecord) {
    struct Case {
        std::int32_t device;
        std::int32_t index;
        std::string text;
    };
    const Case cases[] = {
        {12, 64, "abc"}, {-7, -64, "negative numbers"},          {INT32_MIN, INT32_MAX, "limits"},
        {1, 2, ""},      {3, 4, std::string(1000, 'q') + "end"},
    };
    for (const Case& c : cases) {
        // Cut to 20 characters so that the 1003-character case doesn't flood a failure message.
        SCOPED_TRACE(c.text.substr(0, 20));
        status_record record(c.device, c.index, c.text);
        router_status_ref view(record.get());
        EXPECT_EQ(view.device(), c.device);
        EXPECT_EQ(view.index(), c.index);
        EXPECT_EQ(std::string(view.text()), c.text);
        EXPECT_EQ(view.text().length(), c.text.size());
        // The in-place reader is the record's own text at offset 16, no copy.
        EXPECT_EQ(view.textInPlace(), reinterpret_cast<const char*>(record.get()) + 16);
        EXPECT_EQ(std::string(view.textInPlace()), c.text);
    }
}

TEST(RouterStatusRef, ReadsTheRecordAnewAtEveryCall) {
    status_record record(12, 64, "abc");
    router_status_ref view(record.get());
    mivo_string first = view.text();
    record.get()->device = 13;
    // Three bytes are "xy" and its NUL; they fit because the record was sized for the longer
    // "abc".
    std::memcpy(reinterpret_cast<char*>(record.get()) + 16, "xy", 3);
    EXPECT_EQ(view.device(), 13);
    EXPECT_EQ(std::string(view.text()), "xy");
    EXPECT_EQ(std::string(first), "abc");
}

// The event keeps the address of parts, so parts is declared first and is built before it. A copy
// of the fixture would still point at the parts of the original.
struct button_fixture {
    explicit button_fixture(const char* command)
        : parts(command), event{0xAAAAAAAAu, 0x55555555u, "1", "Sources", &parts} {}
    command_parts parts;
    button_event event;
};

TEST(ButtonEventRef, ReadsPanelControlAndTheSplitCommand) {
    struct Case {
        const char* command;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"index=3", "index", "3"},
        {"_events", "_events", ""},  // no '=': value is the shared empty text
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command ? c.command : "null");
        button_fixture button(c.command);
        button_event_ref view(&button.event);
        EXPECT_EQ(std::string(view.panel()), "1");
        EXPECT_EQ(std::string(view.control()), "Sources");
        EXPECT_EQ(std::string(view.command()), c.name);
        EXPECT_EQ(std::string(view.value()), c.value);
    }
}

TEST(ButtonEventRef, TextsAreIndependentCopiesThatOutliveTheRecord) {
    mivo_string command;
    mivo_string value;
    {
        // The fixture dies at the closing brace, so the checks after it read command and value
        // when the record and its parts are gone.
        button_fixture button("index=3");
        button_event_ref view(&button.event);
        mivo_string once = view.panel();
        mivo_string twice = view.panel();
        // Changing one copy must leave both the other copy and the record's panel at "1".
        once += "x";
        EXPECT_EQ(std::string(twice), "1");
        EXPECT_STREQ(button.event.panel, "1");
        command = view.command();
        value = view.value();
    }
    EXPECT_EQ(std::string(command), "index");
    EXPECT_EQ(std::string(value), "3");
}

TEST(CommandRef, ReadsNameAndValue) {
    struct Case {
        const char* text;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"return=all", "return", "all"},
        {"a.b=c", "a", "c"},
        {"", "", ""},
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        command_parts parts(c.text);
        command_ref view(&parts);
        EXPECT_EQ(std::string(view.name()), c.name);
        EXPECT_EQ(std::string(view.value()), c.value);

        // The in-place compares: whole texts only, null as the empty text.
        const std::string name = c.name;
        const std::string value = c.value;
        EXPECT_TRUE(view.nameIs(c.name));
        EXPECT_TRUE(view.valueIs(c.value));
        // Null matches exactly when the piece is empty: false for "return", true for the "" and
        // null cases.
        EXPECT_EQ(view.nameIs(nullptr), name.empty());
        EXPECT_EQ(view.valueIs(nullptr), value.empty());
        EXPECT_FALSE(view.nameIs((name + "x").c_str()));
        EXPECT_FALSE(view.valueIs((value + "x").c_str()));
        // An empty name has no shorter prefix: size() - 1 would wrap round, substr would give "",
        // and that does match an empty name.
        if (!name.empty()) {
            EXPECT_FALSE(view.nameIs(name.substr(0, name.size() - 1).c_str()));
        }
        // A name must not match the value, as "return" against "all". An empty value is replaced
        // by "x", since "" would match the empty name of the last two cases.
        EXPECT_FALSE(view.nameIs(c.value[0] != '\0' ? c.value : "x"));
    }
}

}  // namespace
