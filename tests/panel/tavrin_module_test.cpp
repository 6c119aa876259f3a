// Tavrin loaded from the built module file, as a host loads it, and driven by
// the recording host: start-up and shut-down, every handler case as an exact
// trace, two panels at once, and a status text that tries to leave its field.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_records.h"
#include "process/loader.h"
#include "recording_host.h"
#include "tavrin_module.h"

using mivo_host_emu::module_file;

namespace {

// Drives panels made by the module's own export and compares the full list of commands that a
// recording host receives, so an extra, missing or reordered command fails. A test gives the host
// its replies, creates a panel through module.load(), delivers events through exchange and ends
// with mivo_destroy. The device number in the SD reply ties the steps together: it must come back
// in the route commands and decides which status events the panel accepts. Events are written as
// event_case values, which deliver turns into host records.
typedef std::vector<std::string> texts;

class TavrinModule : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so the tests can call what
    // load() returns without checking it again.
    void SetUp() override { ASSERT_NE(module.load(), nullptr) << module.error(); }

    // A panel on `host` whose router is device 12, with its start-up texts cleared.
    mivo_client_callback* started(recording_host& on) {
        // The replies must be set before the panel is created, because start-up itself sends SD
        // and PS. The leading 12 of the SD reply becomes the device in later commands such as "RC
        // 12 3 64 ',' 0".
        on.answer("SD", std::string("12 0"));
        on.answer("PS", std::string("ok"));
        mivo_client_callback* panel = module.load()(&on, "layouts");
        on.clearCommands();
        return panel;
    }

    module_file module{tavrin_module_path()};
    recording_host host;
};

// One panel's life: the layout folder and the SD reply go in, and the commands expected before and
// during mivo_destroy are listed. A lookup of nullopt means that no reply comes, after which the
// panel goes on with device 0.
struct lifecycle_case {
    const char* path;
    mivo_test_reply lookup;
    texts startUp;
    texts shutDown;
};

TEST_F(TavrinModule, StartUpAndShutDownTraces) {
    // An empty folder must drop the slash as well, giving 'Tavrin.mivo_ui' and not
    // '/Tavrin.mivo_ui'. The device has to be the same in RR, RP and RU: 12 from "12 0", or 0
    // without a reply. A missing lookup reply does not stop the start-up.
    const lifecycle_case cases[] = {
        {"layouts",
         std::string("12 0"),
         {"SD 'Ostrel HD-SDI Router'", "PS '1' 'layouts/Tavrin.mivo_ui'", "RR 12 64 64", "RP 12 64 64"},
         {"RU 12", "AS"}},
        {"",
         std::string("12 0"),
         {"SD 'Ostrel HD-SDI Router'", "PS '1' 'Tavrin.mivo_ui'", "RR 12 64 64", "RP 12 64 64"},
         {"RU 12", "AS"}},
        {"layouts",
         std::nullopt,
         {"SD 'Ostrel HD-SDI Router'", "PS '1' 'layouts/Tavrin.mivo_ui'", "RR 0 64 64", "RP 0 64 64"},
         {"RU 0", "AS"}},
    };
    for (const lifecycle_case& c : cases) {
        SCOPED_TRACE(c.path);
        recording_host on;
        on.answer("SD", c.lookup);
        on.answer("PS", std::string("loaded"));
        mivo_client_callback* panel = module.load()(&on, c.path);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(on.commands(), c.startUp);
        // Separates the two halves of the trace; otherwise the shut-down comparison would also see
        // the start-up commands.
        on.clearCommands();
        mivo_destroy(panel);
        EXPECT_EQ(on.commands(), c.shutDown);
    }
}

TEST_F(TavrinModule, WithoutHostWorksAndSendsNothing) {
    mivo_client_callback* panel = module.load()(nullptr, "layouts");
    ASSERT_NE(panel, nullptr);
    // These are events that would make a panel with a host send something. The status names device
    // 0 because that is the device used when no lookup reply comes; one for device 12 could be
    // dropped as another router's and would prove nothing about the missing host.
    host_button pick("1", "Sources", "index=3");
    host_router_status status(0, 64, "abc");
    EXPECT_EQ(panel->exchange(pick.record(), MIVO_BUTTON_EVENT), nullptr);
    EXPECT_EQ(panel->exchange(status.record(), MIVO_ROUTER_STATUS), nullptr);
    EXPECT_EQ(panel->exchange(host_integer(1), MIVO_TIMER_TICK), nullptr);
    EXPECT_EQ(host_request(*panel, "return=all"), std::nullopt);
    mivo_destroy(panel);
}

