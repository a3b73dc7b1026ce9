// The kept games on real SQLite files in a temporary folder: what is kept
// comes back in the table's order, and every way the file can be out of
// reach (another running copy holding it, read-only, a full disk, not a
// database, a newer version) is one line that leaves the file as it was,
// while a program killed in the middle of keeping loses nothing it had
// acknowledged.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "hosts/common/record/game_store.h"
#include "hosts/common/record/record_packing.h"
#include "test_support.h"

namespace {

// The tests fill a store file, put it through some trouble, and then judge it from outside the
// store that wrote it: through a second GameStore, through plain SQLite, or by comparing bytes.
// Where a test needs another process, InChild forks one that reports over a pipe in lines written
// by Say, and the parent asserts on that text. Game supplies the records; the score is also the
// script's seed, so games with different scores hold different scripts. KeepSome and CountGames
// close their store before returning, which leaves the file free for the next step.
ReplayRecord Game(uint32_t score, int exitCode = 0, const std::string& player = "Anna")
{
    ReplayRecord r;
    r.gameVersion = "1.0.0";
    r.date = "2026-12-25T22:58:04Z";
    r.player = player;
    r.result = {score, 3, 499, exitCode, 0x1234};
    r.script.seed = score;
    ScriptLine line;
    line.command.kind = InputCommand::Kind::Keys;
    line.command.keys = {KeyStroke{false, 32}};
    r.script.lines = {line};
    return r;
}

// Runs `body` in a child process; what it writes to the descriptor it is
// given, and how it ended. `live` (if given) reads as the child writes.
struct Child {
    std::string out;
    int status = 0;
};
// Forks, runs the body with the pipe's write end, and gathers its output until the pipe closes.
// After each read, `live` gets all the output so far, not just the new piece; returning false
// stops the reading, but the child is still waited for. A failed assertion in the child stays in
// the child's memory, so bodies must report in text. Have no SQLite connection open when calling
// this, since one must not be carried across a fork.
Child InChild(const std::function<void(int)>& body, const std::function<bool(const std::string&, pid_t)>& live = {})
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // Empties the stdio buffers first, so that the child does not inherit pending output and print
    // it a second time.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        body(fds[1]);
        // Leaves without running exit handlers or returning into the test runner, which would
        // otherwise carry on in two processes.
        _exit(0);
    }
    // The parent's copy of the write end has to go, or the loop below would never see the end of
    // the output, even after the child is dead.
    close(fds[1]);
    Child child;
    char piece[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], piece, sizeof piece)) > 0) {
        child.out.append(piece, static_cast<size_t>(n));
        if (live && !live(child.out, pid)) {
            break;
        }
    }
    // Closed before waiting: after an early stop, a child that is still writing then fails on the
    // broken pipe instead of blocking on a full one and hanging waitpid.
    close(fds[0]);
    waitpid(pid, &child.status, 0);
    return child;
}

// The newline marks a finished message: the parent splits or counts the output by it.
void Say(int fd, const std::string& text)
{
    const std::string line = text + "\n";
    ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
}

// Gives back the ids in the order of the scores. A failed Keep is reported but does not stop the
// loop, and leaves a 0 in that place.
std::vector<int64_t> KeepSome(const std::string& path, std::initializer_list<uint32_t> scores)
{
    GameStore store;
    std::string error;
    EXPECT_TRUE(store.Open(path, error)) << error;
    std::vector<int64_t> ids;
    for (uint32_t score : scores) {
        int64_t id = 0;
        EXPECT_TRUE(store.Keep(Game(score), id, error)) << error;
        ids.push_back(id);
    }
    return ids;
}

// Opens to read, so that counting cannot create the file. A missing store is expected to open and
// list as empty, giving 0.
size_t CountGames(const std::string& path)
{
    GameStore store;
    std::vector<KeptGame> games;
    std::string error;
    EXPECT_TRUE(store.OpenToRead(path, error)) << error;
    EXPECT_TRUE(store.All(games, error)) << error;
    return games.size();
}

