// The base class: one handler per message code, command answers as blocks
// the host hands back, the close notice, and the identification record.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_records.h"
#include "mivo_allocator.h"
#include "test_allocators.h"
#include "recording_host.h"
#include "test_panel.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// Messages go to a panel through `exchange`, a payload and a code at a time, as a host would send
// them, and the tests compare the result with the lines the panel's handlers left in `calls`.
// Table rows share one panel, so the loop empties that log before sending. Allocator counts taken
// before and after a message show which blocks are still out. The lifecycle tests build their own
// panels because they end them midway and then look at what the host received. The identification
// test runs no panel and searches the bytes of a built module instead.
struct dispatch_case {
    const char* what;
    std::function<void*(test_panel&)> send;  // one message to the panel; returns the result
    std::vector<std::string> calls;          // handler calls it makes
};

// Members are destroyed in reverse order, so `panel` goes before `host`. The panel sends its close
// notice while it is being destroyed, and with the two declarations swapped it would send it to a
// host already gone.
class dispatcher : public ::testing::Test {
protected:
    recording_host host;
    test_panel_ptr panel = make_test_panel(&host, "layouts");
};

// A button's text is cut at "=": "index=3" logs as command `index` and value `3`, while "_events"
// has no "=" and logs an empty value, hence the trailing space in that row. The test panel's
// `onRouterStatus` returns 99, yet `exchange` must still answer null.
TEST_F(dispatcher, EachCodeReachesItsHandlerAndAnswersNull) {
    // The rows' lambdas capture these records by reference, so the records have to outlive the
    // table.
    host_router_status status(12, 64, "abc");
    host_router_status negative(-3, -64, "");
    host_button pick("1", "Sources", "index=3");
    host_button actionAll("1", "ActionAll", "alarm=2");
    host_button ackAll("1", "AckAll", "alarm=ack");
    host_button bare("1", "Sources", "_events");
    int record = 0;
    const std::vector<dispatch_case> cases = {
        {"router status", [&](test_panel& p) { return p.exchange(status.record(), 1); }, {"onRouterStatus 12 64 abc"}},
        {"negative status",
         [&](test_panel& p) { return p.exchange(negative.record(), 1); },
         {"onRouterStatus -3 -64 "}},
        {"button", [&](test_panel& p) { return p.exchange(pick.record(), 2); }, {"onButton 1 Sources index 3"}},
        {"ActionAll, routing off",
         [&](test_panel& p) { return p.exchange(actionAll.record(), 2); },
         {"onButton 1 ActionAll alarm 2"}},
        {"AckAll, routing off",
         [&](test_panel& p) { return p.exchange(ackAll.record(), 2); },
         {"onButton 1 AckAll alarm ack"}},
        {"button without value",
         [&](test_panel& p) { return p.exchange(bare.record(), 2); },
         {"onButton 1 Sources _events "}},
        {"timer 1", [](test_panel& p) { return p.exchange(host_integer(1), 4); }, {"onTimer 1"}},
        {"timer -1", [](test_panel& p) { return p.exchange(host_integer(-1), 4); }, {"onTimer -1"}},
        {"release null", [](test_panel& p) { return p.exchange(nullptr, 5); }, {}},
        {"record notice", [&](test_panel& p) { return p.exchange(&record, 6); }, {"onNotifyRecord"}},
        {"value notice 7", [](test_panel& p) { return p.exchange(host_integer(7), 7); }, {"onNotifyValue 7"}},
        {"value notice INT32_MIN",
         [](test_panel& p) { return p.exchange(host_integer(INT32_MIN), 7); },
         {"onNotifyValue -2147483648"}},
        {"code 0", [](test_panel& p) { return p.exchange(host_integer(1), 0); }, {}},
        {"code 8", [](test_panel& p) { return p.exchange(host_integer(1), 8); }, {}},
        {"code -1", [](test_panel& p) { return p.exchange(host_integer(1), -1); }, {}},
    };
    for (const dispatch_case& c : cases) {
        SCOPED_TRACE(c.what);
        panel->calls.clear();
        const long blocks = mivo_allocator_live_blocks();
        EXPECT_EQ(c.send(*panel), nullptr);
        EXPECT_EQ(panel->calls, c.calls);
        EXPECT_EQ(mivo_allocator_live_blocks(), blocks);
    }
    // Clearing `calls` leaves `lastRecord` alone, and a single row sends code 6, so the pointer
    // can still be checked after the loop.
    EXPECT_EQ(panel->lastRecord, &record);
    EXPECT_TRUE(host.commands().empty());
}

