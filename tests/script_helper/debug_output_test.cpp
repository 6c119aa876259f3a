// The shipped native debug output, in a program that keeps it (the other base
// library tests link a capture in its place).
#include <gtest/gtest.h>

#include "mivo_debug_output.h"

namespace {

TEST(debugOut, StandInWritesTheTextAndALineEndToStandardError) {
    ::testing::internal::CaptureStderr();
    mivo_debug_output("one text");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "one text\n");
}

}  // namespace
