// The hall of fame's commands and the keeping of a game: what the program
// does with kept games outside a game (--scores, --export, --import,
// --scores --check, --watch) and at a game's end in the window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/command_line/options.h"
#include "hosts/common/output/digest.h"
#include "hosts/common/record/game_store.h"
#include "hosts/common/record/replay_record.h"
#include "hosts/common/session/session.h"

// How many games the hall of fame shows.
inline constexpr size_t kHallOfFameSize = 10;

// The result and checkpoints of a run from its digest lines.
bool ResultFromDigests(const Digests& digests, uint32_t every, ReplayResult& result,
                       std::vector<ReplayCheckpoint>& checkpoints, std::string& error);

// Plays a script headless in a child of its own (this program, or the
// brodenhaim program at `program`); what the replay gave. False when the
// replay could not be run.
bool ReplayScript(const Script& script, ReplayResult& result, std::vector<ReplayCheckpoint>& checkpoints,
                  std::string& error, const char* program = "/proc/self/exe");

// A kept game, as the window reports it after the credits.
struct KeepOutcome {
    bool kept = false;
    int64_t id = 0;
    size_t rank = 0; // among the finished games; 0 when not finished
    uint32_t score = 0;
    std::string player;
};

// Keeps a game that reached play in the store at `path`: one line on
// standard error when it cannot (the game is not kept, nothing in the file
// changes).
KeepOutcome KeepGame(const FinishedGame& game, const std::string& path);

// The name offered for a new entry: the one used last, else the login name.
std::string DefaultPlayerName(const std::string& lastPlayer);

// The table's rows as text (rank, name, score, level, date, id) and as JSON.
std::string ScoresTable(const std::vector<KeptGame>& games);
std::string ScoresJson(const std::vector<KeptGame>& games);

// True when the options ask for a hall-of-fame command rather than a game.
bool IsHallCommand(const Options& options);
// Runs it; the program's exit code.
int RunHallCommand(const Options& options);

// For --watch: the record of the kept game as a script the hosts can read
// (a file in memory); its path in `scriptPath`. False with a message.
bool PrepareWatch(const std::string& id, std::string& scriptPath, std::string& error);
