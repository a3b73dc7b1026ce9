// The server's storage on SQLite: one file, WAL, a connection for each
// thread that asks at once (kept for the next), prepared statements with
// bound values only, the schema's version in PRAGMA user_version and
// migrated forward, never back.
#include "server/storage.h"

#include <mutex>
#include <sqlite3.h>
#include <unordered_map>

namespace {

// Each entry takes the schema from its index to the next version. A
// published entry never changes: a new one is added at the end.
const char* const kMigrations[] = {
    // 0 -> 1
    "CREATE TABLE games ("
    "  id INTEGER PRIMARY KEY,"
    "  board TEXT NOT NULL,"
    "  day TEXT NOT NULL,"
    "  name TEXT NOT NULL,"
    "  game_version TEXT NOT NULL,"
    "  format_version INTEGER NOT NULL,"
    "  seed INTEGER NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  level INTEGER NOT NULL,"
    "  frames INTEGER NOT NULL,"
    "  submitted_ms INTEGER NOT NULL,"
    "  script_digest TEXT NOT NULL UNIQUE,"
    "  script BLOB NOT NULL);"
    "CREATE INDEX games_by_board ON games (board, day, score DESC, id);"
    "CREATE TABLE tokens ("
    "  token_hash TEXT PRIMARY KEY,"
    "  name TEXT NOT NULL,"
    "  seed INTEGER NOT NULL,"
    "  issued_ms INTEGER NOT NULL,"
    "  expires_ms INTEGER NOT NULL,"
    "  used INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE rate_buckets ("
    "  address TEXT PRIMARY KEY,"
    "  level_milli INTEGER NOT NULL,"
    "  updated_ms INTEGER NOT NULL);"
    "CREATE TABLE secrets ("
    "  name TEXT PRIMARY KEY,"
    "  value BLOB NOT NULL);"
    "CREATE TABLE mismatches ("
    "  id INTEGER PRIMARY KEY,"
    "  board TEXT NOT NULL,"
    "  name TEXT NOT NULL,"
    "  reason TEXT NOT NULL,"
    "  at_ms INTEGER NOT NULL);",
    // 1 -> 2: what pruning looks for.
    "CREATE INDEX rate_buckets_by_update ON rate_buckets (updated_ms);"
    "CREATE INDEX tokens_unused_by_expiry ON tokens (expires_ms) WHERE used = 0;",
};
// Counted from the array, so adding an entry to kMigrations raises the version with no second
// edit. With the two entries above it is 2.
constexpr int kSchemaVersion = sizeof kMigrations / sizeof kMigrations[0];

// The order is a contract with ReadGame, which takes the columns by position (0 is id, 11 is
// script_digest). A column added or moved here has to change there too.
constexpr const char* kGameColumns =
    "id, board, day, name, game_version, format_version, seed, score, level, frames, submitted_ms, script_digest";

// One SQLite handle with its cache of prepared statements. It has no locking of its own:
// SqliteStorage lends it to one call at a time through a Lease, and the cached statements stay
// with it from one call to the next.
class Connection {
public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection()
    {
        // Statements go before the handle they belong to: sqlite3_close_v2 would otherwise leave
        // the database open until the last of them is finalized.
        for (auto& [sql, statement] : statements_) {
            sqlite3_finalize(statement);
        }
        sqlite3_close_v2(db_);
    }

    // Called once, before anything else is done with the object. After a failure the handle may
    // still be set, which lets Fail read its message and leaves the destructor to close it.
    bool Open(const std::string& path, std::string& error)
    {
        // NOMUTEX turns off SQLite's own lock on the handle, so two threads must not use it at
        // once. The Lease keeps to that by taking the connection out of the pool for as long as a
        // call lasts.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            return Fail(error);
        }
        // A statement that finds the database locked by another connection keeps trying for up to
        // 10 s before it fails as busy.
        sqlite3_busy_timeout(db_, 10000);
        sqlite3_extended_result_codes(db_, 1);
        // A committed game is on the disk before it is acknowledged.
        return Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;", error);
    }

