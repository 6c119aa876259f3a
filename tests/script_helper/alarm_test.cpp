// Alarm routing and the group alarm action, through a panel that switches
// the routing on.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "host_records.h"
#include "recording_host.h"
#include "test_panel.h"

namespace {

// Checks the commands that a panel with alarm routing on sends for a group alarm. XI asks for the
// names of the group's controls; for each name a TP sets the alarm state, and depending on that
// state a second TP sets the value, in some cases only after TG has read the present one. The
// tests fix the XI and TG replies and compare the whole list, so the order counts too. Some call
// alarmAction directly, others send buttons through exchange, where a button that routing does not
// take must show up in the panel's calls.
typedef std::vector<std::string> trace;

class alarm : public ::testing::Test {
protected:
    void SetUp() override { panel->alarmRouting = true; }

    // Declared before the panel, which is given its address: members are destroyed in reverse
    // order, so the host outlives the panel.
    recording_host host;
    test_panel_ptr panel = make_test_panel(&host);
};

TEST_F(alarm, WorkedExample) {
    struct example {
        const char* state;
        trace sent;
    };
    // With replies 1 and 3, "ack" raises alm_1 to 4 and leaves alm_2 alone, since 3 is a value to
    // keep. State "2" is written without reading first. State "12" is longer than one character,
    // so only the alarm text goes out and no value.
    const std::vector<example> examples = {
        {"ack",
         {"XI '1' 'alm_'", "TP 'alarm=ack' '1' 'alm_1'", "TG '1' 'alm_1' 'value'", "TP 'value=4' '1' 'alm_1'",
          "TP 'alarm=ack' '1' 'alm_2'", "TG '1' 'alm_2' 'value'"}},
        {"2",
         {"XI '1' 'alm_'", "TP 'alarm=2' '1' 'alm_1'", "TP 'value=2' '1' 'alm_1'", "TP 'alarm=2' '1' 'alm_2'",
          "TP 'value=2' '1' 'alm_2'"}},
        {"12", {"XI '1' 'alm_'", "TP 'alarm=12' '1' 'alm_1'", "TP 'alarm=12' '1' 'alm_2'"}},
    };
    host.answer("XI", std::string("alm_1,alm_2"));
    for (const example& e : examples) {
        SCOPED_TRACE(e.state);
        host.clearCommands();
        // Set again for each example, because "ack" reads two values while the other states read
        // none.
        host.answerInTurn("TG", {std::string("value=1"), std::string("value=3")});
        panel->alarmAction(e.state);
        EXPECT_EQ(host.commands(), e.sent);
    }
}

TEST_F(alarm, RoutingTakesActionAllAlarmAndAnyAckAll) {
    struct route_case {
        const char* panelId;
        const char* control;
        const char* command;
        trace calls;
        trace sent;
    };
    const trace setTwo = {"XI '1' 'alm_'", "TP 'alarm=2' '1' 'alm_1'", "TP 'value=2' '1' 'alm_1'"};
    // AckAll sends the state as "4", not "ack", yet takes the same path: read the value first,
    // then write 4, because the reply here is 1.
    const trace ackWithFour = {"XI '1' 'alm_'", "TP 'alarm=4' '1' 'alm_1'", "TG '1' 'alm_1' 'value'",
                               "TP 'value=4' '1' 'alm_1'"};
    // ActionAll is taken only with the exact word "alarm"; "alarms" goes on to onButton. A bare
    // "alarm" is still taken, with an empty state, so it sends 'alarm=' and no value. AckAll
    // ignores its command altogether, even an empty one. Control names are case-sensitive, so
    // "ackall" is an ordinary button.
    const std::vector<route_case> cases = {
        {"1", "ActionAll", "alarm=2", {}, setTwo},
        {"7", "ActionAll", "alarm=2", {}, setTwo},  // the button's panel is never looked at
        {"1", "ActionAll", "alarms=2", {"onButton 1 ActionAll alarms 2"}, {}},
        {"1", "ActionAll", "alarm", {}, {"XI '1' 'alm_'", "TP 'alarm=' '1' 'alm_1'"}},
        {"1", "AckAll", "anything=9", {}, ackWithFour},
        {"1", "AckAll", "", {}, ackWithFour},
        {"1", "ackall", "x=1", {"onButton 1 ackall x 1"}, {}},
        {"1", "Sources", "index=3", {"onButton 1 Sources index 3"}, {}},
    };
    host.answer("XI", std::string("alm_1"));
    host.answer("TG", std::string("value=1"));
    for (const route_case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + c.command);
        host.clearCommands();
        panel->calls.clear();
        host_button button(c.panelId, c.control, c.command);
        // The result is null whether routing takes the button or onButton does, so only the two
        // lists below tell the cases apart.
        EXPECT_EQ(panel->exchange(button.record(), 2), nullptr);
        EXPECT_EQ(panel->calls, c.calls);
        EXPECT_EQ(host.commands(), c.sent);
    }
}

