// The server's storage on PostgreSQL, through libpq: any number of server
// instances share one database and keep nothing of their own. Each instance
// keeps a pool of connections (at most `maxConnections`, a call waits for
// one); a connection found lost is dropped and the call tried once more on
// a new one, and a call that still fails reports it (the request is
// answered 503). Values are always bound parameters. The schema's version
// is in the schema_version table, migrated forward under an advisory lock
// so that instances starting together migrate once.
//
// Concurrency between instances: a game's script digest is unique and
// inserted with ON CONFLICT DO NOTHING; a token is spent by an UPDATE that
// only changes an unused row (the second spender waits for the first's row
// lock and then finds it used); a rate bucket is made or locked by one
// upsert, so that a prune between two statements cannot take it away; a
// secret is inserted with ON CONFLICT DO NOTHING and read back. A prune
// deletes rows it locks itself, skipping the ones another transaction
// holds: instances pruning at once share the work, and a bucket taken from
// meanwhile is seen with its new time and kept.
#include "server/storage.h"

#include <condition_variable>
#include <cstdlib>
#include <libpq-fe.h>
#include <mutex>

namespace {

// Each entry takes the schema from its index to the next version. A
// published entry never changes: a new one is added at the end.
const char* const kMigrations[] = {
    // 0 -> 1
    "CREATE TABLE games ("
    "  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    "  board TEXT NOT NULL,"
    "  day TEXT NOT NULL,"
    "  name TEXT NOT NULL,"
    "  game_version TEXT NOT NULL,"
    "  format_version BIGINT NOT NULL,"
    "  seed BIGINT NOT NULL,"
    "  score BIGINT NOT NULL,"
    "  level BIGINT NOT NULL,"
    "  frames BIGINT NOT NULL,"
    "  submitted_ms BIGINT NOT NULL,"
    "  script_digest TEXT NOT NULL UNIQUE,"
    "  script BYTEA NOT NULL);"
    "CREATE INDEX games_by_board ON games (board, day, score DESC, id);"
    "CREATE TABLE tokens ("
    "  token_hash TEXT PRIMARY KEY,"
    "  name TEXT NOT NULL,"
    "  seed BIGINT NOT NULL,"
    "  issued_ms BIGINT NOT NULL,"
    "  expires_ms BIGINT NOT NULL,"
    "  used BOOLEAN NOT NULL DEFAULT FALSE);"
    "CREATE TABLE rate_buckets ("
    "  address TEXT PRIMARY KEY,"
    "  level_milli BIGINT NOT NULL,"
    "  updated_ms BIGINT NOT NULL);"
    "CREATE TABLE secrets ("
    "  name TEXT PRIMARY KEY,"
    "  value BYTEA NOT NULL);"
    "CREATE TABLE mismatches ("
    "  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    "  board TEXT NOT NULL,"
    "  name TEXT NOT NULL,"
    "  reason TEXT NOT NULL,"
    "  at_ms BIGINT NOT NULL);",
    // 1 -> 2: what pruning looks for.
    "CREATE INDEX rate_buckets_by_update ON rate_buckets (updated_ms);"
    "CREATE INDEX tokens_unused_by_expiry ON tokens (expires_ms) WHERE NOT used;",
};
constexpr int kSchemaVersion = sizeof kMigrations / sizeof kMigrations[0];

// Held while migrating: any constant of ours, the same in every instance.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7261736964)";

constexpr const char* kGameColumns =
    "id, board, day, name, game_version, format_version, seed, score, level, frames, submitted_ms, script_digest";

// One bound value: text, or bytes sent as they are.
struct Param {
    Param(std::string text) : value(std::move(text)) {}
    Param(const char* text) : value(text) {}
    Param(int64_t number) : value(std::to_string(number)) {}
    static Param Bytes(const std::string& bytes)
    {
        Param p(bytes);
        p.binary = true;
        return p;
    }
    std::string value;
    bool binary = false;
};

class Result {
public:
    explicit Result(PGresult* r = nullptr) : r_(r) {}
    Result(Result&& other) noexcept : r_(other.r_) { other.r_ = nullptr; }
    Result& operator=(Result&& other) noexcept
    {
        std::swap(r_, other.r_);
        return *this;
    }
    Result(const Result&) = delete;
    ~Result() { PQclear(r_); }

