// The battery's drivers against a panel of another shape than Tavrin (the
// world group's well-behaved module, in its own world): every event is drawn
// from what that panel set up, the dictionary holds the module's literals,
// and an event play would not run is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "check/drivers/command_dictionary.h"
#include "check/drivers/panel_world.h"
#include "check/cases/reproducer.h"
#include "process/loader.h"
#include "world/session.h"

namespace {

using namespace mivo_host_emu;

// Both the loader and the dictionary read this one file, so the literals the tests expect are
// those of the very module being driven.
const char* const module_path = MIVO_TEST_BIN_DIR "/hostile_world_none" MIVO_TEST_MODULE_SUFFIX;

// Each test gets a session and panel of its own, so nothing one test does carries over to the
// next. SetUp runs in a fixed order: load the module, read the router file, build the session from
// both, then create the panel. A failed ASSERT there ends SetUp and skips the test body, but
// TearDown still runs.
class PanelWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(load_module(module_path, module, error)) << error;
        world_setup studio;
        input_error bad;
        ASSERT_TRUE(read_router_file(MIVO_TEST_FIXTURES "/world/studio_b.router", studio, bad)) << bad.message;
        host.reset(new session(module, studio, MIVO_TEST_FIXTURES "/world", quiet, nullptr));
        who = host->create("");
        ASSERT_TRUE(host->alive(who));
    }
    void TearDown() override {
        // The session is still null when SetUp stopped at the module or the router file.
        if (host) host->destroy_all();
    }

    // The order of these members matters: they are destroyed in reverse, so the session goes
    // before the trace and the module it was built with.
    loaded_module module;
    trace quiet{trace_format::none, nullptr};
    std::unique_ptr<session> host;
    panel_id who = 0;
};

// The shrinker's last pass: waits in a row read as one; the other steps, and
// waits apart, stay as they are.
TEST(ReproducerTest, MergesWaitsInARow) {
    // 295 + 342 gives 637. The wait of 5 stands between two other steps and stays alone, and 0 + 1
    // gives a single wait of 1.
    const std::vector<std::string> steps{"wait 295",       "wait 342", "tick 2", "wait 5",
                                         "press 1 B take", "wait 0",   "wait 1"};
    EXPECT_EQ(merged_waits(steps),
              (std::vector<std::string>{"wait 637", "tick 2", "wait 5", "press 1 B take", "wait 1"}));
    // The first wait is already the largest 32-bit signed value, so the sum stops there instead of
    // overflowing, and the second wait is absorbed.
    EXPECT_EQ(merged_waits({"wait 2147483647", "wait 9"}), std::vector<std::string>{"wait 2147483647"});
}

TEST(CommandDictionaryTest, HoldsTheModulesLiteralsAndTheLayoutsCommands) {
    const std::vector<std::string> words = module_words(module_path);
    // "take", "status" and the layout name are whole literals in the module, but "Tally" occurs
    // there only inside a longer command text, so words must also be taken out of longer strings.
    for (const char* literal : {"take", "status", "studio.mivo_ui", "Tally"})
        EXPECT_NE(std::find(words.begin(), words.end(), literal), words.end()) << literal;
    // A set drops duplicates, so equal sizes mean no word came twice.
    EXPECT_EQ(std::set<std::string>(words.begin(), words.end()).size(), words.size()) << "each word once";

    // A module file that cannot be read leaves the layout's commands and the samples.
    const command_dictionary unread = command_dictionary::of_module(MIVO_TEST_BIN_DIR "/nowhere.so");
    EXPECT_TRUE(unread.module_literals().empty());
    std::vector<panel_layout> panels;
    input_error bad;
    ASSERT_TRUE(read_layout_file(MIVO_TEST_FIXTURES "/world/studio.mivo_ui", panels, bad)) << bad.message;
    const std::vector<std::string> names = unread.names(panels);
    const std::vector<std::string> first(names.begin(), names.begin() + 4);
    // The order counts too: the layout's commands lead the list, ahead of the samples.
    EXPECT_EQ(first, (std::vector<std::string>{"src", "dst", "take", "alarm"}));
    // With no module literals, the four commands and the samples must account for the whole list.
    EXPECT_EQ(names.size(), 4 + sample_texts().size());
}

