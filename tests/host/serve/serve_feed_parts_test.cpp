// The pieces of serve's feed: the event hub's books (a record framed once for
// every page, a state dropped and set again, wakes only while a page reads
// and once for a batch's records, the backlog's ring), and the job queue's
// hand-over at the stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serve/event_hub.h"
#include "serve/job_queue.h"

namespace mivo_host_emu {
namespace {

struct hub_reader {
    event_hub::cursor at;
    std::string chunk;
};

TEST(EventHub, EveryPageReadsEachRecordAsFramedOnceAndOnlyTheNewestState) {
    event_hub hub(4);
    int wakes = 0;
    hub.on_change([&] { ++wakes; });
    std::string framed(event_hub::trace_event_head());
    framed += "{\"t\":0}";
    framed += event_hub::event_end();
    hub.add_trace(framed);
    EXPECT_EQ(wakes, 0);  // no page reads: nobody to wake
    hub.join();
    hub.join();
    hub.set_state("{\"a\":1}");
    hub.set_state("{\"a\":2}");
    EXPECT_EQ(wakes, 2);
    hub.set_state("{\"a\":2}");  // nothing new: no page is woken
    EXPECT_EQ(wakes, 2);
    hub_reader one, two;
    ASSERT_TRUE(hub.take(one.at, one.chunk));
    ASSERT_TRUE(hub.take(two.at, two.chunk));
    EXPECT_EQ(one.chunk, "retry: 1000\n\nevent: trace\ndata: {\"t\":0}\n\nevent: state\ndata: {\"a\":2}\n\n");
    EXPECT_EQ(two.chunk, one.chunk);
    ASSERT_TRUE(hub.take(one.at, one.chunk));
    EXPECT_EQ(one.chunk, "");
    hub.add_trace(framed);  // told with the state that ends its batch, even one that did not change
    EXPECT_EQ(wakes, 2);
    hub.set_state("{\"a\":2}");
    EXPECT_EQ(wakes, 3);
    ASSERT_TRUE(hub.take(one.at, one.chunk));
    EXPECT_EQ(one.chunk, framed);
    hub.leave();
    hub.leave();
    EXPECT_FALSE(hub.read());
}

TEST(EventHub, ADroppedStateReachesNoPageUntilOneIsSetAgain) {
    event_hub hub(4);
    hub.set_state("{\"a\":1}");
    hub.drop_state();
    hub_reader late;
    ASSERT_TRUE(hub.take(late.at, late.chunk));
    EXPECT_EQ(late.chunk, "retry: 1000\n\n");
    hub.set_state("{\"a\":1}");  // the same text again is the newest now
    ASSERT_TRUE(hub.take(late.at, late.chunk));
    EXPECT_EQ(late.chunk, "event: state\ndata: {\"a\":1}\n\n");
}

TEST(EventHub, APageThatJoinsLateGetsTheLastRecordsInOrderAndOneBehindSkipsWhatIsGone) {
    event_hub hub(3);
    hub_reader early, late;
    ASSERT_TRUE(hub.take(early.at, early.chunk));
    const auto record = [](int n) { return "event: trace\ndata: " + std::to_string(n) + "\n\n"; };
    const std::string longest(5000, 'x');
    for (int n = 0; n < 7; ++n) hub.add_trace(n == 5 ? longest : record(n));
    hub.add_trace(record(7));  // in the place of record 4, and then of the long one
    hub.add_trace(record(8));
    ASSERT_TRUE(hub.take(late.at, late.chunk));
    EXPECT_EQ(late.chunk, "retry: 1000\n\n" + record(6) + record(7) + record(8));
    ASSERT_TRUE(hub.take(early.at, early.chunk));
    EXPECT_EQ(early.chunk, record(6) + record(7) + record(8));
}

TEST(JobQueue, NoJobIsTakenPastTheStopAndEachLeftIsRunAtTheEnd) {
    job_queue jobs;
    int ran = 0;
    ASSERT_TRUE(jobs.post([&] { ++ran; }));
    ASSERT_TRUE(jobs.post([&] { ran += 10; }));
    job_queue::job taken;
    ASSERT_TRUE(jobs.take(taken));
    taken();
    jobs.stop();
    EXPECT_FALSE(jobs.take(taken));
    jobs.end();
    EXPECT_EQ(ran, 11);
    EXPECT_FALSE(jobs.post([] {}));
}

}  // namespace
}  // namespace mivo_host_emu