    bool Ok() const
    {
        const ExecStatusType s = PQresultStatus(r_);
        return r_ != nullptr && (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK);
    }
    int Rows() const { return PQntuples(r_); }
    int64_t Affected() const { return std::strtoll(PQcmdTuples(r_), nullptr, 10); }
    std::string Text(int row, int column) const
    {
        return std::string(PQgetvalue(r_, row, column), static_cast<size_t>(PQgetlength(r_, row, column)));
    }
    int64_t Int(int row, int column) const { return std::strtoll(PQgetvalue(r_, row, column), nullptr, 10); }

private:
    PGresult* r_;
};

class Connection {
public:
    explicit Connection(PGconn* c) : c_(c) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { PQfinish(c_); }

    bool Lost() const { return PQstatus(c_) != CONNECTION_OK; }

    // Runs one statement; `binaryResult` gives every column as its bytes.
    Result Exec(const char* sql, std::initializer_list<Param> params, std::string& error, bool binaryResult = false)
    {
        std::vector<const char*> values;
        std::vector<int> lengths;
        std::vector<int> formats;
        for (const Param& p : params) {
            values.push_back(p.value.data());
            lengths.push_back(static_cast<int>(p.value.size()));
            formats.push_back(p.binary ? 1 : 0);
        }
        Result result(PQexecParams(c_, sql, static_cast<int>(values.size()), nullptr, values.data(), lengths.data(),
                                   formats.data(), binaryResult ? 1 : 0));
        if (!result.Ok()) {
            Fail(error);
        }
        return result;
    }

    // Statements with no values (a transaction's BEGIN, a migration).
    bool Command(const char* sql, std::string& error)
    {
        Result result(PQexec(c_, sql));
        return result.Ok() || Fail(error);
    }

    bool Fail(std::string& error)
    {
        std::string message = PQerrorMessage(c_);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
            message.pop_back();
        }
        const size_t newline = message.find('\n');
        error = "database: " + (newline == std::string::npos ? message : message.substr(0, newline));
        return false;
    }

private:
    PGconn* c_;
};

GameRow ReadGame(const Result& r, int row)
{
    GameRow g;
    g.id = r.Int(row, 0);
    g.board = r.Text(row, 1);
    g.day = r.Text(row, 2);
    g.name = r.Text(row, 3);
    g.gameVersion = r.Text(row, 4);
    g.formatVersion = static_cast<uint32_t>(r.Int(row, 5));
    g.seed = static_cast<uint32_t>(r.Int(row, 6));
    g.score = static_cast<uint32_t>(r.Int(row, 7));
    g.level = static_cast<uint32_t>(r.Int(row, 8));
    g.frames = static_cast<uint32_t>(r.Int(row, 9));
    g.submittedMs = r.Int(row, 10);
    g.scriptDigest = r.Text(row, 11);
    return g;
}

class PostgresStorage : public Storage {
public:
    PostgresStorage(std::string conninfo, unsigned maxConnections)
        : conninfo_(std::move(conninfo)), max_(maxConnections)
    {
    }

    bool Migrate(std::string& error)
    {
        return Run(error, [&](Connection& c, bool& committing) {
            if (!c.Command("BEGIN", error) || !c.Command(kMigrationLock, error) ||
                !c.Command("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", error)) {
                return false;
            }
            Result r = c.Exec("SELECT version FROM schema_version", {}, error);
            if (!r.Ok()) {
                return false;
            }
            const int64_t version = r.Rows() == 0 ? 0 : r.Int(0, 0);
            if (version > kSchemaVersion) {
                error = "the database's schema (version " + std::to_string(version) + ") is newer than this server's (" +
                        std::to_string(kSchemaVersion) + ")";
                return false;
            }
            for (int64_t v = version; v < kSchemaVersion; ++v) {
                if (!c.Command(kMigrations[v], error)) {
                    return false;
                }
            }
            if (!c.Exec("DELETE FROM schema_version", {}, error).Ok() ||
                !c.Exec("INSERT INTO schema_version (version) VALUES ($1)", {int64_t{kSchemaVersion}}, error).Ok()) {
                return false;
            }
            committing = true;
            return c.Command("COMMIT", error);
        });
    }

