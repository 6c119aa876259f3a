// Running out of memory anywhere in a panel's life. Tavrin is linked in, so
// that both allocators can be told to fail: one whole lifecycle (create, a
// source pick, a tally, the deselect tick, four command requests, destroy)
// is run once to count its allocations, then again once per allocation with
// exactly that one failing, the module's own and the string library's alike.
//
// Every run must end with nothing leaked and nothing broken, and each step
// must give a defined outcome: the export gives null (after at most a
// start-up cut short and the close notice), an event is dropped part-way
// with a null result, a request gets the null answer. A panel that does come
// up is either the panel of the clean run or, when the lookup's copy of the
// reply could not be had, the panel whose lookup got no reply (device 0).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_records.h"
#include "invariants.h"
#include "mivo_allocator.h"
#include "mivo_client_callback.h"
#include "test_allocators.h"
#include "recording_host.h"

namespace {

typedef std::vector<std::string> texts;

// Long enough that every text made of them takes the string library's heap.
const std::string layoutFolder(300, 'f');
const std::string tallyText(300, 't');
const std::string requests[] = {"return=all", "_events", "_commands", "return=" + std::string(300, 'v')};

enum class allocator { module, strings };

void failAt(allocator which, long nth) {
    if (which == allocator::module) {
        mivo_allocator_fail_at(nth);
    } else {
        mivo_strings_fail_allocation(nth);
    }
}

long allocationCount(allocator which) {
    return which == allocator::module ? mivo_allocator_count() : mivo_strings_allocation_count();
}

// What the host saw of one lifecycle, step by step.
struct lifecycle {
    bool created = false;
    std::vector<texts> steps;  // create, pick, tally, tick, the requests, destroy
};

// One lifecycle with the `nth` allocation of `which` failing (0: none). The
// host's records are built before, so that only the panel's allocations count.
lifecycle runLifecycle(allocator which, long nth) {
    recording_host host;
    host.checkTexts(command_text_fault);
    host.answer("SD", std::string("12 0"));
    host.answer("PS", std::string("loaded"));
    host_button pick("1", "Sources", "index=3");
    host_router_status tally(12, 64, tallyText);
    const long moduleBlocks = mivo_allocator_live_blocks();
    const long stringBlocks = mivo_strings_live_blocks();

    lifecycle run;
    failAt(which, nth);
    mivo_client_callback* panel = load_mivo_client_script(&host, layoutFolder.c_str());
    run.created = panel != nullptr;
    run.steps.push_back(host.takeCommands());
    if (panel != nullptr) {
        EXPECT_EQ(panel->exchange(pick.record(), MIVO_BUTTON_EVENT), nullptr);
        run.steps.push_back(host.takeCommands());
        EXPECT_EQ(panel->exchange(tally.record(), MIVO_ROUTER_STATUS), nullptr);
        run.steps.push_back(host.takeCommands());
        EXPECT_EQ(panel->exchange(host_integer(1), MIVO_TIMER_TICK), nullptr);
        run.steps.push_back(host.takeCommands());
        for (const std::string& request : requests) {
            EXPECT_EQ(host_request(*panel, request.c_str()), std::nullopt) << request;
            run.steps.push_back(host.takeCommands());
        }
        mivo_destroy(panel);
        run.steps.push_back(host.takeCommands());
    }
    failAt(which, 0);

    EXPECT_EQ(mivo_allocator_live_blocks(), moduleBlocks) << "module blocks leaked";
    EXPECT_EQ(mivo_strings_live_blocks(), stringBlocks) << "string blocks leaked";
    EXPECT_EQ(host.repliesOut(), 0);
    return run;
}

bool isStartOf(const texts& start, const texts& whole) {
    return start.size() <= whole.size() && std::equal(start.begin(), start.end(), whole.begin());
}

// A failed start-up: at most the start of the reference's, then the close
// notice when anything was sent at all.
void expectFailedStartUp(const texts& sent, const texts& reference) {
    if (sent.empty()) return;
    EXPECT_EQ(sent.back(), "AS");
    EXPECT_TRUE(isStartOf(texts(sent.begin(), sent.end() - 1), reference)) << ::testing::PrintToString(sent);
}

// A panel that came up: each event sends the start of what the reference
// sends for it, the start-up and the shut-down are the reference's whole.
void expectDefinedRun(const lifecycle& run, const lifecycle& reference) {
    ASSERT_EQ(run.steps.size(), reference.steps.size());
    EXPECT_EQ(run.steps.front(), reference.steps.front());
    EXPECT_EQ(run.steps.back(), reference.steps.back());
    for (std::size_t step = 1; step + 1 < run.steps.size(); ++step) {
        EXPECT_TRUE(isStartOf(run.steps[step], reference.steps[step]))
            << "step " << step << ": " << ::testing::PrintToString(run.steps[step]);
    }
}

void failEveryAllocation(allocator which) {
    const lifecycle clean = runLifecycle(which, 0);
    ASSERT_TRUE(clean.created);
    ASSERT_EQ(clean.steps[0][2], "RR 12 64 64");

    const long before = allocationCount(which);
    runLifecycle(which, 0);
    const long allocations = allocationCount(which) - before;
    ASSERT_GT(allocations, 0) << "the lifecycle should allocate";
    std::cout << allocations << " allocations, each failing once\n";

    for (long nth = 1; nth <= allocations; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth) + " of " + std::to_string(allocations) + " failing");
        const lifecycle run = runLifecycle(which, nth);
        if (!run.created) {
            expectFailedStartUp(run.steps[0], clean.steps[0]);
            continue;
        }
        expectDefinedRun(run, clean);  // a lookup that cannot copy its reply fails the start-up
    }
}

TEST(AllocationFailures, EveryModuleAllocationOfALifecycle) { failEveryAllocation(allocator::module); }

TEST(AllocationFailures, EveryStringAllocationOfALifecycle) { failEveryAllocation(allocator::strings); }

}  // namespace
