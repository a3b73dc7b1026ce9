// Real time for the model's clock, and waiting for a moment on it without
// burning a core: the thread sleeps until the moment itself, with the
// kernel's timer slack at its least. The little that a wake-up comes late
// is kept from the model (see ModelNow), so it never costs a frame.
#pragma once

#include <cstdint>

class Pacer {
public:
    Pacer(); // the clock starts at 0 now

    // Real nanoseconds since the start.
    int64_t Now() const;

    // The model's clock: real time, except that a wait which the system
    // ended a little late ends, for the model, at its deadline. The program
    // on the model never loses the CPU while it polls; without this, a
    // wake-up later than the two lines of a vertical retrace would make it
    // miss the retrace and a whole frame. The clock catches up with real
    // time at the next wait.
    int64_t ModelNow() const { return Now() - heldBackNs_; }

    // Waits towards `deadline` on the model's clock, but sleeps at most
    // `maxSleepNs` at a time so that the caller can look at its events: true
    // once the deadline has come, false when the caller should call again.
    bool WaitTowards(int64_t deadline, int64_t maxSleepNs);

    // Sleeps about `ns` (for waits that need no precision).
    void Nap(int64_t ns);

private:
    // False when a signal ended the sleep early.
    bool SleepUntil(int64_t target);

    int64_t startNs_ = 0; // CLOCK_MONOTONIC at the start
    int64_t heldBackNs_ = 0;
};
