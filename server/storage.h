// What the server keeps, behind one small interface that each database
// implements (storage_sqlite.cpp, storage_postgres.cpp). Every call is one transaction; a call
// that reports success has committed. Nothing here trusts its caller to
// have built SQL: values go in as bound parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct GameRow {
    int64_t id = 0;
    std::string board;       // "ranked", "open" or "daily"
    std::string day;         // the daily board's date (YYYY-MM-DD), else ""
    std::string name;
    std::string gameVersion;
    uint32_t formatVersion = 0;
    uint32_t seed = 0;
    uint32_t score = 0;
    uint32_t level = 0;
    uint32_t frames = 0;
    int64_t submittedMs = 0;
    std::string scriptDigest;
};

struct BoardQuery {
    std::string board;
    std::string day;         // the daily board only
    std::string gameVersion; // "" for every version
    uint32_t limit = 10;
    uint32_t offset = 0;
};

struct TokenRow {
    std::string name;
    uint32_t seed = 0;
    int64_t issuedMs = 0;
    int64_t expiresMs = 0;
    bool used = false;
};

struct RateLimit {
    uint32_t perMinute = 30; // refill
    uint32_t burst = 10;     // bucket size
};

class Storage {
public:
    virtual ~Storage() = default;

    enum class Outcome { Done, Copy, TokenGone, Failed };

    // Keeps a verified game: refused as a copy when its script digest is
    // kept already; for a ranked game the token (by its hash) is spent in
    // the same transaction, refused when it is used or gone. Gives the
    // game's id and its rank on its board (ties: the earlier first).
    virtual Outcome AddGame(const GameRow& game, const std::string& script, const std::string& tokenHash,
                            int64_t& id, int64_t& rank, std::string& error) = 0;

    // Best first, ties in the order they came; with each row's rank.
    virtual bool Board(const BoardQuery& query, std::vector<GameRow>& rows, int64_t& firstRank,
                       std::string& error) = 0;
    virtual bool Game(int64_t id, std::optional<GameRow>& game, int64_t& rank, std::string& error) = 0;
    virtual bool GameScript(int64_t id, std::optional<std::string>& script, std::string& error) = 0;

    virtual bool AddToken(const std::string& tokenHash, const TokenRow& token, std::string& error) = 0;
    virtual bool Token(const std::string& tokenHash, std::optional<TokenRow>& token, std::string& error) = 0;

    // Takes one from the address's token bucket; `allowed` false when it is
    // empty.
    virtual bool TakeRateToken(const std::string& address, int64_t nowMs, const RateLimit& limit, bool& allowed,
                               std::string& error) = 0;

    // A secret of the server's, made of `fresh` the first time it is asked
    // for and the same ever after (whichever instance asked first).
    virtual bool Secret(const std::string& name, const std::string& fresh, std::string& secret,
                        std::string& error) = 0;

    // A game whose claim differs from its replay, kept for the operators.
    virtual bool AddMismatch(const std::string& board, const std::string& name, const std::string& reason,
                             int64_t atMs, std::string& error) = 0;

    // Games kept, for tests and the operators.
    virtual bool CountGames(int64_t& count, std::string& error) = 0;

    // Pruning: each call removes at most `batch` rows no rule needs any
    // more, in one short transaction, and says how many it removed (fewer
    // than `batch`: none are left). Safe while other instances take from
    // the same rows and prune them too.
    // Rate buckets last taken from at or before `idleSinceMs`: refilled to
    // full, which is the same as no bucket.
    virtual bool PruneRateBuckets(int64_t idleSinceMs, uint32_t batch, int64_t& removed, std::string& error) = 0;
    // Unused tokens that expired before `expiredBeforeMs`: no game can be
    // kept with them any more. A spent token stays: it is the one row that
    // answers a game sent again with its token (409), and there is one for
    // each kept ranked game.
    virtual bool PruneTokens(int64_t expiredBeforeMs, uint32_t batch, int64_t& removed, std::string& error) = 0;
};

// Opens (making and migrating it forward as needed) the SQLite database at
// `path`; null with a reason when it cannot be used (not a database, a
// schema newer than this server).
std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, std::string& error);

// Opens (making and migrating it forward as needed) the PostgreSQL database
// named by `url` (postgresql://...), keeping at most `maxConnections` open.
std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url, unsigned maxConnections, std::string& error);

// Whether a --db value names a PostgreSQL database rather than a file.
inline bool IsPostgresUrl(const std::string& db)
{
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}
