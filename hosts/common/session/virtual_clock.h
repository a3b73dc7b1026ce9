// A host on virtual time: the model's clock moves only when the program
// waits, and then at once to the deadline, so a run takes no longer than
// the CPU needs. The headless and browser hosts, the tests and the tools
// build on it.
#pragma once

#include <cstdint>

#include "platform/host.h"

class VirtualClockHost : public pc::Host {
public:
    int64_t Now() override { return now; }
    void WaitUntil(int64_t deadline) override
    {
        if (deadline > now) {
            now = deadline;
        }
    }

    int64_t now = 0; // nanoseconds on the model's clock
};
