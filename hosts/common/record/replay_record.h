// A replay record: one kept game. It is a script file that `--script` plays
// as it is, with a header of '#' lines before the seed saying what the game
// was and what it gave: the record's and the game's versions, when it was
// played, by whom, its result, and the state digest at intervals, so that a
// replay that leaves the recorded game names the first frame where it did.
// The layout is written down in docs/hall-of-fame.md.
//
// Plain C++ with std::string: every host and the board server use it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/input/script.h"
#include "platform/pc.h"

// The version of the layout below that this build writes and reads.
inline constexpr uint32_t kReplayFormatVersion = 1;

// The longest name a player may give, in characters.
inline constexpr size_t kMaxPlayerName = 16;

// The largest record read or inflated: a script and its header.
inline constexpr size_t kMaxRecordBytes = kMaxScriptBytes;

// The longest game a replay may play: about 40 hours. Every replay stops
// there (--import and --scores --check, the page's import, the board's
// verifier), so a script that never ends costs a bounded time.
inline constexpr uint32_t kMostReplayFrames = 10'000'000;

// What a game gave when it ended.
struct ReplayResult {
    uint32_t score = 0;
    uint32_t level = 0;
    uint32_t frames = 0;  // frames that ended
    int exitCode = 0;
    uint64_t lastState = 0; // the state digest at the end of the last frame
};

struct ReplayCheckpoint {
    uint32_t frame = 0;
    uint64_t state = 0;
};

struct ReplayRecord {
    uint32_t formatVersion = kReplayFormatVersion;
    std::string gameVersion;
    std::string date;   // UTC, "2026-12-25T22:58:04Z"
    std::string player;
    ReplayResult result;
    uint32_t digestEvery = 500;
    std::vector<ReplayCheckpoint> checkpoints; // every digestEvery-th frame up to result.frames
    Script script;      // with its seed

    // The game's own end (after the credits); a game ended by Ctrl-Break or
    // a closed window is kept but never ranked.
    bool Finished() const { return result.exitCode == pc::kExitNormal; }
};

// A record of a run: the script it read, what it gave and the digests seen
// on the way. Checks what the parser would (the name, the checkpoints).
bool BuildReplayRecord(const Script& script, const std::string& player, const std::string& gameVersion,
                       const std::string& date, const ReplayResult& result, uint32_t digestEvery,
                       const std::vector<ReplayCheckpoint>& checkpoints, ReplayRecord& record, std::string& error);

// The record as text: the header, then the script's lines as the script
// format writes them, the seed first.
std::string FormatReplayRecord(const ReplayRecord& record);

// Reads a record strictly: every header field present once and valid, the
// checkpoints complete, the script a valid script with a seed; false with a
// one-line reason.
bool ParseReplayRecord(const std::string& text, ReplayRecord& record, std::string& error);

// A player's name: 1..16 printable characters (UTF-8, no control or
// direction-changing characters), not starting or ending with a space.
// "" when good, else why not.
std::string CheckPlayerName(const std::string& name);

// The script with comments, blank lines and spacing dropped (the seed line,
// then each command in the form the script format writes): two copies of
// one game give the same text whatever their headers say.
std::string NormalisedScript(const Script& script);
// SHA-256 of the normalised script, 64 lower-case hex digits.
std::string NormalisedScriptDigest(const Script& script);
// SHA-256 of any text, the same way.
std::string Sha256OfText(const std::string& text);

// The time now as a record writes it.
std::string UtcTimestamp();
// True for a "YYYY-MM-DDTHH:MM:SSZ" of a real date and time.
bool IsUtcTimestamp(const std::string& text);
