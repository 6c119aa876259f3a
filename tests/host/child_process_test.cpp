// The child runner: how a child ended, its output and the bound on it, its
// deadline. Each case starts one child.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "process/child_process.h"

using namespace mivo_host_emu;

namespace {

struct ending_case {
    const char* name;
    std::function<int()> body;
    child_ending::how ending;
    int code;
    const char* output;
};

child_ending run_body(std::function<int()> body, int deadline_ms = 10000, std::size_t most_output = 1 << 20) {
    child_job job;
    job.body = std::move(body);
    child_limits limits;
    limits.deadline_ms = deadline_ms;
    limits.most_output = most_output;
    return run_child(job, limits);
}

TEST(ChildProcess, EachWayAChildEnds) {
    const ending_case cases[] = {
        {"exit code", [] { return 3; }, child_ending::how::exited, 3, ""},
        {"output on both streams, in order",
         [] {
             std::printf("out ");
             std::fflush(stdout);
             std::fprintf(stderr, "err");
             return 0;
         },
         child_ending::how::exited, 0, "out err"},
        {"a crash (SIGABRT: the sanitizers take SIGSEGV themselves)", [] { return std::raise(SIGABRT); },
         child_ending::how::crashed, SIGABRT, ""},
        {"killed", [] { return std::raise(SIGKILL); }, child_ending::how::killed, SIGKILL, ""},
    };
    for (const ending_case& c : cases) {
        const child_ending ended = run_body(c.body);
        EXPECT_EQ(ended.ending, c.ending) << c.name;
        EXPECT_EQ(ended.code, c.code) << c.name;
        EXPECT_EQ(ended.output, c.output) << c.name;
        EXPECT_FALSE(ended.output_cut) << c.name;
    }
}

TEST(ChildProcess, OutputPastTheBoundIsReadAndDropped) {
    const child_ending ended = run_body(
        [] {
            for (int i = 0; i < 1000; ++i) std::fputs("0123456789", stdout);
            return 0;
        },
        10000, 25);
    EXPECT_EQ(ended.ending, child_ending::how::exited);
    EXPECT_EQ(ended.output, "0123456789012345678901234");
    EXPECT_TRUE(ended.output_cut);
}

TEST(ChildProcess, AChildPastItsDeadlineIsStopped) {
    const child_ending ended = run_body(
        [] {
            std::printf("started");
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::seconds(30));
            return 0;
        },
        300);
    EXPECT_EQ(ended.ending, child_ending::how::timed_out);
    EXPECT_EQ(ended.output, "started");
}

TEST(ChildProcess, AProgramWithArguments) {
    child_job job;
    job.program = "/bin/sh";
    job.arguments = {"-c", "printf '%s' \"$0\"; exit 4", "an argument with spaces"};
    child_limits limits;
    limits.deadline_ms = 10000;
    const child_ending ended = run_child(job, limits);
    EXPECT_EQ(ended.ending, child_ending::how::exited);
    EXPECT_EQ(ended.code, 4);
    EXPECT_EQ(ended.output, "an argument with spaces");

    job.program = "/no/such/program";
    EXPECT_EQ(run_child(job, limits).code, 127);
}

}  // namespace