// The answer block stays allocated until the host returns it with code 5, which frees it without
// running a handler. After that the pointer must not be read.
TEST_F(dispatcher, CommandRequestAnswersWithABlockTheHostHandsBack) {
    panel->answer = "abc";
    const long blocks = mivo_allocator_live_blocks();
    void* answer = panel->exchange(const_cast<char*>("return=all"), 3);
    ASSERT_NE(answer, nullptr);
    // Four bytes take in the terminating NUL as well as the three letters.
    EXPECT_EQ(std::memcmp(answer, "abc", 4), 0);
    EXPECT_EQ(mivo_allocator_live_blocks(), blocks + 1);  // the answer alone; the parsed request is gone
    EXPECT_EQ(panel->exchange(answer, 5), nullptr);
    EXPECT_EQ(mivo_allocator_live_blocks(), blocks);
    EXPECT_EQ(panel->calls, std::vector<std::string>{"onCommand return all"});
}

TEST_F(dispatcher, EmptyAnswerIsNullAndAllocatesNothing) {
    // This counts allocations made, not blocks still live, so a block taken and released within
    // the call would show up too.
    const long made = mivo_allocator_count();
    EXPECT_EQ(panel->exchange(nullptr, 3), nullptr);
    EXPECT_EQ(mivo_allocator_count(), made);  // a null request has no copy, an empty answer no block
    EXPECT_EQ(panel->calls, std::vector<std::string>{"onCommand  "});
}

// The timer command gives the trace something to come before "AS", which proves the order. The
// host outlives the panel, so its trace can be read after `reset`.
TEST(lifecycle, CloseNoticeIsTheLastMessage) {
    recording_host host;
    host.answer("AS", std::string("ok"));  // a reply the panel must not hand back
    test_panel_ptr panel = make_test_panel(&host, nullptr);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(host.commands().empty());  // construction sends nothing
    EXPECT_EQ(panel->basePath, "");
    EXPECT_FALSE(panel->alarmRouting);
    panel->timerSet(1, 200);
    panel.reset();
    EXPECT_EQ(host.commands(), (std::vector<std::string>{"ET 1 200", "AS"}));
    EXPECT_EQ(host.handBacks(), 0);
}

TEST(lifecycle, WithoutHostThePanelWorksAndSendsNothing) {
    test_panel_ptr panel = make_test_panel(nullptr, "layouts");
    ASSERT_NE(panel, nullptr);
    panel->answer = "abc";
    const std::optional<std::string> answer = host_request(*panel, "x=y");
    EXPECT_EQ(answer, std::optional<std::string>("abc"));
    panel.reset();  // no close notice and no crash
}

// `new` on a panel draws one block from this allocator, and `mivo_destroy`, run by the smart
// pointer, gives it back.
TEST(lifecycle, PanelsLiveInTheModuleAllocator) {
    const long blocks = mivo_allocator_live_blocks();
    test_panel_ptr panel = make_test_panel(nullptr);
    EXPECT_EQ(mivo_allocator_live_blocks(), blocks + 1);
    panel.reset();
    EXPECT_EQ(mivo_allocator_live_blocks(), blocks);
}

// The directory of the running program, where the build puts every module.
std::string programDirectory() {
#if defined(_WIN32)
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text(path);
    return text.substr(0, text.find_last_of("\\/") + 1);
#else
    // `readlink` adds no NUL and returns -1 on failure, so the text is built from the returned
    // length, with a failure counted as 0. The directory is then empty, because `npos + 1` wraps
    // to 0, and the module is looked for in the current directory.
    char buffer[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    const std::string text(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    return text.substr(0, text.find_last_of('/') + 1);
#endif
}

TEST(identification, RecordIsInTheBuiltModule) {
    const std::string file = programDirectory() + MIVO_PROBE_MODULE;
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An array, not a pointer: `sizeof` must give the length of the text plus its NUL.
    const char record[] =
        "MIVO_SIG,name=mivo_script_helper,type=LIB,version=4.8.6.0,date=16/06/2017,author=Tavrin Panel Team";
    EXPECT_NE(bytes.find(std::string(record, sizeof record)), std::string::npos);  // with its NUL
}

}  // namespace