TEST_F(PanelWorldTest, DrawsEveryEventFromWhatThePanelSetUp) {
    const command_dictionary words = command_dictionary::of_module(module_path);
    panel_world drawn(words, 5);
    // A press may fall on any control of the panel, labels included; picks are held to the two
    // lists further down.
    const std::set<std::string> controls = {"Sources", "Destinations", "Take", "AlarmOn", "AlarmOff", "Tally", "Alarm"};
    std::map<event_kind, int> kinds;
    int watched_statuses = 0, take_presses = 0, timer_waits = 0;
    std::set<std::string> requests;
    // Events are only drawn here, never performed, so the panel stays as its constructor left it
    // through all the draws.
    for (int i = 0; i < 20000; ++i) {
        const panel_event e = drawn.random_event(host->view(), who);
        ++kinds[e.kind];
        switch (e.kind) {
        case event_kind::pick:
        case event_kind::press:
            EXPECT_EQ(e.panel, "B");
            EXPECT_EQ(controls.count(e.control), 1u) << e.control;
            if (e.kind == event_kind::pick) {
                EXPECT_TRUE(e.control == "Sources" || e.control == "Destinations");
            }
            // Take may also be pressed with other texts; only presses with its own command count
            // towards the minimum below.
            if (e.control == "Take" && e.text == "take") ++take_presses;
            break;
        case event_kind::status:
            EXPECT_TRUE(e.number >= 9 && e.number <= 14) << e.number << ": watched (10 to 13) or a neighbour";
            if (e.number >= 10 && e.number <= 13) ++watched_statuses;
            EXPECT_LE(e.text.size(), longest_real_text);
            // A status names a router as a route does, so it goes on to the same device check.
            [[fallthrough]];
        case event_kind::route: EXPECT_EQ(e.device, 7) << "the only router of the world"; break;
        case event_kind::wait:
            if (e.number == 1000) ++timer_waits;  // the interval of the one timer the panel started
            break;
        case event_kind::request:
            EXPECT_FALSE(e.null_text);
            EXPECT_LE(e.text.size(), longest_real_text);
            requests.insert(e.text);
            break;
        case event_kind::record: EXPECT_LE(e.text.size(), longest_real_text); break;
        // Ticks and empty events pass through here unchecked; the counts after the loop are what
        // rule them out.
        default: break;
        }
    }
    for (const event_kind kind : {event_kind::pick, event_kind::press, event_kind::status, event_kind::route,
                                  event_kind::wait, event_kind::request, event_kind::value, event_kind::record})
        EXPECT_GT(kinds[kind], 0) << static_cast<int>(kind);
    EXPECT_EQ(kinds[event_kind::none], 0);
    EXPECT_EQ(kinds[event_kind::tick], 0) << "only the host's clock fires timers";
    EXPECT_GT(timer_waits, 500) << "the drivers wait for the panel's timer to tick";
    // Even draws over the six numbers 9 to 14 would put only about two thirds in 10 to 13, so this
    // bound of three quarters holds only if watched destinations are favoured.
    EXPECT_GT(watched_statuses, kinds[event_kind::status] * 3 / 4) << "but a few neighbours, the watched ones";
    EXPECT_GT(take_presses, 20) << "the Take button is pressed with its own command";
    // Each count is 0 or 1, so the sum is 2 only when both words were requested.
    EXPECT_EQ(requests.count("take") + requests.count("status"), 2u) << "the module's literals are requested";
}

// Told to send what a real host would not, a driver ticks with no time
// passed, to the timer the panel started and to one it never started, and
// now and then sends texts past any real length and null requests.
TEST_F(PanelWorldTest, OutOfContractTicksWithoutTheClock) {
    const command_dictionary words = command_dictionary::of_module(module_path);
    panel_world stray(words, 5);
    // Must come before the first draw, since the test above shows that a driver without it draws
    // no ticks and no null requests.
    stray.send_out_of_contract();
    std::set<std::int32_t> ticked;
    int past = 0, null_requests = 0;
    for (int i = 0; i < 20000; ++i) {
        const panel_event e = stray.random_event(host->view(), who);
        if (e.kind == event_kind::tick) ticked.insert(e.number);
        // Texts of every kind of event count here, not just those of requests.
        if (e.text.size() > longest_real_text) ++past;
        if (e.null_text) ++null_requests;
    }
    // Comparing whole sets demands that both timers were ticked and that no third id was.
    EXPECT_EQ(ticked, (std::set<std::int32_t>{2, 3})) << "the panel's timer 2, and 3, never started";
    EXPECT_GT(past, 0);
    EXPECT_GT(null_requests, 0);
}

