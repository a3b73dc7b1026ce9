/*
 * Keeps played games in an SQLite file, one row a game: plain columns serve the lists and the
 * ranking, and the packed replay record beside them holds the game itself. Open makes the folder
 * and the file and brings the schema forward; OpenToRead leaves the schema alone and puts an empty
 * database in memory where there is no file. Both go through OpenWith, which replaces the
 * connection in db_ and the path_ that messages name. The other methods prepare statements on db_,
 * so an open must have succeeded before them.
 */
#include "hosts/common/record/game_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <sqlite3.h>

#include "hosts/common/command_line/excerpt.h"
#include "hosts/common/record/record_packing.h"

namespace {

// Brings the records of schema 1 (all in the text form) into the packing
// of now, each only once it is known to give back its text byte for byte; a
// record that cannot be read is left as it was, for --scores --check to name.
bool RepackRecords(sqlite3* db);

// Each step takes the schema from its version to the next: its SQL, then
// what it does to the rows. A published step never changes, a new one is
// added at the end.
struct Migration {
    // Runs in the same transaction as the change of version; empty for a step that only rewrites
    // rows.
    const char* sql;
    // Null when the step has no rows to rewrite; a false result rolls the whole step back.
    bool (*rows)(sqlite3*);
};
// Indexed by the version a file is at: entry 0 takes a blank file to 1, entry 1 takes 1 to 2.
constexpr Migration kMigrations[] = {
    // 0 -> 1
    {"CREATE TABLE games ("
     "  id INTEGER PRIMARY KEY,"
     "  played TEXT NOT NULL,"          // UTC, as the record's date
     "  player TEXT NOT NULL,"
     "  score INTEGER NOT NULL,"
     "  level INTEGER NOT NULL,"
     "  frames INTEGER NOT NULL,"
     "  exit_code INTEGER NOT NULL,"
     "  finished INTEGER NOT NULL,"     // 1: the game's own end, ranked
     "  last_state TEXT NOT NULL,"      // state digest of the last frame, hex
     "  script_digest TEXT NOT NULL,"   // SHA-256 of the normalised script
     "  game_version TEXT NOT NULL,"
     "  format_version INTEGER NOT NULL,"
     "  record BLOB NOT NULL);"         // the replay record, packed (record_packing.h)
     "CREATE INDEX games_by_score ON games (finished, score DESC, id);",
     nullptr},
    // 1 -> 2: the records in the column form
    {"", RepackRecords},
};
// Migrate counts up to kStoreSchemaVersion and indexes the array with it, so the two must grow
// together.
static_assert(std::size(kMigrations) == kStoreSchemaVersion);

// GameFromRow reads these by position, from 0 for id to 10 for game_version, so the two change
// together. The record blob is left out, so a list does not load it.
constexpr const char* kColumns =
    "id, played, player, score, level, frames, exit_code, finished, last_state, script_digest, game_version";

// A prepared statement, finalised when it goes.
class Statement {
public:
    // A failed prepare leaves s_ null, which sqlite3_finalize accepts; callers look at ok() before
    // they bind.
    Statement(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) == SQLITE_OK; }
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return ok_; }
    sqlite3_stmt* get() { return s_; }
    // Parameters count from 1, columns from 0. SQLITE_TRANSIENT makes SQLite copy the bytes, so a
    // temporary such as the result of Hex may be gone before Step.
    void Text(int i, const std::string& v) { sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
    void Int(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
    void Blob(int i, const std::string& v) { sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
    int Step() { return sqlite3_step(s_); }
    std::string ColumnText(int i)
    {
        // The text is fetched before its length, because fetching may convert the value and change
        // its size. A NULL column gives an empty string.
        const unsigned char* t = sqlite3_column_text(s_, i);
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s_, i))) : "";
    }
    int64_t ColumnInt(int i) { return sqlite3_column_int64(s_, i); }
    std::string ColumnBlob(int i)
    {
        // SQLite returns null for a blob of no bytes as well as for NULL, and both come back
        // empty. The length comes from SQLite since a blob may hold zero bytes.
        const void* b = sqlite3_column_blob(s_, i);
        return b ? std::string(static_cast<const char*>(b), static_cast<size_t>(sqlite3_column_bytes(s_, i))) : "";
    }

