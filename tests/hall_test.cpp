// The hall of fame from the command line: games kept as a host keeps them
// at their end, listed, exported, replayed and checked; --import keeps only
// a finished game, at the score its replay gives.
#include <gtest/gtest.h>

#include <sched.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "game/main_sequence.h"
#include "hosts/common/record/hall.h"
#include "hosts/common/record/record_packing.h"
#include "hosts/headless/headless_host.h"
#include "platform/machine.h"
#include "test_support.h"

namespace {

// Every test keeps its games in a folder of its own.
class Hall : public testing::Test {
protected:
    // XDG_DATA_HOME is set in the test process itself, and the program that RunGame starts finds
    // its data folder through it. store_ must therefore spell the same path the program builds
    // under that folder, or the tests would look into a different file.
    void SetUp() override
    {
        dir_ = TempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
        store_ = dir_ + "/data/brodenhaim/games.sqlite";
    }
    void TearDown() override
    {
        // The variable is removed, not put back to an earlier value, so whatever runs next in this
        // process starts with none set.
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(dir_);
    }

    // A demo played by a host in a process of its own, kept by the
    // session's end-of-game hook as the window keeps its games.
    void PlayAndKeep(const std::string& script)
    {
        // fork copies unwritten stdio buffers into the child, where the same output could be
        // written a second time, so every stream is emptied first.
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            Options options;
            options.headless = true;
            options.script = script;
            static HeadlessHost host;
            std::string error;
            if (!host.Open(options, error)) {
                // _exit skips the exit handlers the child inherited from the test process. The
                // parent does not look at the status, so a host that failed to open shows up later
                // as a missing game when the caller counts them.
                _exit(100);
            }
            // The hook has to be in place before GameMain runs. KeepGame works in the child, so
            // the parent learns of the game only through the file at store_.
            host.session().OnGameEnded([this](const FinishedGame& game) { KeepGame(game, store_); });
            pc::Boot(&host, options.memory);
            host.Start();
            GameMain();
            // The child must end inside this block; going on would leave a second copy of the test
            // running beside the parent.
            pc::Terminate(pc::kExitNormal);
        }
        int status = 0;
        // Waiting here makes the games enter the store one after another, in the order PlayAndKeep
        // is called. The corpus test relies on this when it pairs all[i] with demos[i].
        waitpid(pid, &status, 0);
    }

