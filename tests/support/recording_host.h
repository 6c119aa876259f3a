// The test host (test_host.h) of the unit tests: every breach of the
// ownership rules between host and panel fails the running test.
#ifndef MIVO_TEST_RECORDING_HOST_H
#define MIVO_TEST_RECORDING_HOST_H

#include "test_host.h"

class recording_host : public test_host {
public:
    recording_host();
};

#endif