private:
    sqlite3_stmt* s_ = nullptr;
    bool ok_ = false;
};

bool Exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool RepackRecords(sqlite3* db)
{
    // The ids are gathered first, so no row is updated while a SELECT is still walking the table.
    std::vector<int64_t> ids;
    Statement list(db, "SELECT id FROM games ORDER BY id");
    int status = SQLITE_ROW;
    while (list.ok() && (status = list.Step()) == SQLITE_ROW) {
        ids.push_back(list.ColumnInt(0));
    }
    // An end other than SQLITE_DONE is a read error, not the end of the list.
    if (!list.ok() || status != SQLITE_DONE) {
        return false;
    }
    Statement select(db, "SELECT record FROM games WHERE id = ?");
    Statement update(db, "UPDATE games SET record = ? WHERE id = ?");
    if (!select.ok() || !update.ok()) {
        return false;
    }
    for (const int64_t id : ids) {
        select.Int(1, id);
        if (select.Step() != SQLITE_ROW) {
            return false;
        }
        const std::string old = select.ColumnBlob(0);
        // The statement must be reset before the next id can be bound to it; `old` is a copy and
        // outlives the reset.
        sqlite3_reset(select.get());
        std::string text, back, error;
        if (!UnpackRecord(old, text, error)) {
            continue; // damaged: kept as it is
        }
        const std::string packed = PackRecord(text);
        if (packed == old || !UnpackRecord(packed, back, error) || back != text) {
            continue;
        }
        update.Blob(1, packed);
        update.Int(2, id);
        if (update.Step() != SQLITE_DONE) {
            return false;
        }
        sqlite3_reset(update.get());
    }
    return true;
}

KeptGame GameFromRow(Statement& s)
{
    KeptGame g;
    g.id = s.ColumnInt(0);
    g.date = s.ColumnText(1);
    g.player = s.ColumnText(2);
    g.score = static_cast<uint32_t>(s.ColumnInt(3));
    g.level = static_cast<uint32_t>(s.ColumnInt(4));
    g.frames = static_cast<uint32_t>(s.ColumnInt(5));
    g.exitCode = static_cast<int>(s.ColumnInt(6));
    g.finished = s.ColumnInt(7) != 0;
    g.lastState = std::strtoull(s.ColumnText(8).c_str(), nullptr, 16);
    g.scriptDigest = s.ColumnText(9);
    g.gameVersion = s.ColumnText(10);
    return g;
}

// Always 16 lower-case digits, filled from the right: 0x1f gives 000000000000001f. GameFromRow
// reads them back in base 16.
std::string Hex(uint64_t value)
{
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) {
        text[static_cast<size_t>(i)] = "0123456789abcdef"[value & 15];
    }
    return text;
}

} // namespace

GameStore::~GameStore()
{
    sqlite3_close_v2(db_);
}

// Call it straight after the call that failed, since the next call on db_ may replace the error
// code read here. `doing` appears only in the sentence for codes without one of their own.
std::string GameStore::Failure(const std::string& doing) const
{
    const std::string file = Excerpt(path_, kPathExcerptLength);
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517, gives 5,
    // which is SQLITE_BUSY.
    int code = db_ ? sqlite3_extended_errcode(db_) & 0xff : SQLITE_CANTOPEN;
    if (code == SQLITE_IOERR && (sqlite3_system_errno(db_) == ENOSPC || sqlite3_system_errno(db_) == EFBIG)) {
        code = SQLITE_FULL; // a write cut short by the disk or a file-size limit
    }
    switch (code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "the kept games in " + file + " are in use by another running copy";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return "the kept games in " + file + " cannot be written (read-only)";
    case SQLITE_FULL:
        return "the disk of the kept games in " + file + " is full";
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return file + " is not a database of kept games or is damaged; it is left as it is";
    case SQLITE_CANTOPEN:
        return "cannot open the kept games in " + file;
    default:
        return "cannot " + doing + " in " + file + ": " + (db_ ? sqlite3_errmsg(db_) : "no database");
    }
}

