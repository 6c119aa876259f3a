// The child runner: how a child ended, its output and the bound on it, its
// deadline. Each case starts one child.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "process/child_process.h"

using namespace mivo_host_emu;

namespace {

// The state letter of process `pid` in /proc, or 0.
char process_state(long pid) {
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    // No stat file means that the process is gone, which the caller learns as 0.
    if (stat == nullptr) return 0;
    char state = 0;
    // A line looks like "4711 (sh) Z ...". The number and the name in brackets are skipped with
    // %*, which does not count as a conversion, so success is a return of 1.
    if (std::fscanf(stat, "%*d (%*[^)]) %c", &state) != 1) state = 0;
    std::fclose(stat);
    return state;
}

// The body runs in the child process, so raising SIGKILL in it does not end the test.
struct ending_case {
    const char* name;
    std::function<int()> body;
    child_ending::how ending;
    // The exit code for a child that exited, the signal number for one that crashed or was killed.
    int code;
    const char* output;
};

// The bound `kept` applies to the head and to the tail separately, so up to twice that many bytes
// come back.
child_ending run_body(std::function<int()> body, int deadline_ms = 10000, std::size_t kept = 1 << 20,
                      const std::string& stop_text = "") {
    child_job job;
    job.body = std::move(body);
    child_limits limits;
    limits.deadline_ms = deadline_ms;
    limits.head_bytes = kept;
    limits.tail_bytes = kept;
    limits.stop_text = stop_text;
    return run_child(job, limits);
}

TEST(ChildProcess, EachWayAChildEnds) {
    const ending_case cases[] = {
        {"exit code", [] { return 3; }, child_ending::how::exited, 3, ""},
        {"output on both streams, in order",
         [] {
             std::printf("out ");
             // Standard output is buffered when it is not a terminal and standard error is not, so
             // without this flush "err" could arrive first.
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
        // No case comes near the default bound of 1 MB, so nothing may be counted as cut.
        EXPECT_EQ(ended.output_cut, 0u) << c.name;
    }
}

TEST(ChildProcess, OutputPastTheBoundKeepsItsHeadAndTailAndCountsTheRest) {
    const child_ending ended = run_body(
        [] {
            // 100000 times 10 digits and the 3 letters below make 1000003 bytes.
            for (int i = 0; i < 100000; ++i) std::fputs("0123456789", stdout);
            std::fputs("end", stdout);
            return 0;
        },
        10000, 25);
    EXPECT_EQ(ended.ending, child_ending::how::exited);
    // The first 25 bytes end on the digit 4. The last 25 are 22 digits and "end", and so begin
    // with 8. The two parts are joined with nothing between them.
    EXPECT_EQ(ended.output,
              "0123456789012345678901234"
              "8901234567890123456789end");
    // The place in the output where the missing bytes were, here the length of the head.
    EXPECT_EQ(ended.cut_at, 25u);
    EXPECT_EQ(ended.output_cut, 1000003u - 50u);
}

// The caller's own lines (those with the kept mark) survive a flood of other
// output whole and in order, also when other text comes before the mark on
// its line; the rest is bounded as ever.
TEST(ChildProcess, TheCallersOwnLinesAreKeptWholeApartFromTheBound) {
    child_job job;
    job.body = [] {
        for (int i = 0; i < 2000; ++i) {
            // No line end follows these 1000 digits, so they stand before the mark on its own
            // line. They count as other output and must not show up in the kept text.
            for (int j = 0; j < 100; ++j) std::fputs("0123456789", stdout);
            std::printf("%s#mark step %d\n", i == 1000 ? "junk" : "", i);
        }
        return 0;
    };
    child_limits limits;
    limits.deadline_ms = 10000;
    limits.head_bytes = 100;
    limits.tail_bytes = 100;
    limits.kept_mark = "#mark ";
    const child_ending ended = run_child(job, limits);
    std::string expected;
    for (int i = 0; i < 2000; ++i) expected += "#mark step " + std::to_string(i) + "\n";
    EXPECT_EQ(ended.kept, expected);
    EXPECT_EQ(ended.output.size(), 200u);
    // The digits alone are 2000000 bytes, of which 200 are kept; the limit is set lower so as not
    // to depend on how the marked lines are counted.
    EXPECT_GT(ended.output_cut, 1900000u);
}

// A process the child made ends with it, and does not keep the call waiting
// by holding the output open.
TEST(ChildProcess, WhatTheChildStartedEndsWithIt) {
    // Made before the child starts, so that the child inherits both ends and can send back the
    // number of the process it makes.
    int copy_ends[2];
    ASSERT_EQ(pipe(copy_ends), 0);
    const auto started = std::chrono::steady_clock::now();
    const child_ending ended = run_body([&] {
        const pid_t copy = fork();
        if (copy == 0) {
            std::this_thread::sleep_for(std::chrono::seconds(30));
            // Leaves at once, without running the exit handlers or flushing the buffers copied
            // from the test program.
            _exit(0);
        }
        const long number = static_cast<long>(copy);
        return write(copy_ends[1], &number, sizeof number) == sizeof number ? 0 : 1;
    });
    // As long as this end is open, the read below could wait for ever if the child had written
    // nothing.
    close(copy_ends[1]);
    long copy = 0;
    ASSERT_EQ(read(copy_ends[0], &copy, sizeof copy), static_cast<ssize_t>(sizeof copy));
    close(copy_ends[0]);
    EXPECT_EQ(ended.ending, child_ending::how::exited);
    // Far below the 30 seconds the copy sleeps, so a call that waited for it would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // Gone, or a zombie of a parent that ended (the system reaps it soon).
    bool gone = false;
    // At most 50 waits of 100 ms, 5 seconds in all.
    for (int i = 0; i < 50 && !gone; ++i) {
        // Signal 0 sends nothing and only asks whether the process exists. A zombie still exists
        // in that sense, hence the look at its state.
        gone = kill(static_cast<pid_t>(copy), 0) != 0 || process_state(copy) == 'Z';
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(gone);
}

TEST(ChildProcess, AChildThatWritesTheStopTextIsStopped) {
    const child_ending ended = run_body(
        [] {
            std::printf("before\nSTOP ME\n");
            // Without the flush the text would sit in the child's buffer during the sleep, and the
            // runner could not see it.
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::seconds(30));
            return 0;
        },
        20000, 1 << 20, "STOP ME");
    // A stop text gives the same ending as a passed deadline; it has no value of its own.
    EXPECT_EQ(ended.ending, child_ending::how::timed_out);
    EXPECT_EQ(ended.output, "before\nSTOP ME\n");
}

TEST(ChildProcess, AChildPastItsDeadlineIsStopped) {
    const child_ending ended = run_body(
        [] {
            std::printf("started");
            // The child is stopped in its sleep, so text not flushed by now would be lost.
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
    // After -c and the script, sh takes the next argument as $0. Printing it shows that an
    // argument with spaces arrives as one.
    job.arguments = {"-c", "printf '%s' \"$0\"; exit 4", "an argument with spaces"};
    child_limits limits;
    limits.deadline_ms = 10000;
    const child_ending ended = run_child(job, limits);
    EXPECT_EQ(ended.ending, child_ending::how::exited);
    EXPECT_EQ(ended.code, 4);
    EXPECT_EQ(ended.output, "an argument with spaces");

    job.program = "/no/such/program";
    // A program that cannot be started is reported through the exit code 127, as a shell does it.
    EXPECT_EQ(run_child(job, limits).code, 127);
}

// The channel outlives what the child does to its standard descriptors (a
// function run in a copy, and a program started anew that takes it up),
// and the stop text is watched on it too.
TEST(ChildProcess, TheChannelOutlivesTheStandardDescriptors) {
    const child_ending copy = run_body([] {
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        const char told[] = "told\n";
        return write_to_parent(told, sizeof told - 1) ? 0 : 1;
    });
    EXPECT_EQ(copy.ending, child_ending::how::exited);
    EXPECT_EQ(copy.code, 0);
    EXPECT_EQ(copy.kept, "told\n");

    const child_ending stopped = run_body(
        [] {
            dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
            write_to_parent("STOP ME", 7);
            std::this_thread::sleep_for(std::chrono::seconds(30));
            return 0;
        },
        20000, 1 << 20, "STOP ME");
    EXPECT_EQ(stopped.ending, child_ending::how::timed_out);

    child_job job;
    job.program = "/bin/sh";
    job.arguments = {"-c", "exec 1>&- 2>&-; echo \"on $MIVO_HOST_CHANNEL\" >/proc/$$/fd/$MIVO_HOST_CHANNEL"};
    child_limits limits;
    limits.deadline_ms = 10000;
    const child_ending program = run_child(job, limits);
    EXPECT_EQ(program.code, 0);
    EXPECT_EQ(program.kept.rfind("on ", 0), 0u) << program.kept << program.output;
    EXPECT_EQ(program.output, "");
}

// The pipes of a child are close-on-exec: a program started while another
// child runs has none of the other's pipes open (the other's output pipe is
// told by its identity, since what this process itself holds open may come
// and go with the test runner's own threads).
TEST(ChildProcess, NoChildInheritsAnotherChildsPipes) {
    child_job job;
    job.program = "/bin/sh";
    job.arguments = {"-c", "for each in /proc/$$/fd/*; do readlink \"$each\"; done | grep pipe"};
    child_limits limits;
    limits.deadline_ms = 10000;
    std::string sibling_output;
    std::thread sibling([&sibling_output] {
        child_job sleeper;
        sleeper.program = "/bin/sh";
        sleeper.arguments = {"-c", "readlink /proc/$$/fd/1; sleep 1"};
        child_limits bounds;
        bounds.deadline_ms = 10000;
        sibling_output = run_child(sleeper, bounds).output;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const child_ending beside = run_child(job, limits);
    sibling.join();
    ASSERT_EQ(beside.code, 0) << beside.output;
    ASSERT_EQ(sibling_output.rfind("pipe:[", 0), 0u) << sibling_output;
    EXPECT_NE(beside.output.find("pipe:["), std::string::npos) << "its own output is a pipe";
    EXPECT_EQ(beside.output.find(sibling_output), std::string::npos) << beside.output;
}

// A descriptor moved high is out of the low numbers, close-on-exec, and the
// original is closed.
TEST(ChildProcess, ADescriptorMovedHigh) {
    const int low = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(low, 0);
    const int high = move_high(low);
    EXPECT_GE(high, host_descriptor_floor());
    EXPECT_EQ(fcntl(high, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_LT(fcntl(low, F_GETFD), 0);
    close(high);
}

}  // namespace