// One event the host delivers, and what the panel must send for it.
struct event_case {
    const char* name;
    int code;
    const char* panel;    // button: panel id; status: unused
    const char* control;  // button: control id; status: the status text
    const char* command;  // button: command text; request: the request text
    int a;                // status: device; tick: id
    int b;                // status: index
    texts sent;
};

// Builds the record that belongs to the event code, passes it to the panel and checks that nothing
// is returned. It does not look at what was sent: the caller compares the host's commands
// afterwards.
void deliver(mivo_client_callback& panel, const event_case& e) {
    switch (e.code) {
    case MIVO_BUTTON_EVENT: {
        host_button button(e.panel, e.control, e.command);
        EXPECT_EQ(panel.exchange(button.record(), MIVO_BUTTON_EVENT), nullptr);
        break;
    }
    case MIVO_ROUTER_STATUS: {
        host_router_status status(e.a, e.b, e.control);
        EXPECT_EQ(panel.exchange(status.record(), MIVO_ROUTER_STATUS), nullptr);
        break;
    }
    case MIVO_TIMER_TICK: EXPECT_EQ(panel.exchange(host_integer(e.a), MIVO_TIMER_TICK), nullptr); break;
    case MIVO_COMMAND_REQUEST: EXPECT_EQ(host_request(panel, e.command), std::nullopt); break;
    // FAIL leaves only this function, so the caller still runs its comparison, but a row with an
    // unknown code cannot pass just because it expects no commands.
    default: FAIL() << "no such event";
    }
}

TEST_F(TavrinModule, EveryHandlerCaseAsAnExactTrace) {
    const texts pick3 = {"RC 12 3 64 ',' 0", "ET 1 200"};
    // The panel id is compared as text, so "01" is not "1". The index is read up to the first
    // character that is not a digit: "3x" counts as 3, while "x" counts as 0, and values of 0 or
    // below send nothing. A status must match both device 12 and index 64. A foreign timer such as
    // 7 is still cleared with "ET 7", but only timer 1 also removes the selection.
    const event_case cases[] = {
        {"pick 3", MIVO_BUTTON_EVENT, "1", "Sources", "index=3", 0, 0, pick3},
        {"pick 15", MIVO_BUTTON_EVENT, "1", "Sources", "index=15", 0, 0, {"RC 12 15 64 ',' 0", "ET 1 200"}},
        {"panel 2", MIVO_BUTTON_EVENT, "2", "Sources", "index=3", 0, 0, {}},
        {"panel 01", MIVO_BUTTON_EVENT, "01", "Sources", "index=3", 0, 0, {}},
        {"other control", MIVO_BUTTON_EVENT, "1", "Mon_TALLY", "index=3", 0, 0, {}},
        {"other command", MIVO_BUTTON_EVENT, "1", "Sources", "select=3", 0, 0, {}},
        {"no value", MIVO_BUTTON_EVENT, "1", "Sources", "index", 0, 0, {}},
        {"value 0", MIVO_BUTTON_EVENT, "1", "Sources", "index=0", 0, 0, {}},
        {"value -3", MIVO_BUTTON_EVENT, "1", "Sources", "index=-3", 0, 0, {}},
        {"value not a number", MIVO_BUTTON_EVENT, "1", "Sources", "index=x", 0, 0, {}},
        {"value 3x", MIVO_BUTTON_EVENT, "1", "Sources", "index=3x", 0, 0, pick3},
        {"tally", MIVO_ROUTER_STATUS, "", "abc", "", 12, 64, {"TP 'text=abc' '1' 'Mon_TALLY'"}},
        {"empty tally", MIVO_ROUTER_STATUS, "", "", "", 12, 64, {"TP 'text=' '1' 'Mon_TALLY'"}},
        {"index 63", MIVO_ROUTER_STATUS, "", "abc", "", 12, 63, {}},
        {"device 13", MIVO_ROUTER_STATUS, "", "abc", "", 13, 64, {}},
        {"deselect", MIVO_TIMER_TICK, "", "", "", 1, 0, {"ET 1", "TP 'select=-1' '1' 'Sources'"}},
        {"other timer", MIVO_TIMER_TICK, "", "", "", 7, 0, {"ET 7"}},
        {"return=all", MIVO_COMMAND_REQUEST, "", "", "return=all", 0, 0, {}},
        {"return=x", MIVO_COMMAND_REQUEST, "", "", "return=x", 0, 0, {}},
        {"_events", MIVO_COMMAND_REQUEST, "", "", "_events", 0, 0, {}},
        {"_commands", MIVO_COMMAND_REQUEST, "", "", "_commands", 0, 0, {}},
        {"other request", MIVO_COMMAND_REQUEST, "", "", "other", 0, 0, {}},
    };
    mivo_client_callback* panel = started(host);
    for (const event_case& e : cases) {
        SCOPED_TRACE(e.name);
        // One panel serves all the rows, so the list is emptied before each; state left behind by
        // one row would show up in the trace of a later one.
        host.clearCommands();
        deliver(*panel, e);
        EXPECT_EQ(host.commands(), e.sent);
    }
    mivo_destroy(panel);
}