// Closes the connection held so far, whether or not the new one opens; after a failure db_ is
// null. A successful handle waits up to kStoreBusyMs for another connection's lock before it
// reports busy.
bool GameStore::OpenWith(const std::string& path, int flags, std::string& error)
{
    sqlite3_close_v2(db_);
    db_ = nullptr;
    path_ = path;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and the reason is read from
        // it before it is closed.
        error = Failure("open the games");
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return false;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kStoreBusyMs);
    return true;
}

bool GameStore::Open(const std::string& path, std::string& error)
{
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has no parent folder, so there is nothing to make.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            path_ = path;
            error = "cannot make the folder of the kept games " + Excerpt(folder.string(), kPathExcerptLength) +
                    ": " + ec.message();
            return false;
        }
    }
    if (!OpenWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error)) {
        return false;
    }
    return Migrate(error);
}

// An empty database in memory: no games, and no file made.
bool GameStore::OpenEmpty(const std::string& path, std::string& error)
{
    if (!OpenWith(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, error)) {
        return false;
    }
    // The row functions are not run: a new database has no rows for them to rewrite.
    for (const Migration& step : kMigrations) {
        Exec(db_, step.sql);
    }
    // OpenWith noted ":memory:" as the path; messages name the file that was asked for.
    path_ = path;
    return true;
}

// Nothing is migrated here, so a file of an older schema is queried as it stands. Record can still
// read its text form, since UnpackRecord takes that form too, as RepackRecords relies on.
bool GameStore::OpenToRead(const std::string& path, std::string& error)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        return OpenEmpty(path, error);
    }
    if (!OpenWith(path, SQLITE_OPEN_READONLY, error)) {
        return false;
    }
    int64_t v = 0;
    // Opening alone does not read the file. This is the first read, so damage, or a write-ahead
    // index that cannot be made, shows here.
    if (!UserVersion(v, error)) {
        const int code = sqlite3_extended_errcode(db_) & 0xff;
        if (code != SQLITE_READONLY && code != SQLITE_CANTOPEN) {
            return false;
        }
        // A file in a folder this user may not write: its write-ahead
        // index cannot be made, and nobody can be writing it, so it is read
        // as a file that does not change.
        std::string uri = "file:";
        // These three characters have a meaning of their own in a URI, so they are written in hex:
        // a?b becomes a%3Fb.
        for (char c : path) {
            if (c == '?' || c == '#' || c == '%') {
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
                uri += escaped;
            } else {
                uri += c;
            }
        }
        if (!OpenWith(uri + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, error) || !UserVersion(v, error)) {
            path_ = path;
            return false;
        }
        // OpenWith noted the URI as the path; messages from here on name the plain path again.
        path_ = path;
    }
    if (!CheckVersion(v, error)) {
        return false;
    }
    // Version 0 that passed the check is a database without tables, where a query on games would
    // fail, so an empty store in memory takes its place.
    return v == 0 ? OpenEmpty(path, error) : true;
}

bool GameStore::UserVersion(int64_t& version, std::string& error)
{
    Statement select(db_, "PRAGMA user_version");
    if (!select.ok() || select.Step() != SQLITE_ROW) {
        error = Failure("read the games");
        return false;
    }
    version = select.ColumnInt(0);
    return true;
}

// Refuses a version above kStoreSchemaVersion, and version 0 on a database that already has
// tables. It only reads, so a refused file is unchanged.
bool GameStore::CheckVersion(int64_t version, std::string& error)
{
    if (version > kStoreSchemaVersion) {
        error = Excerpt(path_, kPathExcerptLength) + " was made by a newer version of the game (schema " +
                std::to_string(version) + ", this one knows " + std::to_string(kStoreSchemaVersion) +
                "); it is left as it is";
        return false;
    }
    if (version == 0) {
        // A file with tables but no version is not ours.
        Statement tables(db_, "SELECT count(*) FROM sqlite_schema");
        if (!tables.ok() || tables.Step() != SQLITE_ROW) {
            error = Failure("read the games");
            return false;
        }
        if (tables.ColumnInt(0) != 0) {
            error = Excerpt(path_, kPathExcerptLength) + " is a database of something else; it is left as it is";
            return false;
        }
    }
    return true;
}