    Outcome AddGame(const GameRow& g, const std::string& script, const std::string& tokenHash, int64_t& id,
                    int64_t& rank, std::string& error) override
    {
        Outcome outcome = Outcome::Failed;
        Run(error, [&](Connection& c, bool& committing) {
            outcome = Outcome::Failed;
            if (!c.Command("BEGIN", error)) {
                return false;
            }
            Result inserted = c.Exec(
                "INSERT INTO games (board, day, name, game_version, format_version, seed, score, level, frames,"
                " submitted_ms, script_digest, script) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)"
                " ON CONFLICT (script_digest) DO NOTHING RETURNING id",
                {g.board, g.day, g.name, g.gameVersion, int64_t{g.formatVersion}, int64_t{g.seed}, int64_t{g.score},
                 int64_t{g.level}, int64_t{g.frames}, g.submittedMs, g.scriptDigest, Param::Bytes(script)},
                error);
            if (!inserted.Ok()) {
                return false;
            }
            if (inserted.Rows() == 0) {
                outcome = Outcome::Copy;
                return c.Command("ROLLBACK", error);
            }
            id = inserted.Int(0, 0);
            if (!tokenHash.empty()) {
                Result spent =
                    c.Exec("UPDATE tokens SET used = TRUE WHERE token_hash = $1 AND NOT used", {tokenHash}, error);
                if (!spent.Ok()) {
                    return false;
                }
                if (spent.Affected() != 1) {
                    outcome = Outcome::TokenGone;
                    return c.Command("ROLLBACK", error);
                }
            }
            GameRow kept = g;
            kept.id = id;
            if (!RankOf(c, kept, rank, error)) {
                return false;
            }
            committing = true;
            if (!c.Command("COMMIT", error)) {
                return false;
            }
            outcome = Outcome::Done;
            return true;
        });
        return outcome;
    }

    bool Board(const BoardQuery& q, std::vector<GameRow>& rows, int64_t& firstRank, std::string& error) override
    {
        static const std::string sql = std::string("SELECT ") + kGameColumns +
                                       " FROM games WHERE board = $1 AND day = $2 AND ($3 = '' OR game_version = $3)"
                                       " ORDER BY score DESC, id LIMIT $4 OFFSET $5";
        return Run(error, [&](Connection& c, bool&) {
            Result r = c.Exec(sql.c_str(), {q.board, q.day, q.gameVersion, int64_t{q.limit}, int64_t{q.offset}}, error);
            if (!r.Ok()) {
                return false;
            }
            rows.clear();
            for (int i = 0; i < r.Rows(); ++i) {
                rows.push_back(ReadGame(r, i));
            }
            firstRank = int64_t{q.offset} + 1;
            return true;
        });
    }

    bool Game(int64_t id, std::optional<GameRow>& game, int64_t& rank, std::string& error) override
    {
        static const std::string sql = std::string("SELECT ") + kGameColumns + " FROM games WHERE id = $1";
        return Run(error, [&](Connection& c, bool&) {
            Result r = c.Exec(sql.c_str(), {id}, error);
            if (!r.Ok()) {
                return false;
            }
            game.reset();
            if (r.Rows() == 1) {
                game = ReadGame(r, 0);
            }
            return !game || RankOf(c, *game, rank, error);
        });
    }

    bool GameScript(int64_t id, std::optional<std::string>& script, std::string& error) override
    {
        return Run(error, [&](Connection& c, bool&) {
            Result r = c.Exec("SELECT script FROM games WHERE id = $1", {id}, error, true);
            if (!r.Ok()) {
                return false;
            }
            script.reset();
            if (r.Rows() == 1) {
                script = r.Text(0, 0);
            }
            return true;
        });
    }

    bool AddToken(const std::string& hash, const TokenRow& t, std::string& error) override
    {
        return Run(error, [&](Connection& c, bool& committing) {
            // One statement, its own transaction: it is the commit.
            committing = true;
            return c
                .Exec("INSERT INTO tokens (token_hash, name, seed, issued_ms, expires_ms) VALUES ($1, $2, $3, $4, $5)",
                      {hash, t.name, int64_t{t.seed}, t.issuedMs, t.expiresMs}, error)
                .Ok();
        });
    }