TEST(GameStore, KeepsGamesAndListsTheBestFinishedOnes)
{
    const std::string dir = TempDir("store_table");
    // The test does not make deep/folder itself, so Open has to create the folders as well as the
    // file.
    const std::string path = dir + "/deep/folder/games.sqlite";
    {
        GameStore store;
        std::string error;
        ASSERT_TRUE(store.Open(path, error)) << error;
        int64_t id = 0;
        // Ids run from 1 to 5 in this order and the checks below name them: 2 is the unfinished
        // 900, while 3 and 4 tie at 300. The best three are therefore 3, 4 and 1, and the 50 drops
        // off.
        for (const auto& [score, exit] : {std::pair{100u, 0}, {900u, 255}, {300u, 0}, {300u, 0}, {50u, 0}}) {
            ASSERT_TRUE(store.Keep(Game(score, exit), id, error)) << error;
        }
        ASSERT_TRUE(store.Rename(3, "Bo", error)) << error;
        EXPECT_FALSE(store.Rename(3, "", error));
        // The rename of game 3 does not make Bo the last player, because the newest game, 5, is
        // still Anna's.
        EXPECT_EQ(store.LastPlayer(), "Anna");
    }
    GameStore store;
    std::string error;
    ASSERT_TRUE(store.OpenToRead(path, error)) << error;
    std::vector<KeptGame> best;
    ASSERT_TRUE(store.Best(3, best, error)) << error;
    ASSERT_EQ(best.size(), 3u);
    // The unfinished 900 is never in the table; the earlier of a tie first.
    EXPECT_EQ(best[0].id, 3);
    EXPECT_EQ(best[0].player, "Bo");
    EXPECT_EQ(best[1].id, 4);
    EXPECT_EQ(best[2].id, 1);
    size_t rank = 0;
    // Ranks count from 1, and game 4 comes second behind the earlier game of its tie. A game
    // outside the table is no error: the call succeeds with rank 0.
    ASSERT_TRUE(store.Rank(4, rank, error));
    EXPECT_EQ(rank, 2u);
    ASSERT_TRUE(store.Rank(2, rank, error));
    EXPECT_EQ(rank, 0u);
    ReplayRecord back;
    ASSERT_TRUE(store.Record(3, back, error)) << error;
    // The game was kept as Anna's, so this shows that a rename reaches the record handed out and
    // not just the listing.
    EXPECT_EQ(back.player, "Bo");
    EXPECT_EQ(back.result.score, 300u);
    EXPECT_EQ(NormalisedScriptDigest(back.script), NormalisedScriptDigest(Game(300).script));
    EXPECT_FALSE(store.Record(99, back, error));
    EXPECT_NE(error.find("no kept game has the id 99"), std::string::npos) << error;

    // Both settings are stored in the database file itself, so a separate plain connection can see
    // what the store chose.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "wal");
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), kStoreSchemaVersion);
    sqlite3_finalize(s);
    sqlite3_close(db);

    // Reading a store that is not there makes nothing.
    EXPECT_EQ(CountGames(dir + "/none.sqlite"), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/none.sqlite"));
    std::filesystem::remove_all(dir);
}

