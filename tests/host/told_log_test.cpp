// The told log of a forked case child: every step told before it, in order,
// however the child ends, through the spills of its memory into its file,
// with a record larger than the memory and the markers between the steps;
// and its file gone with the result that read it. Each case forks once.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "check/cases/case_child.h"
#include "check/child/case_result.h"
#include "check/drivers/panel_world.h"
#include "process/child_process.h"

using namespace mivo_host_emu;

namespace {

constexpr int steps = 30000;  // about 4 MiB of records: the log's memory spills a few times
constexpr int breach_at = 20000;
constexpr int huge_at = 12345;  // a record larger than the log's memory

panel_event step_event(int i) {
    panel_event event;
    if (i == huge_at) {
        event.kind = event_kind::request;
        event.text = long_text(3u << 20);
        return event;
    }
    event.kind = event_kind::status;
    event.device = 12;
    event.number = i;
    event.text = "label " + std::to_string(i) + " " + long_text(100);
    return event;
}

// What a case's child does: tells each step as the drivers do, a warning
// every 1,000 steps and a breach before step breach_at.
void tell_steps() {
    for (int i = 0; i < steps; ++i) {
        if (i % 1000 == 0) tell_parent("warning", "refused " + std::to_string(i));
        if (i == breach_at) tell_parent("breach", "the panel did wrong");
        const panel_event event = step_event(i);
        const std::size_t size = event_record_size(event);
        if (char* room = step_record_room(size)) {
            put_event_record(event, room);
            step_record_told(size);
        } else {
            tell_parent("step", event_line(event));
        }
    }
}

struct ending_case {
    const char* name;
    bool closes_descriptors;  // before the first step, as a module may
    void (*end)();
};

void end_by_kill() { raise(SIGKILL); }
void end_by_exit() { _exit(3); }

TEST(ToldLogTest, KeepsEveryStepInOrderHoweverTheChildEnds) {
    const ending_case cases[] = {{"killed", false, end_by_kill},
                                 {"an exit of its own", false, end_by_exit},
                                 {"every descriptor closed first", true, end_by_exit}};
    for (const ending_case& c : cases) {
        SCOPED_TRACE(c.name);
        told_log told;
        child_job job;
        job.body = [&] {
            told.tell_here();
            for (int fd = 0; c.closes_descriptors && fd < 1024; ++fd) close(fd);
            tell_steps();
            c.end();
            return 0;
        };
        child_limits limits;
        limits.deadline_ms = 60000;
        const child_ending ended = run_child(job, limits);
        std::string path;
        {
            const case_outcome outcome{case_outcome::ending::crashed, 9, "killed", told.take(), ended.output};
            ASSERT_NE(outcome.told, nullptr);
            path = outcome.told->path;
            EXPECT_FALSE(path.empty()) << "the memory spilled into the file";
            const case_result result = read_case_output(outcome, 1000, false);
            ASSERT_EQ(result.steps.size(), static_cast<std::size_t>(steps));
            EXPECT_EQ(result.steps_before_breach, static_cast<std::size_t>(breach_at));
            EXPECT_EQ(result.warnings.size(), 1u);
            EXPECT_EQ(count_of(result.warnings), steps / 1000);
            EXPECT_EQ(result.steps.last(), event_line(step_event(steps - 1)));
            const std::vector<std::string> lines = result.steps.lines(huge_at + 2);
            ASSERT_EQ(lines.size(), static_cast<std::size_t>(huge_at + 2));
            for (const int i : {0, 1, 7777, huge_at - 1, huge_at, huge_at + 1})
                EXPECT_EQ(lines[static_cast<std::size_t>(i)], event_line(step_event(i))) << "step " << i;
        }
        EXPECT_FALSE(std::filesystem::exists(path)) << "the told file goes with the result";
    }
}

}  // namespace
