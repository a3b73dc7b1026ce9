// The pool of verifiers: each submitted game is played by a child process
// (brodenhaim-verify, spawned, never forked from the server's threads),
// fed the script through a pipe and read back through another. The pool
// runs at most `workers` children at once and lets at most `queue` more
// wait; beyond that a game is turned away at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "hosts/common/output/digest.h"
#include "hosts/common/record/replay_record.h"

struct VerifierSettings {
    std::string program;            // the verifier executable
    unsigned workers = 1;
    unsigned queue = 0;
    uint32_t digestEvery = kDefaultDigestEvery;
    uint32_t maxFrames = kMostReplayFrames;
    uint32_t cpuSeconds = 60;
    uint64_t memoryBytes = 512ull << 20;
    int64_t timeoutMs = 120'000;
};

struct Verdict {
    enum class Kind {
        Played,    // the game ran to its end or was cut at the frame bound: see digests
        BadScript, // the verifier could not use the script: message says why
        Failed,    // the child crashed, broke a limit or took too long
    };
    Kind kind = Kind::Failed;
    Digests digests;
    std::string message;
};

class VerifierPool {
public:
    explicit VerifierPool(VerifierSettings settings) : settings_(std::move(settings)) {}

    // Plays the script; no verdict when the pool and its queue are full.
    std::optional<Verdict> Verify(const std::string& script);

    const VerifierSettings& Settings() const { return settings_; }

private:
    Verdict RunChild(const std::string& script);

    VerifierSettings settings_;
    std::mutex mutex_;
    std::condition_variable freed_;
    unsigned running_ = 0;
    unsigned waiting_ = 0;
};
