#include "hosts/window/pacing.h"

#include <sys/prctl.h>
#include <time.h>

namespace {

// A wait that ends later than this is not hidden from the model: frames are
// lost then (the system was busy elsewhere) rather than made up for.
constexpr int64_t kLongestHeldBackNs = 14'000'000;

int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

Pacer::Pacer()
{
    // Wake-ups as close to the asked time as the kernel can (the default
    // slack of 50 us would be added to every frame).
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    startNs_ = MonotonicNs();
}

int64_t Pacer::Now() const
{
    return MonotonicNs() - startNs_;
}

bool Pacer::WaitTowards(int64_t deadline, int64_t maxSleepNs)
{
    heldBackNs_ = 0;
    const int64_t now = Now();
    if (now >= deadline) {
        return true; // the deadline had passed before the wait began
    }
    if (deadline - now > maxSleepNs) {
        SleepUntil(now + maxSleepNs);
        return false;
    }
    if (!SleepUntil(deadline)) {
        return false;
    }
    const int64_t late = Now() - deadline;
    if (late <= kLongestHeldBackNs) {
        heldBackNs_ = late;
    }
    return true;
}

void Pacer::Nap(int64_t ns)
{
    SleepUntil(Now() + ns);
}

bool Pacer::SleepUntil(int64_t target)
{
    const int64_t absolute = startNs_ + target;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(absolute / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(absolute % 1'000'000'000);
    return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == 0;
}