    // Runs SQL that has no values and whose rows nobody needs, several statements in one text if
    // need be. It stops at the first that fails, and what the earlier ones did stays unless the
    // caller has a transaction open to roll back.
    bool Exec(const char* sql, std::string& error)
    {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            error = std::string("database: ") + (message ? message : sqlite3_errmsg(db_));
            sqlite3_free(message);
            return false;
        }
        return true;
    }

    // A prepared statement, reset, for a constant SQL text.
    sqlite3_stmt* Statement(const char* sql, std::string& error)
    {
        // Looked up by the pointer, not by the characters. The text must therefore live as long as
        // the connection and keep its address: a string literal or a function's static string will
        // do, a temporary string will not.
        auto found = statements_.find(sql);
        if (found != statements_.end()) {
            sqlite3_reset(found->second);
            // A reset alone keeps the old values bound. Clearing them makes a parameter the next
            // caller forgets NULL rather than a value from the call before.
            sqlite3_clear_bindings(found->second);
            return found->second;
        }
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            Fail(error);
            return nullptr;
        }
        // Only a statement that compiled is kept, so one that failed is prepared afresh the next
        // time it is asked for.
        statements_.emplace(sql, statement);
        return statement;
    }

    // Reports the connection's latest SQLite error and returns false, so that callers can write
    // `return ok || Fail(error)`. It has to come before any other SQLite call that would replace
    // that error, a ROLLBACK for instance. sqlite3_reset may come between, since it keeps the
    // failed step's error.
    bool Fail(std::string& error)
    {
        error = std::string("database: ") + (db_ ? sqlite3_errmsg(db_) : "cannot open");
        return false;
    }

    // Public for SqliteStorage, which asks it for the rows changed and the last id inserted.
    sqlite3* db_ = nullptr;

private:
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

// Binds values in order: integers, strings (as text) and blobs.
struct Blob {
    // A reference, so the string has to live until Bind returns. The type is there to choose the
    // blob overload: a plain std::string would be stored as text.
    const std::string& bytes;
};

void BindOne(sqlite3_stmt* s, int i, int64_t v) { sqlite3_bind_int64(s, i, v); }
void BindOne(sqlite3_stmt* s, int i, const std::string& v)
{
    // SQLITE_TRANSIENT has SQLite copy the bytes at once. The cached statement outlives the
    // caller's string and must not be left pointing into it.
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}
void BindOne(sqlite3_stmt* s, int i, const Blob& v)
{
    sqlite3_bind_blob(s, i, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
}

// The first value goes to ?1, the second to ?2 and so on, SQLite counting parameters from 1. The
// comma fold runs left to right, which is what keeps the order. Nothing checks the number of
// values against the SQL.
template <typename... Values>
void Bind(sqlite3_stmt* s, const Values&... values)
{
    int i = 0;
    (BindOne(s, ++i, values), ...);
}

// The text is fetched before its length, because fetching it may convert the value and change the
// byte count. Taking the length also keeps a zero byte inside the text. NULL becomes an empty
// string.
std::string Text(sqlite3_stmt* s, int column)
{
    const unsigned char* text = sqlite3_column_text(s, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(s, column)))
                : std::string();
}

// Expects a statement standing on a row that selected kGameColumns, and must be called before the
// next step or reset. The casts undo the widening to int64_t done when the row was bound.
GameRow ReadGame(sqlite3_stmt* s)
{
    GameRow g;
    g.id = sqlite3_column_int64(s, 0);
    g.board = Text(s, 1);
    g.day = Text(s, 2);
    g.name = Text(s, 3);
    g.gameVersion = Text(s, 4);
    g.formatVersion = static_cast<uint32_t>(sqlite3_column_int64(s, 5));
    g.seed = static_cast<uint32_t>(sqlite3_column_int64(s, 6));
    g.score = static_cast<uint32_t>(sqlite3_column_int64(s, 7));
    g.level = static_cast<uint32_t>(sqlite3_column_int64(s, 8));
    g.frames = static_cast<uint32_t>(sqlite3_column_int64(s, 9));
    g.submittedMs = sqlite3_column_int64(s, 10);
    g.scriptDigest = Text(s, 11);
    return g;
}

