// Real time for the model's clock, and waiting for a moment on it without
// burning a core: the thread sleeps until shortly before the moment, then
// spins the last stretch. How early it wakes follows how late the system's
// sleeps have come back lately: nearly all of them, the rare very late one
// left out (spinning through it would cost more than it gains).
#pragma once

#include <array>
#include <cstddef>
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

    // Sleeps about `ns` (no spin: for waits that need no precision).
    void Nap(int64_t ns);

    // How early the sleep ends before a deadline (for measurements).
    int64_t SpinMarginNs() const { return margin_; }

private:
    void SleepUntil(int64_t target);

    int64_t startNs_ = 0; // CLOCK_MONOTONIC at the start
    std::array<int64_t, 256> late_{}; // how late the last sleeps woke
    std::size_t sleeps_ = 0;
    int64_t margin_ = 0;
    int64_t heldBackNs_ = 0;
};
