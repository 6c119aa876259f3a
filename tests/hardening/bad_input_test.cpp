// Hostile input that still keeps to the host contract, fed to Tavrin loaded
// from its built file: status texts of a megabyte and of every byte value,
// numbers at the 32-bit limits, command texts with 33 and more dots, lookup
// replies with 33 and more tokens, unbalanced quotes, and null and empty
// texts wherever the host may give them. Each case gives an exact trace, and
// every text the panel sends must be well formed with no quoted field broken.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_records.h"
#include "invariants.h"
#include "process/loader.h"
#include "recording_host.h"
#include "tavrin_module.h"

using mivo_host_emu::module_file;

namespace {

// Drives a loaded panel with tables of odd input and compares everything it sends, text by text.
// Builders such as pick, tally and request make an event_case, whose closure creates the host
// record at delivery time and hands it to the panel. runEvents sends a whole table through one
// panel on the fixture's host, so what one event leaves behind is still there for the next.
// runStarts gives each start_case a recording host and panel of its own, because there the
// start-up itself is under test. Both destroy the panel and check its closing texts, and both rely
// on SetUp having loaded the module.
typedef std::vector<std::string> texts;

const std::int32_t int32Min = INT32_MIN;
const std::int32_t int32Max = INT32_MAX;

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

std::string number(std::int32_t value) { return std::to_string(value); }

// One event and what the panel must send for it; its result must be null.
struct event_case {
    std::string name;
    // Returns the panel's answer only so that runEvents can compare it with null. The answer may
    // already have been handed back by then, so it must not be read.
    std::function<void*(mivo_client_callback&)> deliver;
    texts sent;
};

// The closure copies the three pointers, not their characters, so the texts must outlive the
// table; string literals do. Taking pointers also lets a case pass a null command, which a
// std::string could not carry.
event_case pick(const std::string& name, const char* panel, const char* control, const char* command, texts sent) {
    return {name,
            [=](mivo_client_callback& to) {
                host_button button(panel, control, command);
                return to.exchange(button.record(), MIVO_BUTTON_EVENT);
            },
            sent};
}

// For cases about the command alone, sent from the control whose valid picks switch the router.
// The command is held by value, so a text built with repeated() lives on inside the closure.
event_case pick(const std::string& name, const std::string& command, texts sent) {
    return {name,
            [=](mivo_client_callback& to) {
                host_button button("1", "Sources", command.c_str());
                return to.exchange(button.record(), MIVO_BUTTON_EVENT);
            },
            sent};
}

event_case status(const std::string& name, std::int32_t device, std::int32_t index, const std::string& text,
                  texts sent) {
    return {name,
            [=](mivo_client_callback& to) {
                host_router_status record(device, index, text);
                return to.exchange(record.record(), MIVO_ROUTER_STATUS);
            },
            sent};
}

event_case tally(const std::string& name, const std::string& text) {
    // Device 12 is the one runEvents gives in its lookup reply, and 64 is the index the panel
    // watches. The expected text puts the raw input through quoted_field, so a case states only
    // the input.
    return status(name, 12, 64, text, {"TP 'text=" + quoted_field(text) + "' '1' 'Mon_TALLY'"});
}

event_case tick(const std::string& name, std::int32_t id, texts sent) {
    return {name, [=](mivo_client_callback& to) { return to.exchange(host_integer(id), MIVO_TIMER_TICK); }, sent};
}

// Any code with `data`; a command request's answer is handed back at once.
event_case message(const std::string& name, void* data, int code) {
    return {name,
            [=](mivo_client_callback& to) {
                void* result = to.exchange(data, code);
                // The hand-back comes before the null check in runEvents, so an unexpected answer
                // is still released when the case fails.
                if (code == MIVO_COMMAND_REQUEST && result != nullptr) to.exchange(result, MIVO_RELEASE_ANSWER);
                return result;
            },
            {}};
}

event_case request(const std::string& name, const std::string& text) {
    return {name,
            [=](mivo_client_callback& to) {
                // The exchange takes a writable pointer, so the panel gets a copy and the original
                // stays for the comparison below. With an empty text, &copy[0] points at the
                // terminating zero, which is a valid empty C string.
                std::string copy = text;
                void* answer = to.exchange(&copy[0], MIVO_COMMAND_REQUEST);
                if (answer != nullptr) to.exchange(answer, MIVO_RELEASE_ANSWER);
                EXPECT_EQ(copy, text) << "the request text changed";
                return answer;
            },
            {}};
}

// How a start-up goes for one lookup reply and one layout folder.
struct start_case {
    std::string name;
    // std::nullopt stands for a lookup that gets no reply, as distinct from an empty one.
    mivo_test_reply lookup;
    const char* path;
    std::int32_t device;  // the device the panel then watches and unwatches
    std::string layout;   // the layout field of the "PS" text
};

class BadInput : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the helpers can call module.load()
    // without checking it again.
    void SetUp() override {
        ASSERT_NE(module.load(), nullptr) << module.error();
        host.answer("PS", std::string("loaded"));
        host.checkTexts(command_text_fault);
    }