// The second pick comes before any tick for the first. Both routes must be sent at once, and timer
// 1 is set again with the full 200 instead of a second timer being started.
TEST_F(TavrinModule, TwoPicksInARow) {
    mivo_client_callback* panel = started(host);
    // deliver reads neither the name nor the sent list, so both stay empty here.
    deliver(*panel, {"", MIVO_BUTTON_EVENT, "1", "Sources", "index=3", 0, 0, {}});
    deliver(*panel, {"", MIVO_BUTTON_EVENT, "1", "Sources", "index=5", 0, 0, {}});
    EXPECT_EQ(host.commands(), (texts{"RC 12 3 64 ',' 0", "ET 1 200", "RC 12 5 64 ',' 0", "ET 1 200"}));
    mivo_destroy(panel);
}

// The panels get devices 12 and 30 from the same loaded module. If they shared a device number or
// a host pointer, one of them would send to the wrong place or accept the other's status.
TEST_F(TavrinModule, TwoPanelsSideBySide) {
    recording_host other;
    other.answer("SD", std::string("30 0"));
    mivo_client_callback* first = started(host);
    mivo_client_callback* second = module.load()(&other, "");
    ASSERT_NE(second, first);
    EXPECT_EQ(other.commands(),
              (texts{"SD 'Ostrel HD-SDI Router'", "PS '1' 'Tavrin.mivo_ui'", "RR 30 64 64", "RP 30 64 64"}));
    other.clearCommands();
    deliver(*first, {"", MIVO_BUTTON_EVENT, "1", "Sources", "index=3", 0, 0, {}});
    deliver(*second, {"", MIVO_ROUTER_STATUS, "", "abc", "", 12, 64, {}});  // not its router
    deliver(*second, {"", MIVO_ROUTER_STATUS, "", "xyz", "", 30, 64, {}});
    EXPECT_EQ(host.commands(), (texts{"RC 12 3 64 ',' 0", "ET 1 200"}));
    EXPECT_EQ(other.commands(), (texts{"TP 'text=xyz' '1' 'Mon_TALLY'"}));
    mivo_destroy(first);
    // The one command is the TP for xyz from above: shutting down the first panel must send
    // nothing to the second one's host.
    EXPECT_EQ(other.commands().size(), 1u);
    mivo_destroy(second);
    EXPECT_EQ(other.commands().back(), "AS");
}

// A quote in the status text would close the first field, and the rest would read as a panel and
// control of the sender's choice. The four quotes become backticks, so the whole text stays inside
// 'text=...' and Mon_TALLY remains the target.
TEST_F(TavrinModule, StatusTextCannotLeaveItsField) {
    mivo_client_callback* panel = started(host);
    deliver(*panel, {"", MIVO_ROUTER_STATUS, "", "x' '1' 'Sources", "", 12, 64, {}});
    EXPECT_EQ(host.commands(), (texts{"TP 'text=x` `1` `Sources' '1' 'Mon_TALLY'"}));
    mivo_destroy(panel);
}

}  // namespace
