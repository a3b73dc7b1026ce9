// The kept games of this machine: one SQLite file (WAL), a row per game
// with its replay record packed (record_packing.h), the schema's version in the file's
// user_version and migrated forward, never back. Every failure is one line
// that names the file; nothing in the file is changed by a failed call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/record/replay_record.h"

struct sqlite3;

// A kept game as the table lists it.
struct KeptGame {
    int64_t id = 0;
    std::string date;
    std::string player;
    uint32_t score = 0;
    uint32_t level = 0;
    uint32_t frames = 0;
    int exitCode = 0;
    bool finished = false;
    uint64_t lastState = 0;
    std::string scriptDigest;
    std::string gameVersion;
};

// The schema version this build writes.
inline constexpr int kStoreSchemaVersion = 2;

// How long a write waits for another running copy to let go of the file.
inline constexpr int kStoreBusyMs = 1000;

class GameStore {
public:
    GameStore() = default;
    GameStore(const GameStore&) = delete;
    GameStore& operator=(const GameStore&) = delete;
    ~GameStore();

    // Opens the file for keeping games, making it and its folder when
    // missing and migrating it forward.
    bool Open(const std::string& path, std::string& error);
    // Opens it to read only; a file that is not there reads as no games
    // (nothing is made).
    bool OpenToRead(const std::string& path, std::string& error);

    // Keeps a game in one transaction; its id once committed.
    bool Keep(const ReplayRecord& record, int64_t& id, std::string& error);
    // A new name for a kept game (the record's header says it too).
    bool Rename(int64_t id, const std::string& player, std::string& error);

    // The best finished games, highest score first, earlier first on ties.
    bool Best(size_t limit, std::vector<KeptGame>& games, std::string& error);
    // Every kept game in the order kept.
    bool All(std::vector<KeptGame>& games, std::string& error);
    // A game's place among the finished games (1 = the best); 0 when it is
    // not finished or not there.
    bool Rank(int64_t id, size_t& rank, std::string& error);
    // The record of a kept game; false when there is none with that id.
    bool Record(int64_t id, ReplayRecord& record, std::string& error);
    // The name of the game kept last, "" when none.
    std::string LastPlayer();

    const std::string& Path() const { return path_; }

private:
    bool OpenWith(const std::string& path, int flags, std::string& error);
    bool Migrate(std::string& error);
    bool UserVersion(int64_t& version, std::string& error);
    bool CheckVersion(int64_t version, std::string& error);
    bool OpenEmpty(const std::string& path, std::string& error);
    std::string Failure(const std::string& doing) const;
    bool List(const char* sql, size_t limit, std::vector<KeptGame>& games, std::string& error);

    sqlite3* db_ = nullptr;
    std::string path_;
};

// Where the window keeps its games: $XDG_DATA_HOME/brodenhaim/games.sqlite,
// else ~/.local/share/brodenhaim/games.sqlite; "" with neither set.
std::string DefaultStorePath();