    // The texts sent since the last call, each checked for its form.
    texts sent() { return host.takeCommands(); }

    // Starts a panel whose router is device 12, delivers every event, ends it.
    void runEvents(const std::vector<event_case>& cases) {
        // Must be set before the panel is made, since the lookup goes out during start-up.
        host.answer("SD", std::string("12 0"));
        mivo_client_callback* panel = module.load()(&host, "layouts");
        ASSERT_NE(panel, nullptr);
        // Drops the start-up texts; otherwise they would count against the first event.
        sent();
        for (const event_case& e : cases) {
            SCOPED_TRACE(e.name);
            EXPECT_EQ(e.deliver(*panel), nullptr);
            // Compares the whole list, so an extra text, a missing one or a changed order fails
            // the case.
            EXPECT_EQ(sent(), e.sent);
        }
        mivo_destroy(panel);
        // Also shows that no event changed the device: the panel still unwatches 12, even after
        // reports for other devices.
        EXPECT_EQ(sent(), (texts{"RU 12", "AS"}));
    }

    // Starts and ends one panel per case; a tally for the device it found
    // must reach "Mon_TALLY" in between.
    void runStarts(const std::vector<start_case>& cases) {
        for (const start_case& c : cases) {
            SCOPED_TRACE(c.name);
            recording_host on;
            on.checkTexts(command_text_fault);
            on.answer("SD", c.lookup);
            mivo_client_callback* panel = module.load()(&on, c.path);
            ASSERT_NE(panel, nullptr);
            // For device 12 this is "12 64 64", the same range in both watch requests.
            const std::string range = number(c.device) + " 64 64";
            EXPECT_EQ(on.commands(),
                      (texts{"SD 'Ostrel HD-SDI Router'", "PS '1' '" + c.layout + "'", "RR " + range, "RP " + range}));
            // Reporting on the expected device proves which number the panel took from the reply:
            // a tally follows only if its own device matches.
            host_router_status report(c.device, 64, "up");
            EXPECT_EQ(panel->exchange(report.record(), MIVO_ROUTER_STATUS), nullptr);
            EXPECT_EQ(on.commands().back(), "TP 'text=up' '1' 'Mon_TALLY'");
            // Leaves only the closing texts for the last check.
            on.clearCommands();
            mivo_destroy(panel);
            EXPECT_EQ(on.commands(), (texts{"RU " + number(c.device), "AS"}));
        }
    }

    // Declared before host, so it is destroyed after it.
    module_file module{tavrin_module_path()};
    recording_host host;
};