// Each public call borrows a connection, does its work and gives it back. Calls that read and then
// write, or write more than once, open with BEGIN IMMEDIATE, and the work inside is left to
// helpers such as AddGameIn that neither commit nor roll back. Statements are reset before the
// connection goes back, since one left on a row would hold its read transaction open.
class SqliteStorage : public Storage {
public:
    explicit SqliteStorage(std::string path) : path_(std::move(path)) {}

    // Brings the schema up to kSchemaVersion in a single transaction: either every missing entry
    // and the new version number are kept, or none of them.
    bool Migrate(std::string& error)
    {
        Lease c(*this, error);
        if (!c) {
            return false;
        }
        // The write lock is taken before the version is read. Of two processes starting together,
        // the second waits and then reads the version the first has left, so no entry runs twice.
        if (!c->Exec("BEGIN IMMEDIATE", error)) {
            return false;
        }
        // -1 stands for a version that could not be read. A new database file reports 0 and so
        // gets every entry.
        int version = -1;
        sqlite3_stmt* s = c->Statement("PRAGMA user_version", error);
        if (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
            version = sqlite3_column_int(s, 0);
        }
        if (s != nullptr) {
            sqlite3_reset(s);
        }
        if (version < 0) {
            c->Fail(error);
            c->Exec("ROLLBACK", error);
            return false;
        }
        if (version > kSchemaVersion) {
            std::string ignored;
            c->Exec("ROLLBACK", ignored);
            error = "the database's schema (version " + std::to_string(version) +
                    ") is newer than this server's (" + std::to_string(kSchemaVersion) + ")";
            return false;
        }
        // A database at version 1 runs only kMigrations[1]; one already at 2 runs nothing.
        for (int v = version; v < kSchemaVersion; ++v) {
            if (!c->Exec(kMigrations[v], error)) {
                std::string ignored;
                c->Exec("ROLLBACK", ignored);
                return false;
            }
        }
        // The version number is ours, never a caller's.
        const std::string setVersion = "PRAGMA user_version=" + std::to_string(kSchemaVersion);
        return c->Exec(setVersion.c_str(), error) && c->Exec("COMMIT", error);
    }

    // Owns the transaction around AddGameIn. Every outcome but Done is rolled back, which also
    // gives back a token marked as used when a later step fails.
    Outcome AddGame(const GameRow& g, const std::string& script, const std::string& tokenHash, int64_t& id,
                    int64_t& rank, std::string& error) override
    {
        Lease c(*this, error);
        if (!c || !c->Exec("BEGIN IMMEDIATE", error)) {
            return Outcome::Failed;
        }
        const Outcome outcome = AddGameIn(*c, g, script, tokenHash, id, rank, error);
        std::string ignored;
        if (outcome != Outcome::Done) {
            c->Exec("ROLLBACK", ignored);
            return outcome;
        }
        if (!c->Exec("COMMIT", error)) {
            // A commit that fails can leave the transaction open, and the connection must not go
            // back to the pool in that state: the next BEGIN on it would be refused.
            c->Exec("ROLLBACK", ignored);
            return Outcome::Failed;
        }
        return Outcome::Done;
    }

    bool Board(const BoardQuery& q, std::vector<GameRow>& rows, int64_t& firstRank, std::string& error) override
    {
        Lease c(*this, error);
        if (!c) {
            return false;
        }
        // Static so that c_str() gives the same pointer on every call, which the statement cache
        // uses as its key.
        static const std::string sql = std::string("SELECT ") + kGameColumns +
                                       " FROM games WHERE board = ?1 AND day = ?2 AND (?3 = '' OR game_version = ?3)"
                                       " ORDER BY score DESC, id LIMIT ?4 OFFSET ?5";
        sqlite3_stmt* s = c->Statement(sql.c_str(), error);
        if (s == nullptr) {
            return false;
        }
        // With an empty gameVersion the test ?3 = '' holds for every row and the version filter
        // drops out.
        Bind(s, q.board, q.day, q.gameVersion, int64_t{q.limit}, int64_t{q.offset});
        rows.clear();
        int step;
        while ((step = sqlite3_step(s)) == SQLITE_ROW) {
            rows.push_back(ReadGame(s));
        }
        sqlite3_reset(s);
        // Ranks follow from the position in the sorted list: with an offset of 20 the first row is
        // number 21. It is set for an empty page too.
        firstRank = int64_t{q.offset} + 1;
        return step == SQLITE_DONE || c->Fail(error);
    }