TEST_F(alarm, StateGivesTheLevel) {
    struct state_case {
        const char* state;
        trace sent;  // after the group query, for the one control alm_1 holding 1
    };
    // Apart from "ack", only a state of exactly one character gives a level: "", "12", "-1" and
    // "ACK" send just the alarm text. A single character that is not a digit counts as 0, as "x"
    // and the quote show, and "9" passes without a range check. Only "ack" and "4" read the
    // present value first.
    const std::vector<state_case> cases = {
        {"ack", {"TP 'alarm=ack' '1' 'alm_1'", "TG '1' 'alm_1' 'value'", "TP 'value=4' '1' 'alm_1'"}},
        {"4", {"TP 'alarm=4' '1' 'alm_1'", "TG '1' 'alm_1' 'value'", "TP 'value=4' '1' 'alm_1'"}},
        {"0", {"TP 'alarm=0' '1' 'alm_1'", "TP 'value=0' '1' 'alm_1'"}},
        {"9", {"TP 'alarm=9' '1' 'alm_1'", "TP 'value=9' '1' 'alm_1'"}},
        {"x", {"TP 'alarm=x' '1' 'alm_1'", "TP 'value=0' '1' 'alm_1'"}},
        {"", {"TP 'alarm=' '1' 'alm_1'"}},
        {"12", {"TP 'alarm=12' '1' 'alm_1'"}},
        {"-1", {"TP 'alarm=-1' '1' 'alm_1'"}},
        {"ACK", {"TP 'alarm=ACK' '1' 'alm_1'"}},
        {"'", {"TP 'alarm=`' '1' 'alm_1'", "TP 'value=0' '1' 'alm_1'"}},
    };
    host.answer("XI", std::string("alm_1"));
    host.answer("TG", std::string("value=1"));
    for (const state_case& c : cases) {
        SCOPED_TRACE(c.state);
        host.clearCommands();
        panel->alarmAction(c.state);
        trace expected = {"XI '1' 'alm_'"};
        expected.insert(expected.end(), c.sent.begin(), c.sent.end());
        EXPECT_EQ(host.commands(), expected);
    }
}

TEST_F(alarm, AcknowledgeSetsToFourOnlyValuesOutsideTheKeptOnes) {
    struct value_case {
        mivo_test_reply reply;  // to the value read
        bool setToFour;
    };
    // The kept values are 0 and 2 to 5. Text that is no number, and a missing reply, read as 0 and
    // are therefore kept too. 99999999999 does not fit in 32 bits, but whether it is clamped to
    // 2147483647 or wrapped to 1215752191, it lies outside the kept values and becomes 4.
    const std::vector<value_case> cases = {
        {std::string("value=0"), false},
        {std::string("value=2"), false},
        {std::string("value=3"), false},
        {std::string("value=4"), false},
        {std::string("value=5"), false},
        {std::string("value=1"), true},
        {std::string("value=-1"), true},
        {std::string("value=6"), true},
        {std::string("value=9"), true},
        {std::string("value=99999999999"), true},
        {std::string("value=abc"), false},
        {std::string("level=1"), false},  // a mismatch reads as empty text, so 0
        {std::nullopt, false},
    };
    host.answer("XI", std::string("alm_1"));
    debug_capture quiet;  // the mismatch writes its diagnostic
    for (const value_case& c : cases) {
        SCOPED_TRACE(c.reply.value_or("null"));
        host.clearCommands();
        host.answerInTurn("TG", {c.reply});
        panel->alarmAction("ack");
        trace expected = {"XI '1' 'alm_'", "TP 'alarm=ack' '1' 'alm_1'", "TG '1' 'alm_1' 'value'"};
        if (c.setToFour) expected.push_back("TP 'value=4' '1' 'alm_1'");
        EXPECT_EQ(host.commands(), expected);
    }
}

TEST_F(alarm, NoGroupSendsNothingAfterTheQuery) {
    // No reply and an empty reply both mean an empty group. The empty text must not be taken for
    // one control without a name, which would send a TP to ''.
    for (const mivo_test_reply& reply : {mivo_test_reply(), mivo_test_reply("")}) {
        host.clearCommands();
        host.answer("XI", reply);
        panel->alarmAction("ack");
        EXPECT_EQ(host.commands(), trace{"XI '1' 'alm_'"});
    }
    // Without a host the routing still claims the button: calls stays empty, so AckAll does not
    // fall through to onButton.
    test_panel_ptr silent = make_test_panel(nullptr);
    silent->alarmRouting = true;
    host_button ack("1", "AckAll", "x=1");
    EXPECT_EQ(silent->exchange(ack.record(), 2), nullptr);
    EXPECT_TRUE(silent->calls.empty());
}

}  // namespace