bool GameStore::Migrate(std::string& error)
{
    // The version is read before anything is written: a newer or foreign
    // file is left byte for byte as it was.
    int64_t from = 0;
    if (!UserVersion(from, error) || !CheckVersion(from, error)) {
        return false;
    }
    // These come before the first BEGIN because SQLite cannot switch to WAL inside a transaction.
    // In WAL mode FULL syncs the log at each commit, so a commit that has returned outlasts a
    // power cut.
    if (!Exec(db_, "PRAGMA journal_mode = WAL") || !Exec(db_, "PRAGMA synchronous = FULL")) {
        error = Failure("set up the games");
        return false;
    }
    for (int64_t v = from; v < kStoreSchemaVersion; ++v) {
        const Migration& step = kMigrations[v];
        const std::string version = "PRAGMA user_version = " + std::to_string(v + 1);
        // The tables, the rows and the version number change in one transaction: a step cut short
        // leaves the file at its former version, and the next Open runs it again. A file at
        // version 1 runs only entry 1 and ends at 2. IMMEDIATE takes the write lock at the start
        // instead of at the first write.
        if (!Exec(db_, "BEGIN IMMEDIATE") || !Exec(db_, step.sql) || (step.rows && !step.rows(db_)) ||
            !Exec(db_, version.c_str()) || !Exec(db_, "COMMIT")) {
            // The message is made before ROLLBACK, which would replace the error code it is made
            // from.
            error = Failure("bring the games forward");
            Exec(db_, "ROLLBACK");
            return false;
        }
    }
    return true;
}

// The columns repeat values of the record so that lists need not unpack it. `id` is set only once
// the row is stored.
bool GameStore::Keep(const ReplayRecord& record, int64_t& id, std::string& error)
{
    const std::string packed = PackRecord(FormatReplayRecord(record));
    Statement insert(db_, "INSERT INTO games (played, player, score, level, frames, exit_code, finished, "
                          "last_state, script_digest, game_version, format_version, record) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!insert.ok()) {
        error = Failure("keep the game");
        return false;
    }
    // The numbers follow the column list of the INSERT, so a new column changes both.
    insert.Text(1, record.date);
    insert.Text(2, record.player);
    insert.Int(3, record.result.score);
    insert.Int(4, record.result.level);
    insert.Int(5, record.result.frames);
    insert.Int(6, record.result.exitCode);
    insert.Int(7, record.Finished() ? 1 : 0);
    insert.Text(8, Hex(record.result.lastState));
    insert.Text(9, NormalisedScriptDigest(record.script));
    insert.Text(10, record.gameVersion);
    insert.Int(11, record.formatVersion);
    insert.Blob(12, packed);
    // One statement is one transaction: acknowledged once it returns done.
    if (insert.Step() != SQLITE_DONE) {
        error = Failure("keep the game");
        return false;
    }
    // The id column is an INTEGER PRIMARY KEY, which SQLite makes the rowid itself.
    id = sqlite3_last_insert_rowid(db_);
    return true;
}

// The name is held twice, in the player column and inside the packed record, and one UPDATE
// changes both so that they cannot part. Reading the record first makes an unknown id or an
// unreadable record fail before anything is written.
bool GameStore::Rename(int64_t id, const std::string& player, std::string& error)
{
    ReplayRecord record;
    if (!Record(id, record, error)) {
        return false;
    }
    record.player = player;
    if (std::string why = CheckPlayerName(player); !why.empty()) {
        error = why;
        return false;
    }
    Statement update(db_, "UPDATE games SET player = ?, record = ? WHERE id = ?");
    if (!update.ok()) {
        error = Failure("rename the game");
        return false;
    }
    update.Text(1, player);
    update.Blob(2, PackRecord(FormatReplayRecord(record)));
    update.Int(3, id);
    if (update.Step() != SQLITE_DONE) {
        error = Failure("rename the game");
        return false;
    }
    return true;
}

