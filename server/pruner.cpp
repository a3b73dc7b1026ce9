#include "server/pruner.h"

#include "server/clock.h"
#include "server/log.h"

Pruner::Pruner(Storage& storage, PruneSettings settings)
    : storage_(storage), settings_(settings), thread_([this] { Loop(); })
{
}

Pruner::~Pruner()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void Pruner::Poke()
{
    if (NowMs() < dueMs_.load(std::memory_order_relaxed)) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        poked_ = true;
    }
    wake_.notify_one();
}

void Pruner::Loop()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Woken by a request when due: only requests make rows, so a quiet
        // server has nothing new to prune.
        wake_.wait(lock, [this] { return poked_ || stopping_; });
        poked_ = false;
        if (stopping_) {
            break;
        }
        const int64_t now = NowMs();
        if (now < dueMs_.load(std::memory_order_relaxed)) {
            continue;
        }
        // The next is due a whole interval after this one began.
        dueMs_.store(now + settings_.everyMs, std::memory_order_relaxed);
        lock.unlock();
        PruneAll(now);
        lock.lock();
    }
}

void Pruner::PruneAll(int64_t nowMs)
{
    // A bucket taken from last this long ago has refilled from empty:
    // elapsed * perMinute / 60 thousandths reach burst * 1000.
    const int64_t perMinute = std::max<int64_t>(1, settings_.rate.perMinute);
    const int64_t refillMs = (int64_t{settings_.rate.burst} * 60'000 + perMinute - 1) / perMinute;
    struct Kind {
        const char* what;
        bool (Storage::*prune)(int64_t, uint32_t, int64_t&, std::string&);
        int64_t before;
        int64_t removed = 0;
    };
    Kind kinds[] = {{"rate buckets", &Storage::PruneRateBuckets, nowMs - refillMs},
                    {"tokens", &Storage::PruneTokens, nowMs - settings_.tokenGraceMs}};
    for (Kind& kind : kinds) {
        int64_t removed = settings_.batch;
        while (removed >= settings_.batch) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) {
                    return;
                }
            }
            std::string error;
            removed = 0;
            if (!(storage_.*kind.prune)(kind.before, settings_.batch, removed, error)) {
                // Tried again at the next round.
                LogLine("pruning " + std::string(kind.what) + ": " + error);
                break;
            }
            kind.removed += removed;
        }
    }
    LogLine("pruned " + std::to_string(kinds[0].removed) + " rate buckets and " + std::to_string(kinds[1].removed) +
            " tokens");
}