// Every row of the file: its id, its packed record, and the rest of it as text.
struct Row {
    std::string record;
    std::string rest;
};
// Goes round GameStore to show what is stored, not what the store makes of it. It names only
// columns present both before and after the upgrade, so the two results can be compared row by
// row.
std::map<int64_t, Row> Rows(const std::string& path)
{
    std::map<int64_t, Row> rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, record, played || '|' || player || '|' || score || '|' || level || '|' || "
                           "frames || '|' || exit_code || '|' || finished || '|' || last_state || '|' || "
                           "script_digest || '|' || game_version || '|' || format_version FROM games", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        Row& row = rows[sqlite3_column_int64(s, 0)];
        // Taken by length, since a packed record is binary and may hold zero bytes.
        row.record.assign(static_cast<const char*>(sqlite3_column_blob(s, 1)), static_cast<size_t>(sqlite3_column_bytes(s, 1)));
        row.rest = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

// A store of schema 1, made by the version before (its games' exports'
// SHA-256 beside it), read as it is and then brought forward: every game
// gives back the very text it exported, now packed in columns, and a record
// damaged in the file stays byte for byte as it was.
TEST(GameStore, AStoreOfSchemaOneComesForwardWithEveryGameByteForByte)
{
    const std::string dir = TempDir("store_schema1");
    const std::string fixture = BRODENHAIM_SOURCE_DIR "/tests/stores/schema1";
    std::map<int64_t, std::string> exported;
    {
        std::istringstream list(ReadFile(fixture + ".exports"));
        int64_t id = 0;
        std::string sha;
        size_t size = 0;
        // The size is read only to step over it to the next entry.
        while (list >> id >> sha >> size) {
            exported[id] = sha;
        }
    }
    // Without this, an unreadable list would leave the map empty and the comparisons below would
    // pass with nothing compared.
    ASSERT_EQ(exported.size(), 8u);
    const std::string path = dir + "/games.sqlite";
    // Opening for writing upgrades the file in place, so the test works on a copy and the fixture
    // stays at schema 1.
    std::filesystem::copy_file(fixture + ".sqlite", path);
    // An ASSERT in here leaves only the lambda; the test itself goes on.
    const auto exportsMatch = [&](GameStore& store) {
        for (const auto& [id, sha] : exported) {
            ReplayRecord record;
            std::string error;
            ASSERT_TRUE(store.Record(id, record, error)) << error;
            EXPECT_EQ(Sha256OfText(FormatReplayRecord(record)), sha) << "game " << id;
        }
    };
    {
        GameStore store;
        std::string error;
        ASSERT_TRUE(store.OpenToRead(path, error)) << error;
        exportsMatch(store);
    }
    // Taken after the reading store has closed. The later check that these records are not
    // column-packed thus also shows that opening to read did not upgrade the file.
    const std::map<int64_t, Row> before = Rows(path);
    ASSERT_EQ(before.size(), exported.size());

    // Game 3's record damaged in the file: a byte in its middle changed.
    std::string damaged = before.at(3).record;
    // Flipping a single bit keeps the record's length, so only its content gives the damage away.
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x10);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "UPDATE games SET record = ? WHERE id = 3", -1, &s, nullptr);
        sqlite3_bind_blob(s, 1, damaged.data(), static_cast<int>(damaged.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    // From here exportsMatch covers the intact games only; game 3 is checked by itself.
    exported.erase(3);

    GameStore store;
    std::string error;
    // This open does the upgrade, and it must succeed although one record cannot be unpacked.
    ASSERT_TRUE(store.Open(path, error)) << error;
    exportsMatch(store);
    ReplayRecord record;
    EXPECT_FALSE(store.Record(3, record, error));
    EXPECT_NE(error.find("game 3 in "), std::string::npos) << error;

    const std::map<int64_t, Row> after = Rows(path);
    size_t packedBefore = 0, packedAfter = 0;
    for (const auto& [id, row] : after) {
        SCOPED_TRACE(id);
        // The upgrade may change only how the record is packed; every other column selected by
        // Rows has to stay the same, for the damaged game too.
        EXPECT_EQ(row.rest, before.at(id).rest);
        if (id == 3) {
            EXPECT_EQ(row.record, damaged);
            continue;
        }
        EXPECT_FALSE(IsColumnPacked(before.at(id).record));
        EXPECT_TRUE(IsColumnPacked(row.record));
        packedBefore += before.at(id).record.size();
        packedAfter += row.record.size();
    }
    EXPECT_LT(packedAfter, packedBefore);
    std::filesystem::remove_all(dir);
}

// Files that cannot be kept in: one line, and the file is as it was.
TEST(GameStore, AFileThatIsNotOursIsLeftAsItIs)
{
    const std::string dir = TempDir("store_foreign");
    const auto makeDb = [&](const std::string& path, const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    WriteFile(dir + "/text.sqlite", "these are my notes, not a database\n" + std::string(5000, 'x'));
    // The 7 has to stay above kStoreSchemaVersion, and the expected message below repeats it. Once
    // the store's own schema reaches 7, both need a higher number.
    makeDb(dir + "/newer.sqlite", "CREATE TABLE games (id INTEGER PRIMARY KEY, future TEXT); PRAGMA user_version = 7;");
    // Sets no user_version, so it reads as 0, just as in a new empty database; the foreign table
    // is what tells them apart.
    makeDb(dir + "/other.sqlite", "CREATE TABLE recipes (name TEXT); INSERT INTO recipes VALUES ('bread');");
    KeepSome(dir + "/damaged.sqlite", {10, 20, 30});
    {
        std::string bytes = ReadFile(dir + "/damaged.sqlite");
        // Starts behind SQLite's 100-byte file header, so the file still presents itself as a
        // database and the damage shows only when its pages are read.
        for (size_t i = 100; i < bytes.size(); i += 7) {
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
        }
        WriteFile(dir + "/damaged.sqlite", bytes);
        // A leftover log could supply intact pages in place of the damaged ones. Removing a file
        // that is not there is no error.
        std::filesystem::remove(dir + "/damaged.sqlite-wal");
        std::filesystem::remove(dir + "/damaged.sqlite-shm");
    }
    const std::string newer =
        "was made by a newer version of the game (schema 7, this one knows " + std::to_string(kStoreSchemaVersion) + ")";
    const struct {
        const char* file;
        std::string reason;
    } cases[] = {
        {"text.sqlite", "is not a database of kept games or is damaged; it is left as it is"},
        {"newer.sqlite", newer},
        {"other.sqlite", "is a database of something else; it is left as it is"},
        {"damaged.sqlite", "is not a database of kept games or is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir + "/" + c.file;
        const std::string before = ReadFile(path);
        for (bool write : {true, false}) {
            GameStore store;
            std::string error;
            std::vector<KeptGame> games;
            int64_t id = 0;
            // The refusal may come from the open or from the call after it; the chain stops at the
            // first failure, so the message is from that step.
            const bool ok = write ? store.Open(path, error) && store.Keep(Game(5), id, error)
                                  : store.OpenToRead(path, error) && store.All(games, error);
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
        EXPECT_EQ(ReadFile(path), before);
    }
    std::filesystem::remove_all(dir);
}

TEST(GameStore, ASecondCopyHoldingTheFileRefusesTheGameAndLosesNothing)
{
    const std::string dir = TempDir("store_locked");
    const std::string path = dir + "/games.sqlite";
    KeepSome(path, {10, 20});
    // Runs against InChild's own pipe: the child says it holds the lock, and this one tells it
    // when to let go. That fixes the order without any sleeping.
    int release[2];
    ASSERT_EQ(pipe(release), 0);
    std::string error;
    // Starts as true so that the test fails if the attempt below is never made.
    bool kept = true;
    InChild(
        [&](int fd) {
            sqlite3* db = nullptr;
            sqlite3_open(path.c_str(), &db);
            // The open transaction holds the write lock until COMMIT. The NULL id makes SQLite
            // assign a new one, so game 1 is copied as a third row.
            sqlite3_exec(db, "BEGIN EXCLUSIVE; INSERT INTO games SELECT NULL, played, player, score, level, frames, "
                             "exit_code, finished, last_state, script_digest, game_version, format_version, record "
                             "FROM games WHERE id = 1;",
                         nullptr, nullptr, nullptr);
            Say(fd, "holding");
            char c;
            (void)!read(release[0], &c, 1); // until the other copy has tried
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        },
        [&](const std::string& out, pid_t) {
            if (out == "holding\n") {
                GameStore store;
                int64_t id = 0;
                // Runs in the parent while the child is blocked on its read, so the lock is held
                // for the whole attempt.
                kept = store.Open(path, error) && store.Keep(Game(30), id, error);
                (void)!write(release[1], "x", 1);
            }
            return true;
        });
    close(release[0]);
    close(release[1]);
    EXPECT_FALSE(kept);
    EXPECT_NE(error.find("are in use by another running copy"), std::string::npos) << error;
    EXPECT_EQ(CountGames(path), 3u); // both of ours and the other copy's
    std::filesystem::remove_all(dir);
}

TEST(GameStore, AReadOnlyFileIsReadButNotWritten)
{
    // A user who is not root and can still write to / is not bound by file permissions, so the
    // test would prove nothing. Root goes on, because the child can change to an ordinary user.
    if (geteuid() != 0 && access("/", W_OK) == 0) {
        GTEST_SKIP() << "needs a user that permissions hold for";
    }
    const std::string dir = TempDir("store_readonly");
    const std::string path = dir + "/games.sqlite";
    KeepSome(path, {10, 20});
    // Closed cleanly: the write-ahead log is folded in and gone.
    chmod(path.c_str(), 0444);
    // With the folder closed to writing too, SQLite cannot create its side files there, and
    // reading has to work without them.
    chmod(dir.c_str(), 0555);
    const std::string before = ReadFile(path);
    const Child child = InChild([&](int fd) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group. Only the child drops its rights, so a parent running as root keeps its own.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            Say(fd, "cannot drop privileges");
            return;
        }
        GameStore store;
        std::string error;
        int64_t id = 0;
        if (store.Open(path, error) && store.Keep(Game(30), id, error)) {
            Say(fd, "kept");
        }
        Say(fd, error);
        GameStore reader;
        std::vector<KeptGame> games;
        if (reader.OpenToRead(path, error) && reader.Best(10, games, error)) {
            Say(fd, "read " + std::to_string(games.size()));
        } else {
            Say(fd, error);
        }
    });
    EXPECT_NE(child.out.find("cannot be written (read-only)"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("read 2"), std::string::npos) << child.out;
    EXPECT_EQ(ReadFile(path), before);
    // Deleting a file needs write permission on its folder, so this comes before the clean-up.
    chmod(dir.c_str(), 0755);
    std::filesystem::remove_all(dir);
}

// A small file system of its own (a tmpfs in a private mount space), else a
// file-size limit: the game that does not fit is refused, the others stay.
TEST(GameStore, AFullDiskRefusesTheGameAndKeepsTheOthers)
{
    const std::string dir = TempDir("store_full");
    const Child child = InChild([&](int fd) {
        std::string path = dir + "/games.sqlite";
        // The order matters: the child gets its own mount namespace, then cuts propagation from
        // it, and only then mounts, so the tmpfs never appears outside. It vanishes when the child
        // ends. Without the needed rights the chain fails and the size limit is used.
        if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=96k") == 0) {
            Say(fd, "tmpfs");
        } else {
            // Passing the limit would by default kill the process with this signal; ignored, the
            // write fails with an error that the store can report.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{96 * 1024, 96 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            Say(fd, "file-size limit");
        }
        GameStore store;
        std::string error;
        if (!store.Open(path, error)) {
            Say(fd, "open: " + error);
            return;
        }
        size_t kept = 0;
        for (uint32_t i = 0; i < 5000; ++i) {
            ReplayRecord game = Game(i);
            // Input that does not compress: each game takes room.
            for (uint32_t f = 1; f < 200; ++f) {
                ScriptLine line;
                line.frame = f;
                // The unsigned product wraps at 32 bits and the remainder gives an x from 0 to
                // 319. In game 0, frames 1 and 2 get 241 and 226; in game 1, frame 1 gets 104.
                line.command.x = static_cast<int>((f * 2654435761u + i * 40503u) % 320);
                game.script.lines.push_back(line);
            }
            int64_t id = 0;
            if (!store.Keep(game, id, error)) {
                break;
            }
            ++kept;
        }
        Say(fd, "kept " + std::to_string(kept));
        Say(fd, error);
        std::vector<KeptGame> games;
        // Asks the same store that has just refused a game, so it must still be usable after the
        // failure.
        store.All(games, error);
        Say(fd, "there " + std::to_string(games.size()));
    });
    const std::vector<std::string> lines = Lines(child.out);
    // The four lines are the kind of limit, the number kept, the refusal and the number found. A
    // failed open gives only two and stops here with the output shown.
    ASSERT_EQ(lines.size(), 4u) << child.out;
    EXPECT_NE(lines[2].find("is full"), std::string::npos) << child.out;
    EXPECT_NE(lines[1], "kept 0") << child.out;
    // All 5000 fitting would mean that the limit never took hold.
    EXPECT_NE(lines[1], "kept 5000") << child.out;
    // Dropping the five characters of "kept " leaves the number, so "kept 12" calls for "there
    // 12".
    EXPECT_EQ(lines[3], "there " + lines[1].substr(5)) << child.out;
    std::filesystem::remove_all(dir);
}

// Killed with SIGKILL while it keeps game after game: every game it had
// acknowledged is there, and the file opens and checks clean.
TEST(GameStore, KilledWhileKeepingLosesNothingAcknowledged)
{
    const std::string dir = TempDir("store_kill");
    const std::string path = dir + "/games.sqlite";
    size_t acknowledged = 0;
    InChild(
        [&](int fd) {
            GameStore store;
            std::string error;
            if (!store.Open(path, error)) {
                return;
            }
            // Has no end of its own: the loop runs until the parent kills the process or a Keep
            // fails.
            for (uint32_t i = 0;; ++i) {
                int64_t id = 0;
                if (!store.Keep(Game(i % 1000), id, error)) {
                    return;
                }
                // Said only after Keep has returned, so each line stands for a game that the store
                // has reported as kept.
                Say(fd, std::to_string(id));
            }
        },
        [&](const std::string& out, pid_t pid) {
            // The output is cumulative, so this is a fresh total each time and not an addition.
            // One read may bring several lines, so it can pass 200 without equalling it.
            acknowledged = static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
            if (acknowledged >= 200) {
                kill(pid, SIGKILL);
                return false;
            }
            return true;
        });
    ASSERT_GE(acknowledged, 200u);
    // More games than acknowledged is fine: the child may have kept others between the last read
    // and the kill, or died before saying so.
    EXPECT_GE(CountGames(path), acknowledged);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok");
    sqlite3_finalize(s);
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
}

} // namespace
