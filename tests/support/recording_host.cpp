/*
 * Turns each breach reported to the host into a non-fatal googletest failure, so the test runs on.
 */
#include "recording_host.h"

#include <gtest/gtest.h>

namespace {

void failTest(const std::string& what) { ADD_FAILURE() << what; }

}  // namespace

recording_host::recording_host() : test_host(failTest) {}
