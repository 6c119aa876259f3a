// The pieces of serve's feed: the event hub's books (a record framed once for
// every page, a state dropped and set again, wakes only while a page reads),
// and the job queue's hand-over at the stop.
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
    hub_reader one, two;
    ASSERT_TRUE(hub.take(one.at, one.chunk));
    ASSERT_TRUE(hub.take(two.at, two.chunk));
    EXPECT_EQ(one.chunk, "retry: 1000\n\nevent: trace\ndata: {\"t\":0}\n\nevent: state\ndata: {\"a\":2}\n\n");
    EXPECT_EQ(two.chunk, one.chunk);
    ASSERT_TRUE(hub.take(one.at, one.chunk));
    EXPECT_EQ(one.chunk, "");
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