    bool Token(const std::string& hash, std::optional<TokenRow>& token, std::string& error) override
    {
        return Run(error, [&](Connection& c, bool&) {
            Result r = c.Exec("SELECT name, seed, issued_ms, expires_ms, used FROM tokens WHERE token_hash = $1",
                              {hash}, error);
            if (!r.Ok()) {
                return false;
            }
            token.reset();
            if (r.Rows() == 1) {
                token = TokenRow{r.Text(0, 0), static_cast<uint32_t>(r.Int(0, 1)), r.Int(0, 2), r.Int(0, 3),
                                 r.Text(0, 4) == "t"};
            }
            return true;
        });
    }

    bool TakeRateToken(const std::string& address, int64_t nowMs, const RateLimit& limit, bool& allowed,
                       std::string& error) override
    {
        const int64_t full = int64_t{limit.burst} * 1000;
        return Run(error, [&](Connection& c, bool& committing) {
            if (!c.Command("BEGIN", error)) {
                return false;
            }
            // Made full, or locked as it is: one statement either way.
            Result r = c.Exec("INSERT INTO rate_buckets (address, level_milli, updated_ms) VALUES ($1, $2, $3)"
                              " ON CONFLICT (address) DO UPDATE SET address = EXCLUDED.address"
                              " RETURNING level_milli, updated_ms",
                              {address, full, nowMs}, error);
            if (!r.Ok() || r.Rows() != 1) {
                return r.Ok() ? c.Fail(error) : false;
            }
            const int64_t elapsed = std::max<int64_t>(0, nowMs - r.Int(0, 1));
            // perMinute tokens a minute: perMinute/60000 a millisecond, in thousandths.
            int64_t level = std::min(full, r.Int(0, 0) + elapsed * int64_t{limit.perMinute} / 60);
            allowed = level >= 1000;
            if (allowed) {
                level -= 1000;
            }
            if (!c.Exec("UPDATE rate_buckets SET level_milli = $2, updated_ms = GREATEST(updated_ms, $3)"
                        " WHERE address = $1",
                        {address, level, nowMs}, error)
                     .Ok()) {
                return false;
            }
            committing = true;
            return c.Command("COMMIT", error);
        });
    }

    bool Secret(const std::string& name, const std::string& fresh, std::string& secret, std::string& error) override
    {
        return Run(error, [&](Connection& c, bool&) {
            if (!c.Exec("INSERT INTO secrets (name, value) VALUES ($1, $2) ON CONFLICT (name) DO NOTHING",
                        {name, Param::Bytes(fresh)}, error)
                     .Ok()) {
                return false;
            }
            // Whichever instance's insert came first, everyone reads it.
            Result r = c.Exec("SELECT value FROM secrets WHERE name = $1", {name}, error, true);
            if (!r.Ok() || r.Rows() != 1) {
                return r.Ok() ? c.Fail(error) : false;
            }
            secret = r.Text(0, 0);
            return true;
        });
    }

    bool AddMismatch(const std::string& board, const std::string& name, const std::string& reason, int64_t atMs,
                     std::string& error) override
    {
        return Run(error, [&](Connection& c, bool& committing) {
            committing = true;
            return c
                .Exec("INSERT INTO mismatches (board, name, reason, at_ms) VALUES ($1, $2, $3, $4)",
                      {board, name, reason, atMs}, error)
                .Ok();
        });
    }

    bool CountGames(int64_t& count, std::string& error) override
    {
        return Run(error, [&](Connection& c, bool&) {
            Result r = c.Exec("SELECT COUNT(*) FROM games", {}, error);
            if (!r.Ok()) {
                return false;
            }
            count = r.Int(0, 0);
            return true;
        });
    }

    bool PruneRateBuckets(int64_t idleSinceMs, uint32_t batch, int64_t& removed, std::string& error) override
    {
        return Prune("DELETE FROM rate_buckets WHERE address IN (SELECT address FROM rate_buckets"
                     " WHERE updated_ms <= $1 LIMIT $2 FOR UPDATE SKIP LOCKED) AND updated_ms <= $1",
                     idleSinceMs, batch, removed, error);
    }

