// Pruning: the rows no rule needs any more (rate buckets refilled to full,
// unused tokens long expired) are removed by a thread of the server's own,
// woken by the first request once `everyMs` of the server's clock have
// passed since the last round (each round ends with a line in the log:
// "pruned N rate buckets and M tokens"), in batches of short
// transactions so that a large backlog never holds a lock for long. Games,
// mismatches, secrets and spent tokens are never pruned.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "server/storage.h"

struct PruneSettings {
    int64_t everyMs = 3600 * 1000;
    uint32_t batch = 1000;
    RateLimit rate;          // the buckets' refill: when a bucket is full again
    int64_t tokenGraceMs = 0; // how long after its expiry a token may still be spent by a game in flight
};

class Pruner {
public:
    Pruner(Storage& storage, PruneSettings settings);
    ~Pruner();
    Pruner(const Pruner&) = delete;
    Pruner& operator=(const Pruner&) = delete;

    // Called at each request: wakes the thread when a prune is due (the
    // clock is looked at here, so a test's clock moves it without waiting).
    void Poke();

private:
    void Loop();
    // One round: every batch until none is full, or the server stops.
    void PruneAll(int64_t nowMs);

    Storage& storage_;
    const PruneSettings settings_;
    std::atomic<int64_t> dueMs_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool poked_ = false;
    bool stopping_ = false;
    std::thread thread_;
};