    // Changes the store file directly, past GameStore, to make rows that a host would not write. A
    // failed ASSERT leaves only this helper, not the test that called it.
    void Sql(const std::string& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(store_.c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << message;
        // On success message is still null, which sqlite3_free accepts.
        sqlite3_free(message);
        sqlite3_close(db);
    }

    std::string dir_;
    std::string store_;
};

std::vector<std::string> CorpusDemos()
{
    std::vector<std::string> demos;
    for (const auto& entry : std::filesystem::directory_iterator(BRODENHAIM_SOURCE_DIR "/tests/demos")) {
        if (entry.path().extension() == ".script") {
            demos.push_back(entry.path().string());
        }
    }
    // A directory iterator gives its entries in no fixed order. Sorting fixes the order of play,
    // and with it which demo each kept game belongs to.
    std::sort(demos.begin(), demos.end());
    return demos;
}

Digests ParseDigestFile(const std::string& path)
{
    Digests digests;
    std::string error;
    // ASSERT macros need a function returning void, so a parse error is only recorded here and the
    // caller still gets a Digests object.
    EXPECT_TRUE(ParseDigests(ReadFile(path), digests, error)) << path << ": " << error;
    return digests;
}

// Every corpus game, kept at its end, exported and replayed headless (as a
// script and by --watch), gives its pinned digests' last state and exit
// code; the finished ones are in the table in score order; --check agrees.
TEST_F(Hall, CorpusGamesKeptExportedAndReplayedGiveTheirPinnedResults)
{
    const std::vector<std::string> demos = CorpusDemos();
    for (const std::string& demo : demos) {
        PlayAndKeep(demo);
    }
    GameStore store;
    std::vector<KeptGame> all;
    std::string error;
    ASSERT_TRUE(store.OpenToRead(store_, error)) << error;
    ASSERT_TRUE(store.All(all, error)) << error;
    // Equal counts prove that games which did not finish were kept too, and make all[i] valid for
    // every demo in the loop below.
    ASSERT_EQ(all.size(), demos.size());
    for (size_t i = 0; i < demos.size(); ++i) {
        SCOPED_TRACE(demos[i]);
        std::string pinnedPath = demos[i];
        // The suffix ".script" has 7 characters, so "idle_loss.script" becomes "idle_loss.digests"
        // beside it.
        pinnedPath.replace(pinnedPath.size() - 7, 7, ".digests");
        const Digests pinned = ParseDigestFile(pinnedPath);
        const KeptGame& game = all[i];
        EXPECT_EQ(game.exitCode, pinned.end->exitCode);
        // Only a normal exit counts as finished; a game ended by any other code is kept but not
        // marked so.
        EXPECT_EQ(game.finished, pinned.end->exitCode == pc::kExitNormal);
        EXPECT_EQ(game.frames, pinned.end->frame);
        EXPECT_EQ(game.lastState, pinned.checkpoints.back().state);

        const std::string id = std::to_string(game.id);
        const std::string exported = dir_ + "/game" + id + ".txt";
        RunResult r = RunGame({"--export", id, exported});
        ASSERT_EQ(r.exitCode, pc::kExitNormal) << r.err;
        for (const std::vector<std::string>& how :
             {std::vector<std::string>{"--script", exported}, std::vector<std::string>{"--watch", id}}) {
            // Both ways of replaying write to the same digest file, so each result has to be
            // parsed before the next pass of the loop replaces it.
            std::vector<std::string> args = {"--headless", "--digests", dir_ + "/replay.digests"};
            args.insert(args.end(), how.begin(), how.end());
            r = RunGame(args);
            EXPECT_EQ(r.exitCode, pinned.end->exitCode) << how[0] << ": " << r.err;
            const Digests replay = ParseDigestFile(dir_ + "/replay.digests");
            // CompareDigests answers with a text of what differs, so the empty string stands for
            // agreement.
            EXPECT_EQ(CompareDigests(pinned, replay), "") << how[0];
        }
    }
    RunResult scores = RunGame({"--scores"});
    ASSERT_EQ(scores.exitCode, pc::kExitNormal) << scores.err;
    const std::vector<std::string> rows = Lines(scores.out);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], "rank  name              score  level  date                  id");
    std::vector<KeptGame> best;
    ASSERT_TRUE(store.Best(10, best, error));
    // One heading row comes before the games, hence the 1. Best is asked for at most ten, so the
    // printed table is held to the same limit.
    ASSERT_EQ(rows.size(), best.size() + 1);
    for (size_t i = 1; i < best.size(); ++i) {
        EXPECT_GE(best[i - 1].score, best[i].score);
    }
    // The spaces on both sides keep a score from matching inside a longer number: " 240 " is not
    // found in " 1240 ".
    EXPECT_NE(rows[1].find(" " + std::to_string(best[0].score) + " "), std::string::npos) << rows[1];
    // The id is the last column, so it is whatever follows the last space of the row.
    EXPECT_EQ(rows[1].substr(rows[1].rfind(' ') + 1), std::to_string(best[0].id));

    const nlohmann::json json = nlohmann::json::parse(RunGame({"--scores", "--json"}).out);
    ASSERT_EQ(json.size(), best.size());
    EXPECT_EQ(json[0]["id"], best[0].id);
    EXPECT_EQ(json[0]["score"], best[0].score);
    EXPECT_EQ(json[0]["rank"], 1);

    RunResult check = RunGame({"--scores", "--check"});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    // The summary is the last line, after a line for each game that differs, so only the back of
    // the output is compared.
    EXPECT_EQ(Lines(check.out).back(),
              std::to_string(demos.size()) + " of " + std::to_string(demos.size()) + " kept games replay as kept");
}