    // An id nobody has is no error: the call succeeds with `game` empty and `rank` untouched.
    bool Game(int64_t id, std::optional<GameRow>& game, int64_t& rank, std::string& error) override
    {
        Lease c(*this, error);
        if (!c) {
            return false;
        }
        static const std::string sql = std::string("SELECT ") + kGameColumns + " FROM games WHERE id = ?1";
        sqlite3_stmt* s = c->Statement(sql.c_str(), error);
        if (s == nullptr) {
            return false;
        }
        Bind(s, id);
        const int step = sqlite3_step(s);
        game.reset();
        if (step == SQLITE_ROW) {
            game = ReadGame(s);
        }
        sqlite3_reset(s);
        if (step != SQLITE_ROW && step != SQLITE_DONE) {
            return c->Fail(error);
        }
        return !game || RankOf(*c, *game, rank, error);
    }

    bool GameScript(int64_t id, std::optional<std::string>& script, std::string& error) override
    {
        Lease c(*this, error);
        if (!c) {
            return false;
        }
        sqlite3_stmt* s = c->Statement("SELECT script FROM games WHERE id = ?1", error);
        if (s == nullptr) {
            return false;
        }
        Bind(s, id);
        const int step = sqlite3_step(s);
        script.reset();
        if (step == SQLITE_ROW) {
            const void* bytes = sqlite3_column_blob(s, 0);
            // Copied before the reset below, which ends the life of SQLite's pointer.
            script = std::string(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(s, 0)));
        }
        sqlite3_reset(s);
        return step == SQLITE_ROW || step == SQLITE_DONE || c->Fail(error);
    }

    bool AddToken(const std::string& hash, const TokenRow& t, std::string& error) override
    {
        Lease c(*this, error);
        if (!c) {
            return false;
        }
        // `used` is left to its default of 0. A hash that is there already breaks the primary key
        // and the call fails. Being one statement, it commits by itself.
        sqlite3_stmt* s = c->Statement(
            "INSERT INTO tokens (token_hash, name, seed, issued_ms, expires_ms) VALUES (?1, ?2, ?3, ?4, ?5)", error);
        if (s == nullptr) {
            return false;
        }
        Bind(s, hash, t.name, int64_t{t.seed}, t.issuedMs, t.expiresMs);
        const int step = sqlite3_step(s);
        sqlite3_reset(s);
        return step == SQLITE_DONE || c->Fail(error);
    }

    // Gives the row as it stands, spent or expired included; telling those apart is left to the
    // caller. An unknown hash is a success with `token` empty.
    bool Token(const std::string& hash, std::optional<TokenRow>& token, std::string& error) override
    {
        Lease c(*this, error);
        if (!c) {
            return false;
        }
        sqlite3_stmt* s = c->Statement(
            "SELECT name, seed, issued_ms, expires_ms, used FROM tokens WHERE token_hash = ?1", error);
        if (s == nullptr) {
            return false;
        }
        Bind(s, hash);
        const int step = sqlite3_step(s);
        token.reset();
        if (step == SQLITE_ROW) {
            token = TokenRow{Text(s, 0), static_cast<uint32_t>(sqlite3_column_int64(s, 1)),
                             sqlite3_column_int64(s, 2), sqlite3_column_int64(s, 3), sqlite3_column_int64(s, 4) != 0};
        }
        sqlite3_reset(s);
        return step == SQLITE_ROW || step == SQLITE_DONE || c->Fail(error);
    }

    bool TakeRateToken(const std::string& address, int64_t nowMs, const RateLimit& limit, bool& allowed,
                       std::string& error) override
    {
        Lease c(*this, error);
        if (!c || !c->Exec("BEGIN IMMEDIATE", error)) {
            return false;
        }
        // A refused request is still a success here, with `allowed` false, and its refilled level
        // is committed. Only a database error leads to the rollback.
        const bool ok = TakeRateTokenIn(*c, address, nowMs, limit, allowed, error);
        std::string ignored;
        if (!ok || !c->Exec("COMMIT", error)) {
            c->Exec("ROLLBACK", ignored);
            return false;
        }
        return true;
    }

    bool Secret(const std::string& name, const std::string& fresh, std::string& secret, std::string& error) override
    {
        Lease c(*this, error);
        if (!c) {
            return false;
        }
        // The step ends in SQLITE_DONE whether the row was inserted or was there before. The read
        // that follows then returns the stored value, which is `fresh` only if this insert won.
        // Nothing in this class changes or deletes a secret.
        sqlite3_stmt* s = c->Statement("INSERT INTO secrets (name, value) VALUES (?1, ?2) ON CONFLICT DO NOTHING", error);
        if (s == nullptr) {
            return false;
        }
        Bind(s, name, Blob{fresh});
        int step = sqlite3_step(s);
        sqlite3_reset(s);
        if (step != SQLITE_DONE) {
            return c->Fail(error);
        }
        s = c->Statement("SELECT value FROM secrets WHERE name = ?1", error);
        if (s == nullptr) {
            return false;
        }
        Bind(s, name);
        step = sqlite3_step(s);
        if (step == SQLITE_ROW) {
            secret.assign(static_cast<const char*>(sqlite3_column_blob(s, 0)),
                          static_cast<size_t>(sqlite3_column_bytes(s, 0)));
        }
        sqlite3_reset(s);
        return step == SQLITE_ROW || c->Fail(error);
    }

    bool AddMismatch(const std::string& board, const std::string& name, const std::string& reason, int64_t atMs,
                     std::string& error) override
    {
        Lease c(*this, error);
        if (!c) {
            return false;
        }
        sqlite3_stmt* s =
            c->Statement("INSERT INTO mismatches (board, name, reason, at_ms) VALUES (?1, ?2, ?3, ?4)", error);
        if (s == nullptr) {
            return false;
        }
        Bind(s, board, name, reason, atMs);
        const int step = sqlite3_step(s);
        sqlite3_reset(s);
        return step == SQLITE_DONE || c->Fail(error);
    }

    bool CountGames(int64_t& count, std::string& error) override
    {
        Lease c(*this, error);
        if (!c) {
            return false;
        }
        sqlite3_stmt* s = c->Statement("SELECT COUNT(*) FROM games", error);
        if (s == nullptr) {
            return false;
        }
        const int step = sqlite3_step(s);
        // COUNT gives one row even for an empty table, so a step without a row means an error.
        count = step == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
        sqlite3_reset(s);
        return step == SQLITE_ROW || c->Fail(error);
    }

    bool PruneRateBuckets(int64_t idleSinceMs, uint32_t batch, int64_t& removed, std::string& error) override
    {
        // The inner SELECT carries the limit, as DELETE takes a LIMIT only in specially built
        // SQLite libraries. The bound is inclusive. By the default limits an empty bucket of 10
        // tokens is full after 20 s at 30 a minute, so a time at least that far back loses
        // nothing.
        return Prune("DELETE FROM rate_buckets WHERE rowid IN"
                     " (SELECT rowid FROM rate_buckets WHERE updated_ms <= ?1 LIMIT ?2)",
                     idleSinceMs, batch, removed, error);
    }

    bool PruneTokens(int64_t expiredBeforeMs, uint32_t batch, int64_t& removed, std::string& error) override
    {
        // The bound is exclusive: a token expiring exactly at `expiredBeforeMs` stays. The
        // condition used = 0 repeats that of the partial index tokens_unused_by_expiry, which lets
        // SQLite use it.
        return Prune("DELETE FROM tokens WHERE rowid IN"
                     " (SELECT rowid FROM tokens WHERE used = 0 AND expires_ms < ?1 LIMIT ?2)",
                     expiredBeforeMs, batch, removed, error);
    }