// `sql` must select kColumns in their order and take one parameter, the limit. After a failure
// `games` may hold the rows read so far.
bool GameStore::List(const char* sql, size_t limit, std::vector<KeptGame>& games, std::string& error)
{
    games.clear();
    Statement select(db_, sql);
    if (!select.ok()) {
        error = Failure("read the games");
        return false;
    }
    select.Int(1, static_cast<int64_t>(limit));
    int status = SQLITE_ROW;
    while ((status = select.Step()) == SQLITE_ROW) {
        games.push_back(GameFromRow(select));
    }
    if (status != SQLITE_DONE) {
        error = Failure("read the games");
        return false;
    }
    return true;
}

// Of equal scores the lower id comes first, the same order that Rank counts in.
bool GameStore::Best(size_t limit, std::vector<KeptGame>& games, std::string& error)
{
    static const std::string sql =
        std::string("SELECT ") + kColumns + " FROM games WHERE finished = 1 ORDER BY score DESC, id LIMIT ?";
    return List(sql.c_str(), limit, games, error);
}

bool GameStore::All(std::vector<KeptGame>& games, std::string& error)
{
    static const std::string sql = std::string("SELECT ") + kColumns + " FROM games ORDER BY id LIMIT ?";
    // Halving SIZE_MAX keeps the limit positive when List casts it to int64_t.
    return List(sql.c_str(), SIZE_MAX >> 1, games, error);
}

// The rank is one more than the number of finished games ahead. With scores 500, 700 and 500 under
// ids 1, 2 and 3, id 3 has two ahead and ranks 3, while id 1 ranks 2. An unknown id or an
// unfinished game gives no row, which is no error: the result is true with rank 0.
bool GameStore::Rank(int64_t id, size_t& rank, std::string& error)
{
    rank = 0;
    Statement select(db_, "SELECT (SELECT count(*) FROM games b WHERE b.finished = 1 AND "
                          "(b.score > g.score OR (b.score = g.score AND b.id < g.id))) + 1 "
                          "FROM games g WHERE g.id = ? AND g.finished = 1");
    if (!select.ok()) {
        error = Failure("read the games");
        return false;
    }
    select.Int(1, id);
    const int status = select.Step();
    if (status == SQLITE_ROW) {
        rank = static_cast<size_t>(select.ColumnInt(0));
    } else if (status != SQLITE_DONE) {
        error = Failure("read the games");
        return false;
    }
    return true;
}

bool GameStore::Record(int64_t id, ReplayRecord& record, std::string& error)
{
    Statement select(db_, "SELECT record FROM games WHERE id = ?");
    if (!select.ok()) {
        error = Failure("read the games");
        return false;
    }
    select.Int(1, id);
    const int status = select.Step();
    if (status == SQLITE_DONE) {
        error = "no kept game has the id " + std::to_string(id) + " (see --scores)";
        return false;
    }
    if (status != SQLITE_ROW) {
        error = Failure("read the games");
        return false;
    }
    const std::string packed = select.ColumnBlob(0);
    std::string text;
    if (!UnpackRecord(packed, text, error) || !ParseReplayRecord(text, record, error)) {
        // The reason left by unpacking or parsing is kept, with the game and the file put before
        // it.
        error = "game " + std::to_string(id) + " in " + Excerpt(path_, kPathExcerptLength) + ": " + error;
        return false;
    }
    return true;
}

// The player of the highest id, finished game or not. A failed read gives an empty string, just as
// a store without games does.
std::string GameStore::LastPlayer()
{
    Statement select(db_, "SELECT player FROM games ORDER BY id DESC LIMIT 1");
    return select.ok() && select.Step() == SQLITE_ROW ? select.ColumnText(0) : "";
}

std::string DefaultStorePath()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is passed over, and HOME decides. With neither usable the result is
    // empty, which the caller must expect.
    if (data != nullptr && data[0] == '/') {
        return std::string(data) + "/brodenhaim/games.sqlite";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.local/share/brodenhaim/games.sqlite";
    }
    return "";
}