TEST_F(BadInput, StatusTextsOfAMegabyteAndOfEveryByteValue) {
    std::string everyByte;
    // Starts at 1 because a zero byte would end a C string. The counter is an int, since a signed
    // char could not reach 255.
    for (int value = 1; value <= 255; ++value) everyByte += static_cast<char>(value);
    std::vector<event_case> cases = {
        tally("1 MB of one letter", std::string(1 << 20, 'x')),
        tally("1 MB with quotes", repeated("it's '' ", (1 << 20) / 8)),
        tally("every byte value 1 to 255", everyByte),
    };
    // Sends each byte alone as well, so that a failure names the value at fault, which the
    // combined text cannot do.
    for (int value = 1; value <= 255; ++value) {
        cases.push_back(tally("the byte " + std::to_string(value), std::string(1, static_cast<char>(value))));
    }
    runEvents(cases);
}

TEST_F(BadInput, NumbersAtThe32BitLimits) {
    // Numbers out of range are held at the nearest limit, not wrapped: 2147483648 gives device
    // 2147483647, and -2147483649 gives -2147483648. The panel starts normally in each case.
    runStarts({
        {"largest device", std::string("2147483647 0"), "layouts", int32Max, "layouts/Tavrin.mivo_ui"},
        {"smallest device", std::string("-2147483648 0"), "layouts", int32Min, "layouts/Tavrin.mivo_ui"},
        {"one above", std::string("2147483648 0"), "layouts", int32Max, "layouts/Tavrin.mivo_ui"},
        {"one below", std::string("-2147483649 0"), "layouts", int32Min, "layouts/Tavrin.mivo_ui"},
        {"twenty digits", std::string("99999999999999999999 1"), "layouts", int32Max, "layouts/Tavrin.mivo_ui"},
    });
    // Shared by three picks, since 2147483648 and the twenty digits are also held at 2147483647.
    // The smallest source is different: it sends nothing at all.
    const texts largest = {"RC 12 2147483647 64 ',' 0", "ET 1 200"};
    runEvents({
        pick("largest source", "index=2147483647", largest),
        pick("one above", "index=2147483648", largest),
        pick("twenty digits", "index=99999999999999999999", largest),
        pick("smallest source", "index=-2147483648", {}),
        tick("smallest timer", int32Min, {"ET -2147483648"}),
        tick("largest timer", int32Max, {"ET 2147483647"}),
        status("smallest device", int32Min, 64, "x", {}),
        status("largest device", int32Max, 64, "x", {}),
        status("smallest index", 12, int32Min, "x", {}),
        status("largest index", 12, int32Max, "x", {}),
        message("smallest value notice", host_integer(int32Min), MIVO_VALUE_NOTICE),
        message("largest value notice", host_integer(int32Max), MIVO_VALUE_NOTICE),
        message("smallest code", nullptr, int32Min),
        message("largest code", nullptr, int32Max),
    });
}

TEST_F(BadInput, CommandTextsWithManyDots) {
    const texts pick3 = {"RC 12 3 64 ',' 0", "ET 1 200"};
    // The limit lies between 31 and 32 dots ahead of the value: "index" with 31 times ".s" makes
    // 32 parts and still picks source 3, while one more part makes the panel ignore the command.
    // Dots after the value do not count towards it, so "index=3" with 40 dots picks 3 as well.
    runEvents({
        pick("31 dots, then the value", "index" + repeated(".s", 31) + "=3", pick3),
        pick("32 dots, then the value", "index" + repeated(".s", 32) + "=3", {}),
        pick("33 dots, then the value", "index" + repeated(".", 33) + "=3", {}),
        pick("1000 dots, then the value", "index" + repeated(".", 1000) + "=3", {}),
        pick("the value, then 40 dots", "index=3" + repeated(".", 40), pick3),
        request("33 dots in a request", "return" + repeated(".x", 33) + "=all"),
        request("only dots", repeated(".", 100)),
        request("dots and equals", repeated(".=", 50)),
    });
}