private:
    // One batch of a prune: `sql` deletes at most ?2 rows older than ?1.
    bool Prune(const char* sql, int64_t before, uint32_t batch, int64_t& removed, std::string& error)
    {
        Lease c(*this, error);
        if (!c || !c->Exec("BEGIN IMMEDIATE", error)) {
            return false;
        }
        sqlite3_stmt* s = c->Statement(sql, error);
        std::string ignored;
        if (s == nullptr) {
            c->Exec("ROLLBACK", ignored);
            return false;
        }
        Bind(s, before, int64_t{batch});
        const int step = sqlite3_step(s);
        sqlite3_reset(s);
        if (step != SQLITE_DONE) {
            c->Fail(error);
            c->Exec("ROLLBACK", ignored);
            return false;
        }
        // Counts the rows of this connection's last DELETE. No other thread can change the number,
        // the connection being on loan to this call alone.
        removed = sqlite3_changes(c->db_);
        if (!c->Exec("COMMIT", error)) {
            c->Exec("ROLLBACK", ignored);
            return false;
        }
        return true;
    }

    // A connection borrowed for one call and given back after it.
    class Lease {
    public:
        // Takes the connection given back last, or opens one when none is idle, so the pool grows
        // to the most calls ever running at once. When opening fails the lease is empty and
        // `error` is set: test it before using -> or *.
        Lease(SqliteStorage& owner, std::string& error) : owner_(owner)
        {
            {
                std::lock_guard lock(owner_.mutex_);
                if (!owner_.idle_.empty()) {
                    connection_ = std::move(owner_.idle_.back());
                    owner_.idle_.pop_back();
                    return;
                }
            }
            // Reached with the mutex released, so a slow open does not hold up calls that could
            // use an idle connection.
            auto fresh = std::make_unique<Connection>();
            if (fresh->Open(owner_.path_, error)) {
                connection_ = std::move(fresh);
            }
        }
        // Goes back to the pool even when the call failed, so any transaction must have been ended
        // before the lease leaves its scope.
        ~Lease()
        {
            if (connection_) {
                std::lock_guard lock(owner_.mutex_);
                owner_.idle_.push_back(std::move(connection_));
            }
        }
        explicit operator bool() const { return connection_ != nullptr; }
        Connection* operator->() { return connection_.get(); }
        Connection& operator*() { return *connection_; }

    private:
        SqliteStorage& owner_;
        std::unique_ptr<Connection> connection_;
    };

    // One more than the number of games ahead: a higher score, or the same score with a lower id.
    // With scores 900 (id 1), 700 (id 2) and 700 (id 5), game 5 has two ahead and ranks third.
    // This must agree with the ORDER BY in Board.
    bool RankOf(Connection& c, const GameRow& g, int64_t& rank, std::string& error)
    {
        sqlite3_stmt* s = c.Statement(
            "SELECT COUNT(*) FROM games WHERE board = ?1 AND day = ?2 AND (score > ?3 OR (score = ?3 AND id < ?4))",
            error);
        if (s == nullptr) {
            return false;
        }
        Bind(s, g.board, g.day, int64_t{g.score}, g.id);
        const int step = sqlite3_step(s);
        rank = step == SQLITE_ROW ? sqlite3_column_int64(s, 0) + 1 : 0;
        sqlite3_reset(s);
        return step == SQLITE_ROW || c.Fail(error);
    }

    // Must run inside the caller's write transaction. That lock keeps other writers out between
    // the look for a copy and the insert, and the caller's rollback undoes whatever was done
    // before a refusal.
    Outcome AddGameIn(Connection& c, const GameRow& g, const std::string& script, const std::string& tokenHash,
                      int64_t& id, int64_t& rank, std::string& error)
    {
        // Looked for before the token is touched, so a game sent again is answered as a copy even
        // though its token is spent by then.
        sqlite3_stmt* s = c.Statement("SELECT 1 FROM games WHERE script_digest = ?1", error);
        if (s == nullptr) {
            return Outcome::Failed;
        }
        Bind(s, g.scriptDigest);
        int step = sqlite3_step(s);
        sqlite3_reset(s);
        if (step == SQLITE_ROW) {
            return Outcome::Copy;
        }
        if (step != SQLITE_DONE) {
            c.Fail(error);
            return Outcome::Failed;
        }
        // An empty hash means a game that needs no token.
        if (!tokenHash.empty()) {
            s = c.Statement("UPDATE tokens SET used = 1 WHERE token_hash = ?1 AND used = 0", error);
            if (s == nullptr) {
                return Outcome::Failed;
            }
            Bind(s, tokenHash);
            step = sqlite3_step(s);
            sqlite3_reset(s);
            if (step != SQLITE_DONE) {
                c.Fail(error);
                return Outcome::Failed;
            }
            // No row changed means that the hash is unknown or the token already used; the two are
            // not told apart.
            if (sqlite3_changes(c.db_) != 1) {
                return Outcome::TokenGone;
            }
        }
        s = c.Statement("INSERT INTO games (board, day, name, game_version, format_version, seed, score, level,"
                        " frames, submitted_ms, script_digest, script)"
                        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
                        error);
        if (s == nullptr) {
            return Outcome::Failed;
        }
        Bind(s, g.board, g.day, g.name, g.gameVersion, int64_t{g.formatVersion}, int64_t{g.seed}, int64_t{g.score},
             int64_t{g.level}, int64_t{g.frames}, g.submittedMs, g.scriptDigest, Blob{script});
        step = sqlite3_step(s);
        sqlite3_reset(s);
        if (step != SQLITE_DONE) {
            c.Fail(error);
            return Outcome::Failed;
        }
        GameRow kept = g;
        // `id` is the table's INTEGER PRIMARY KEY and so is the rowid itself. RankOf needs it to
        // place the game among equal scores, while the caller's `g` need not carry it.
        kept.id = id = sqlite3_last_insert_rowid(c.db_);
        return RankOf(c, kept, rank, error) ? Outcome::Done : Outcome::Failed;
    }

    // Refills the bucket for the time passed, then takes one token if a whole one is there. Must
    // run inside the caller's write transaction, or two requests could both spend the same token.
    bool TakeRateTokenIn(Connection& c, const std::string& address, int64_t nowMs, const RateLimit& limit,
                         bool& allowed, std::string& error)
    {
        // Levels are in thousandths of a token so that part of one can be kept in an integer: a
        // burst of 10 is 10000.
        const int64_t full = int64_t{limit.burst} * 1000;
        // An address without a row starts full, which is why pruning a refilled bucket changes
        // nothing.
        int64_t level = full;
        sqlite3_stmt* s = c.Statement("SELECT level_milli, updated_ms FROM rate_buckets WHERE address = ?1", error);
        if (s == nullptr) {
            return false;
        }
        Bind(s, address);
        int step = sqlite3_step(s);
        if (step == SQLITE_ROW) {
            const int64_t was = sqlite3_column_int64(s, 0);
            // A clock that has gone back counts as no time passed rather than draining the bucket.
            // At 30 a minute, 1000 ms add 1000 * 30 / 60 = 500, half a token: a stored level of
            // 400 becomes 900 and is refused, one of 600 becomes 1100 and leaves 100.
            const int64_t elapsed = std::max<int64_t>(0, nowMs - sqlite3_column_int64(s, 1));
            // perMinute tokens a minute: perMinute/60000 a millisecond, in thousandths.
            level = std::min(full, was + elapsed * int64_t{limit.perMinute} / 60);
        }
        sqlite3_reset(s);
        if (step != SQLITE_ROW && step != SQLITE_DONE) {
            return c.Fail(error);
        }
        allowed = level >= 1000;
        if (allowed) {
            level -= 1000;
        }
        // Written on a refusal too: the time moves on to `nowMs`, so the refill it paid for has to
        // be stored with it.
        s = c.Statement("INSERT INTO rate_buckets (address, level_milli, updated_ms) VALUES (?1, ?2, ?3)"
                        " ON CONFLICT (address) DO UPDATE SET level_milli = ?2, updated_ms = ?3",
                        error);
        if (s == nullptr) {
            return false;
        }
        Bind(s, address, level, nowMs);
        step = sqlite3_step(s);
        sqlite3_reset(s);
        return step == SQLITE_DONE || c.Fail(error);
    }

    // Opened anew for each connection, so it has to name a real file: with SQLite's in-memory name
    // each connection would get an empty database of its own.
    std::string path_;
    // Guards idle_ alone, and is held only while a connection is taken out or put back, not while
    // SQL runs.
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

} // namespace

// The storage is handed out only once migrated, since the other calls prepare statements against
// tables that must exist by then. The connection used for migrating stays in the pool for the
// first call.
std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, std::string& error)
{
    auto storage = std::make_unique<SqliteStorage>(path);
    if (!storage->Migrate(error)) {
        return nullptr;
    }
    return storage;
}
