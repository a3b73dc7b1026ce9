#include "hosts/window/pacing.h"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>

namespace {

constexpr int64_t kMinMarginNs = 50'000;
constexpr int64_t kMaxMarginNs = 1'500'000;
constexpr int64_t kMarginSlackNs = 30'000;
constexpr int64_t kFirstMarginNs = 300'000;
constexpr size_t kMarginEvery = 16; // sleeps between two new margins
constexpr size_t kPercentile = 97;
// A wait that ends later than this is not hidden from the model: frames are
// lost then (the system was busy elsewhere) rather than made up for.
constexpr int64_t kLongestHeldBackNs = 14'000'000;

int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

Pacer::Pacer()
{
    // Wake-ups as close to the asked time as the kernel can (the default
    // slack of 50 us would add to every frame's spin).
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    startNs_ = MonotonicNs();
    late_.fill(kFirstMarginNs);
    margin_ = kFirstMarginNs;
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
    const int64_t wakeAt = deadline - margin_;
    if (wakeAt > now) {
        if (wakeAt - now > maxSleepNs) {
            SleepUntil(now + maxSleepNs);
            return false;
        }
        SleepUntil(wakeAt);
    }
    int64_t late = Now() - deadline;
    while (late < 0) {
        CpuRelax();
        late = Now() - deadline;
    }
    if (late <= kLongestHeldBackNs) {
        heldBackNs_ = late;
    }
    return true;
}

void Pacer::Nap(int64_t ns)
{
    SleepUntil(Now() + ns);
}

void Pacer::SleepUntil(int64_t target)
{
    const int64_t absolute = startNs_ + target;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(absolute / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(absolute % 1'000'000'000);
    if (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
        return; // a signal: the caller looks at it and waits again
    }
    late_[sleeps_ % late_.size()] = Now() - target;
    if (++sleeps_ % kMarginEvery == 0) {
        std::array<int64_t, 256> sorted = late_;
        auto at = sorted.begin() + static_cast<long>(sorted.size() * kPercentile / 100);
        std::nth_element(sorted.begin(), at, sorted.end());
        margin_ = std::clamp(*at + kMarginSlackNs, kMinMarginNs, kMaxMarginNs);
    }
}
