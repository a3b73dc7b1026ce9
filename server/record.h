// A submitted game: a replay record, which is a script the headless host
// plays as it is, with a header of '#' lines saying what it claims: the
// versions of its format and of the game, the date, the player, the result, and the
// game state's digest at intervals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hosts/common/input/script.h"
#include "hosts/common/output/digest.h"

// The server's reader of the record, in a namespace of its own so that it
// stands beside the hosts' record module (hosts/common/record) until the
// server reads records through that one.
namespace submitted {

struct ClaimedResult {
    uint32_t score = 0;
    uint32_t level = 0;
    uint32_t frames = 0;
    int exitCode = 0;
    uint64_t lastState = 0;
};

struct ReplayRecord {
    uint32_t formatVersion = 0;
    std::string gameVersion;
    std::string player;
    std::optional<ClaimedResult> result;
    uint32_t digestEvery = kDefaultDigestEvery;
    std::vector<std::pair<uint32_t, uint64_t>> checkpoints; // frame, state digest
    Script script;
    std::string scriptDigest; // SHA-256 of the normalised script, hex
};

// The format versions this server reads.
inline constexpr uint32_t kReplayFormatVersion = 1;

// Reads the record's header and its script; false with a reason.
bool ReadReplayRecord(const std::string& text, ReplayRecord& record, std::string& error);

// The script written back in one canonical form (the seed, then each line
// as "FRAME COMMAND ARGS" with no comments or padding), so that the same
// game written differently has one digest.
std::string NormalisedScript(const Script& script);

} // namespace submitted
