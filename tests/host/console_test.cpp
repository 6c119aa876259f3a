// The console through a pseudo-terminal, as an operator uses it: a pick, the
// deselect timer on the real clock, a pushed router status, quit.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

// Runs the host program on a pseudo-terminal and talks to it as a person would: type() writes a
// line, wait_for() reads until an expected text has appeared. What was read collects in seen_, and
// taken_ marks how far earlier waits have used it, so the waits must follow the order of the
// output. TearDown kills and reaps a child that the test has not already waited for.
class console : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string module = std::string(MIVO_TEST_BIN_DIR) + "/probe_good" + MIVO_TEST_MODULE_SUFFIX;
        child_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
        ASSERT_GE(child_, 0);
        if (child_ == 0) {
            execl(MIVO_TEST_HOST, MIVO_TEST_HOST, "run", module.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl failed; it keeps the child from going on as a second copy of
            // the test program.
            _exit(127);
        }
    }
    void TearDown() override {
        // Once the child has been waited for, its number may belong to another process and must
        // not be signalled.
        if (child_ > 0 && !ended_) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (terminal_ >= 0) close(terminal_);
    }

    // Reads until `text` has appeared after what earlier waits took, or the time is up.
    bool wait_for(const std::string& text, int milliseconds = 5000) {
        // A fixed end time, so that output which keeps arriving cannot prolong the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (true) {
            const std::size_t found = seen_.find(text, taken_);
            if (found != std::string::npos) {
                // The next search starts after this match; a panel line shown earlier cannot
                // satisfy a later wait.
                taken_ = found + text.size();
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd ready{terminal_, POLLIN, 0};
            // On a timeout or an interrupted call the loop goes round, and the time check above
            // decides.
            if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[1024];
            const ssize_t got = read(terminal_, buffer, sizeof buffer);
            if (got <= 0) return false;
            seen_.append(buffer, static_cast<std::size_t>(got));
        }
    }
    void type(const std::string& line) {
        ASSERT_EQ(write(terminal_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }

    int terminal_ = -1;
    pid_t child_ = -1;
    bool ended_ = false;
    std::string seen_;
    std::size_t taken_ = 0;
};

TEST_F(console, ShowsThePanelAndFollowsTheOperatorAndTheClock) {
    ASSERT_TRUE(wait_for("Sources: 1=SRC 1 2=SRC 2")) << seen_;
    ASSERT_TRUE(wait_for("panel 1 | Sources: none | Mon_TALLY: \"SRC 16\"")) << seen_;
    type("3\n");
    ASSERT_TRUE(wait_for("panel 1 | Sources: 3 (SRC 3) | Mon_TALLY: \"SRC 3\"")) << seen_;
    // The deselect timer clears the selection 200 ms later, with no input.
    ASSERT_TRUE(wait_for("panel 1 | Sources: none | Mon_TALLY: \"SRC 3\"", 3000)) << seen_;
    type("status 12 64 'On air'\n");
    ASSERT_TRUE(wait_for("Mon_TALLY: \"On air\"")) << seen_;
    type("pick 1 Sources 99\n");
    ASSERT_TRUE(wait_for("? selector 'Sources' has items 1 to 16")) << seen_;
    type("quit\n");
    ASSERT_TRUE(wait_for("bye")) << seen_;
    int status = 0;
    ASSERT_EQ(waitpid(child_, &status, 0), child_);
    ended_ = true;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