TEST_F(BadInput, LookupRepliesWithManyTokens) {
    // Surplus tokens do not disturb the device in front: "12 0" and 31 times " t" make 33 tokens
    // and still give 12. A quoted first token is not read as a number, so '7' gives device 0,
    // whereas the bare 7 ahead of a long quoted run gives 7.
    runStarts({
        {"33 tokens", std::string("12 0" + repeated(" t", 31)), "layouts", 12, "layouts/Tavrin.mivo_ui"},
        {"41 tokens", std::string("12" + repeated(" t", 40)), "layouts", 12, "layouts/Tavrin.mivo_ui"},
        {"40 quoted tokens", std::string(repeated("'7' ", 40)), "layouts", 0, "layouts/Tavrin.mivo_ui"},
        {"a quoted run of 50 words", std::string("7 '" + repeated("x ", 50) + "'"), "layouts", 7,
         "layouts/Tavrin.mivo_ui"},
    });
}

TEST_F(BadInput, UnbalancedQuotes) {
    // Reading the device stops at a quote, so "12'0" gives 12, but a quote in front leaves no
    // digits and gives 0. In the folder a quote becomes a backquote, which keeps the quoted layout
    // field whole.
    runStarts({
        {"quote before the device", std::string("'12 0"), "layouts", 0, "layouts/Tavrin.mivo_ui"},
        {"quote before the offset", std::string("12 '0"), "layouts", 12, "layouts/Tavrin.mivo_ui"},
        {"quote inside the reply", std::string("12'0"), "layouts", 12, "layouts/Tavrin.mivo_ui"},
        {"a lone quote", std::string("'"), "layouts", 0, "layouts/Tavrin.mivo_ui"},
        {"quote in the folder", std::string("12 0"), "lay'outs", 12, "lay`outs/Tavrin.mivo_ui"},
        {"the folder a quote", std::string("12 0"), "'", 12, "`/Tavrin.mivo_ui"},
    });
    // A pick is stricter than the lookup: "index='3" has no leading number and sends nothing,
    // where the lookup falls back to device 0. "index=3'" still picks 3. A stray quote in the
    // panel or control name keeps the event from matching, even with a valid command.
    runEvents({
        tally("a lone quote", "'"),
        tally("four quotes", "''''"),
        tally("a field that tries to close", "x' '1' 'Sources"),
        pick("quote before the value", "index='3", {}),
        pick("quote after the value", "index=3'", {"RC 12 3 64 ',' 0", "ET 1 200"}),
        pick("quote in the panel", "'1", "Sources", "index=3", {}),
        pick("quote in the control", "1", "Sources'", "index=3", {}),
        request("quote in a request", "return='all"),
    });
}

TEST_F(BadInput, NullAndEmptyTexts) {
    // Reaches only the runEvents table below, because runStarts makes its own hosts. It shows that
    // a panel whose layout request got no reply still handles events and ends normally.
    host.answer("PS", std::nullopt);
    // Without a number in the reply the panel falls back to device 0 and still watches it. An
    // empty or null folder gives the bare file name, with no slash in front.
    runStarts({
        {"no reply to the lookup", std::nullopt, "layouts", 0, "layouts/Tavrin.mivo_ui"},
        {"an empty reply", std::string(""), "layouts", 0, "layouts/Tavrin.mivo_ui"},
        {"a reply of spaces", std::string("   "), "layouts", 0, "layouts/Tavrin.mivo_ui"},
        {"an empty folder", std::string("12 0"), "", 12, "Tavrin.mivo_ui"},
        {"a null folder", std::string("12 0"), nullptr, 12, "Tavrin.mivo_ui"},
    });
    // Picks with a missing name or value send nothing, yet an empty status text still sends its
    // tally, so the display is updated even when the text is blank.
    runEvents({
        pick("every text empty", "", "", "", {}),
        pick("an empty command", "1", "Sources", "", {}),
        pick("a null command", "1", "Sources", nullptr, {}),
        pick("an empty value", "index=", {}),
        pick("an empty name", "=3", {}),
        tally("an empty status text", ""),
        message("a null request", nullptr, MIVO_COMMAND_REQUEST),
        request("an empty request", ""),
        message("a null hand-back", nullptr, MIVO_RELEASE_ANSWER),
        message("a null record", nullptr, MIVO_RECORD_NOTICE),
    });
}

}  // namespace