// Of several kept games, one whose score was changed in the file, one whose
// input was and one whose record was damaged are each named by the check
// with what differs, in the order kept, the same on one processor as on
// all of them.
TEST_F(Hall, CheckNamesEveryGameThatDiffersInTheOrderKept)
{
    // copy_file does not create missing parent folders, so the store's folder has to exist first.
    std::filesystem::create_directories(dir_ + "/data/brodenhaim");
    std::filesystem::copy_file(BRODENHAIM_SOURCE_DIR "/tests/stores/schema1.sqlite", store_);
    GameStore store;
    ReplayRecord record;
    std::string error;
    ASSERT_TRUE(store.Open(store_, error)) << error; // brought forward
    // Game 1's input edited in its record: the player walks elsewhere.
    ASSERT_TRUE(store.Record(1, record, error)) << error;
    for (ScriptLine& line : record.script.lines) {
        // Only the first mouse line after frame 1000 is changed, so the replay follows the kept
        // game for a long stretch before it can part from it.
        if (line.frame > 1000 && line.command.kind == InputCommand::Kind::Mouse) {
            // The pointer goes to the far edge: 200 becomes 0 and 100 becomes 319. Any position on
            // the screen moves by at least 159, so the edit cannot leave the line as it was.
            line.command.x = line.command.x > 160 ? 0 : 319;
            break;
        }
    }
    const auto setRecord = [&](int id, const std::string& packed) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(store_.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "UPDATE games SET record = ? WHERE id = ?", -1, &s, nullptr);
        // A packed record may hold any byte, zeros included, so it is bound with its length
        // instead of written into the SQL text. SQLITE_TRANSIENT makes SQLite take its own copy.
        sqlite3_bind_blob(s, 1, packed.data(), static_cast<int>(packed.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 2, id);
        // An UPDATE that matches no row also ends with SQLITE_DONE, so a wrong id would be noticed
        // only in the check's report.
        ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
        sqlite3_close(db);
    };
    // The edited record is formatted and packed anew, so it still unpacks and the difference can
    // come to light only by replaying it.
    setRecord(1, PackRecord(FormatReplayRecord(record)));
    Sql("UPDATE games SET score = 9999 WHERE id = 2");
    // Game 4's record with a byte in its middle changed.
    ASSERT_TRUE(store.Record(4, record, error)) << error;
    std::string damaged = PackRecord(FormatReplayRecord(record));
    // The exclusive or with 0x10 flips one bit, so the byte is certain to change while the record
    // keeps its length.
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x10);
    setRecord(4, damaged);

    const RunResult all = RunGame({"--scores", "--check"});
    EXPECT_EQ(all.exitCode, 1);
    const std::vector<std::string> lines = Lines(all.out);
    // Three altered games give three lines and the summary makes the fourth; the games that agree
    // are not listed.
    ASSERT_EQ(lines.size(), 4u) << all.out << all.err;
    // rfind with position 0 can match only at the very start, so a result of 0 means the line
    // begins with this text.
    EXPECT_EQ(lines[0].rfind("game 1: the replay leaves the kept game at frame ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("game 2: the replay gives score 240 after ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("(kept: score 9999"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].rfind("game 4: game 4 in ", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find(": the kept record "), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], "5 of 8 kept games replay as kept");

    // The same report from one processor: the test's own, which the
    // program inherits.
    cpu_set_t cores, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        // The first processor this process may use is taken, since a fixed number such as 0 might
        // lie outside the allowed set and make sched_setaffinity fail.
        if (CPU_ISSET(cpu, &cores)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const RunResult serial = RunGame({"--scores", "--check"});
    // The full set is put back as soon as the run is over, before the results are compared, so
    // later tests are not held to one processor.
    ASSERT_EQ(sched_setaffinity(0, sizeof cores, &cores), 0);
    EXPECT_EQ(serial.exitCode, all.exitCode);
    EXPECT_EQ(serial.out, all.out);
}

// --import: the score is the replay's whatever the file claims; a game that
// did not finish, or a file that is not a script, is refused and not kept.
TEST_F(Hall, ImportKeepsOnlyFinishedGamesAtTheirReplayedScore)
{
    // The store starts empty, so this game gets id 1, which the export below asks for.
    RunResult r = RunGame({"--import", BRODENHAIM_SOURCE_DIR "/tests/demos/idle_loss.script"});
    ASSERT_EQ(r.exitCode, pc::kExitNormal) << r.err;
    r = RunGame({"--export", "1", dir_ + "/a.txt"});
    ASSERT_EQ(r.exitCode, pc::kExitNormal) << r.err;
    std::string text = ReadFile(dir_ + "/a.txt");
    const size_t at = text.find("# player ");
    text.replace(at, text.find('\n', at) - at, "# player Zoë");
    // "score " has 6 characters, so score points at the first digit; the number up to the next
    // space is replaced by 65000, far from the 0 the replay gives.
    const size_t score = text.find("score ") + 6;
    text.replace(score, text.find(' ', score) - score, "65000");
    WriteFile(dir_ + "/claimed.txt", text);
    WriteFile(dir_ + "/noseed.txt", "0 key space\n");
    // The literal is split because a hex escape runs on over hex digits, and the E of ELF would be
    // read as part of it.
    WriteFile(dir_ + "/garbage.txt", std::string("\x7f" "ELF\x01\x02", 6));

    r = RunGame({"--import", dir_ + "/claimed.txt"});
    ASSERT_EQ(r.exitCode, pc::kExitNormal) << r.err;
    // The player's name is taken from the file, while the score is not: the claimed 65000 comes
    // out as 0.
    EXPECT_EQ(r.out, "kept game 2: Zoë, score 0, level 1\n");
    const struct {
        std::string file;
        int exitCode;
        std::string message;
    } refused[] = {
        {BRODENHAIM_SOURCE_DIR "/tests/demos/held_throw.script", 2,
         "is not a finished game (its replay ends with exit code 255 after 3696 frames); it is not kept"},
        {dir_ + "/noseed.txt", 2, "has no seed line"},
        {dir_ + "/garbage.txt", 2, "is not a frame number"},
        {dir_ + "/missing.txt", 2, "cannot read script"},
    };
    for (const auto& c : refused) {
        r = RunGame({"--import", c.file});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.file;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Exactly one newline means that a refusal is a single line, with no second message after
        // it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    GameStore store;
    std::vector<KeptGame> all;
    std::string error;
    ASSERT_TRUE(store.OpenToRead(store_, error) && store.All(all, error)) << error;
    // Two games, the first import and the claimed one, show that none of the four refused files
    // left a row behind.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].score, 0u);
    EXPECT_EQ(all[1].player, "Zoë");
}

TEST_F(Hall, BadCommandLinesAreRefused)
{
    // Each message is only a fragment to be found in the error output, so the wording around it
    // may change without breaking the test.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--export", "1"}, "--export"},
        {{"--export", "x", dir_ + "/a"}, "'x' is not a game id"},
        {{"--export", "0", dir_ + "/a"}, "'0' is not a game id"},
        {{"--export", "5", dir_ + "/a"}, "no kept game has the id 5"},
        {{"--watch", "-1"}, "is not a game id"},
        {{"--json"}, "--json goes with --scores"},
        {{"--check"}, "--check goes with --scores"},
        {{"--scores", "--json", "--check"}, "cannot be used together"},
        {{"--scores", "--import", "x"}, "cannot be used together"},
        {{"--scores", "--headless"}, "take no game options"},
        {{"--watch", "1", "--script", "x"}, "--watch plays a kept game"},
        {{"--no-keep", "--headless"}, "--no-keep is for the window"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunGame(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args[0];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Several cases name this file as their export target, so a refused export must fail before it
    // creates the output.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/a"));
    EXPECT_FALSE(std::filesystem::exists(store_)) << "reading made a store";
}

} // namespace