TEST_F(PanelWorldTest, RefusesWhatPlayWouldNotRunAndWritesTheRest) {
    // One event, whether event_runs accepts it, and the line event_line writes. Refused events
    // have a line as well; an empty line means the event cannot be written as a step, which is
    // separate from whether it runs.
    struct row {
        panel_event event;
        bool runs;
        const char* line;
    };
    // Fields a kind does not use are passed as "" or 0; null_text keeps its default.
    const auto make = [](event_kind kind, std::string panel, std::string control, std::string text, std::int32_t device,
                         std::int32_t source, std::int32_t number) {
        panel_event e;
        e.kind = kind;
        e.panel = std::move(panel);
        e.control = std::move(control);
        e.text = std::move(text);
        e.device = device;
        e.source = source;
        e.number = number;
        return e;
    };
    // Most refusals sit one past an accepted limit: item 5 after 4, source 9 after 8, destination
    // 17 after 16. The others name a missing control, a control that takes no picks, or a router
    // other than 7. Text with one kind of quote is wrapped in the other; text with both kinds, or
    // with a line break, has no line yet still runs.
    const row rows[] = {
        {make(event_kind::pick, "B", "Destinations", "", 0, 0, 4), true, "pick B Destinations 4"},
        {make(event_kind::pick, "B", "Destinations", "", 0, 0, 5), false, "pick B Destinations 5"},
        {make(event_kind::pick, "B", "Take", "", 0, 0, 1), false, "pick B Take 1"},
        {make(event_kind::press, "B", "Take", "take", 0, 0, 0), true, "press B Take take"},
        {make(event_kind::press, "B", "Nope", "take", 0, 0, 0), false, "press B Nope take"},
        {make(event_kind::status, "", "", "", 7, 0, 12), true, "status 7 12 ''"},
        {make(event_kind::status, "", "", "x", 7, 0, 17), false, "status 7 17 x"},
        {make(event_kind::status, "", "", "x", 12, 0, 64), false, "status 12 64 x"},
        {make(event_kind::route, "", "", "", 7, 8, 16), true, "route 7 8 16"},
        {make(event_kind::route, "", "", "", 7, 9, 16), false, "route 7 9 16"},
        {make(event_kind::tick, "", "", "", 0, 0, 2), true, "tick 2"},
        {make(event_kind::record, "", "", "it's \"both\"", 0, 0, 0), true, ""},  // no scenario word holds it
        {make(event_kind::record, "", "", long_text(70) + "it's \"both\"", 0, 0, 0), true, ""},
        {make(event_kind::status, "", "", long_text(70) + "\n", 7, 0, 12), true, ""},
        {make(event_kind::press, "B", "Take", "it's", 0, 0, 0), true, "press B Take \"it's\""},
        {make(event_kind::wait, "", "", "", 0, 0, 0), true, ""},  // performed, and no step
        {make(event_kind::wait, "", "", "", 0, 0, 5), true, "wait 5"},
        {make(event_kind::none, "", "", "", 0, 0, 0), false, ""},
    };
    // Differs from a request with empty text only in this flag, and its line is the bare word with
    // no quoted text after it.
    panel_event null_request = make(event_kind::request, "", "", "", 0, 0, 0);
    null_request.null_text = true;
    for (const row& r : rows) {
        EXPECT_EQ(event_runs(host->view(), who, r.event), r.runs) << r.line;
        EXPECT_EQ(event_line(r.event), r.line);
        EXPECT_EQ(event_has_line(r.event), !std::string(r.line).empty()) << r.line;
    }
    // A step told as a record reads back as its line.
    for (const panel_event& e : {rows[0].event, rows[3].event, rows[5].event, rows[8].event, null_request}) {
        // put_event_record gets only a pointer, so the buffer must first be sized from the same
        // event. The events are chosen by position in rows (a pick, a press, a status with empty
        // text, a route), so a row inserted among them changes what is tested.
        std::string record(event_record_size(e), '\0');
        put_event_record(e, &record[0]);
        EXPECT_EQ(record_line(record), event_line(e));
    }
    // A step that comes as a plain line rather than an event has its own pair of size and put
    // functions, but record_line reads both sorts, so the record itself must tell them apart.
    std::string use(line_record_size("use 2"), '\0');
    put_line_record("use 2", &use[0]);
    EXPECT_EQ(record_line(use), "use 2");
    EXPECT_EQ(event_line(null_request), "request");
}

}  // namespace