    bool PruneTokens(int64_t expiredBeforeMs, uint32_t batch, int64_t& removed, std::string& error) override
    {
        return Prune("DELETE FROM tokens WHERE token_hash IN (SELECT token_hash FROM tokens"
                     " WHERE NOT used AND expires_ms < $1 LIMIT $2 FOR UPDATE SKIP LOCKED) AND NOT used",
                     expiredBeforeMs, batch, removed, error);
    }

private:
    // One batch of a prune: `sql` deletes at most $2 rows older than $1, in
    // a statement that is its own transaction.
    bool Prune(const char* sql, int64_t before, uint32_t batch, int64_t& removed, std::string& error)
    {
        return Run(error, [&](Connection& c, bool&) {
            Result r = c.Exec(sql, {before, int64_t{batch}}, error);
            if (!r.Ok()) {
                return false;
            }
            removed = r.Affected();
            return true;
        });
    }

    bool RankOf(Connection& c, const GameRow& g, int64_t& rank, std::string& error)
    {
        Result r = c.Exec(
            "SELECT COUNT(*) FROM games WHERE board = $1 AND day = $2 AND (score > $3 OR (score = $3 AND id < $4))",
            {g.board, g.day, int64_t{g.score}, g.id}, error);
        if (!r.Ok()) {
            return false;
        }
        rank = r.Int(0, 0) + 1;
        return true;
    }

    // Runs `body` on a pooled connection. When the connection turns out to
    // be lost, it is dropped and `body` run once more on a new one, unless
    // it was lost while committing (the commit may have happened: trying
    // again could do the call twice, so the failure is reported).
    template <typename Body>
    bool Run(std::string& error, Body body)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::unique_ptr<Connection> c = Take(error);
            if (!c) {
                Give(nullptr);
                return false;
            }
            bool committing = false;
            const bool ok = body(*c, committing);
            if (!ok && !c->Lost()) {
                // A statement refused on a sound connection: end whatever
                // transaction it was in and keep the connection.
                std::string ignored;
                c->Command("ROLLBACK", ignored);
            }
            const bool lost = c->Lost();
            Give(lost ? nullptr : std::move(c));
            if (ok || !lost || committing) {
                return ok;
            }
        }
        return false;
    }

    // A connection from the pool, or a new one while fewer than the most
    // are open; waits for one otherwise.
    std::unique_ptr<Connection> Take(std::string& error)
    {
        {
            std::unique_lock lock(mutex_);
            returned_.wait(lock, [&] { return !idle_.empty() || open_ < max_; });
            ++open_;
            if (!idle_.empty()) {
                std::unique_ptr<Connection> c = std::move(idle_.back());
                idle_.pop_back();
                return c;
            }
        }
        // The URL's own settings win over these defaults: a database that
        // cannot be reached is given up after 10 s, not the system's TCP
        // timeout, and the connection is named in pg_stat_activity.
        const char* const keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
        const char* const values[] = {"10", "brodenhaim-server", conninfo_.c_str(), nullptr};
        auto c = std::make_unique<Connection>(PQconnectdbParams(keywords, values, 1));
        if (c->Lost()) {
            c->Fail(error);
            return nullptr;
        }
        return c;
    }

    // Gives a connection back (null: it was closed).
    void Give(std::unique_ptr<Connection> c)
    {
        std::lock_guard lock(mutex_);
        --open_;
        if (c) {
            idle_.push_back(std::move(c));
        }
        returned_.notify_one();
    }

    std::string conninfo_;
    unsigned max_;
    std::mutex mutex_;
    std::condition_variable returned_;
    unsigned open_ = 0; // taken, or being opened
    std::vector<std::unique_ptr<Connection>> idle_;
};

} // namespace

std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url, unsigned maxConnections, std::string& error)
{
    auto storage = std::make_unique<PostgresStorage>(url, std::max(1u, maxConnections));
    if (!storage->Migrate(error)) {
        return nullptr;
    }
    return storage;
}
