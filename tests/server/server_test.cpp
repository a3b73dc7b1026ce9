// The leaderboard server for real: started on a loopback port with SQLite in
// a temporary folder or on a PostgreSQL cluster of the test's own, its
// verifiers spawned and sandboxed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <type_traits>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <set>
#include <sqlite3.h>
#include <thread>
#include <zlib.h>

#include "game/state_fields.h"
#include "hosts/common/output/digest.h"
#include "hosts/common/output/state_json.h"
#include "tests/server/pg_cluster.h"
#include "tests/server/server_fixture.h"
#include "platform/pc.h"
#include "tests/test_support.h"

namespace {

nlohmann::json Submission(const std::string& board, const std::string& name, const std::string& record)
{
    return {{"board", board}, {"name", name}, {"record", record}};
}

int64_t PlayMs(uint32_t frames)
{
    return int64_t{frames} * 1000 * 1000 / 70086;
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string Gzip(const std::string& text)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

int StatusOf(const std::string& raw)
{
    return raw.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(raw.substr(9, 3)) : 0;
}

// Each case of these runs on every database the server can keep its boards
// on.
class ServerOn : public testing::TestWithParam<const char*> {
protected:
    // The --db value for the test's servers: "" for SQLite in their folder.
    std::string Database()
    {
        if (std::string(GetParam()) != "postgresql") {
            return "";
        }
        if (!cluster_) {
            cluster_ = std::make_unique<PgCluster>();
        }
        EXPECT_EQ(cluster_->Error(), "");
        return cluster_->Url();
    }

    // What a `SELECT COUNT(*) ...` counts in the database of the server in
    // `dir` (-1 when it cannot be read).
    int64_t Count(const std::string& dir, const std::string& sql)
    {
        if (cluster_) {
            const std::string value = cluster_->Value(sql);
            return value.empty() ? -1 : std::stoll(value);
        }
        sqlite3* db = nullptr;
        int64_t count = -1;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_open_v2((dir + "/board.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
            count = sqlite3_column_int64(s, 0);
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        return count;
    }

private:
    std::unique_ptr<PgCluster> cluster_;
};

INSTANTIATE_TEST_SUITE_P(Db, ServerOn, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace

// Every corpus game gives, on the server, the score and frames the headless
// host gives; one cut short (no key left) is refused as never ended. The
// verifier's digest lines are the headless host's, line for line.
TEST_P(ServerOn, CorpusGamesGetTheHeadlessScores)
{
    const std::string dir = TempDir("server-corpus");
    TestServer server(dir, {"--no-rate-limit"}, "", Database());
    server.Start();
    ASSERT_GT(server.port, 0) << server.StartError();
    for (const std::string& name : DemoNames()) {
        SCOPED_TRACE(name);
        const MadeRecord record = MakeRecord(DemoScript(name), "Corpus");
        const Reply reply = server.Post("/api/v1/games", Submission("open", "Corpus", record.text));
        if (record.exitCode != pc::kExitNormal) {
            EXPECT_EQ(reply.status, 400) << reply.text;
            EXPECT_NE(reply.text.find("never ended"), std::string::npos) << reply.text;
            continue;
        }
        ASSERT_EQ(reply.status, 201) << reply.text;
        EXPECT_EQ(reply.body["score"], record.score);
        EXPECT_EQ(reply.body["frames"], record.frames);
        const std::string id = std::to_string(reply.body["id"].get<int64_t>());
        EXPECT_EQ(server.Get("/api/v1/games/" + id).body["score"], record.score);
        EXPECT_EQ(server.Get("/api/v1/games/" + id + "/script").text, record.text);
    }
}

namespace {

// The game state whose values (in the order of the digest lines) are
// `values`: each narrowed to its field's width.
GameState StateOf(const std::vector<int32_t>& values)
{
    GameState s{};
    size_t i = 0;
#define SET_FIELD(member) s.member = static_cast<decltype(s.member)>(values[i++]);
#define SET_ARRAY(member, key)                                              \
    for (auto& entry : s.member) {                                          \
        entry = static_cast<std::remove_reference_t<decltype(entry)>>(values[i++]); \
    }
    GAME_STATE_FIELDS(SET_FIELD, SET_ARRAY)
#undef SET_FIELD
#undef SET_ARRAY
    return s;
}

} // namespace

// The verifier keeps no pixels (its model PC draws nothing): on every corpus
// game it must give, at every frame, the 47 state values of the headless
// host on the full model PC (its --state lines, made again from the
// verifier's values and compared as text), the headless digest lines
// at the checkpoints but for the picture and DAC digests, and the same end:
// frames, exit code, text screen. A game short of memory ends in the runtime
// error on both, and a verifier that lost the seed or the heap's accounting
// would differ here.
TEST(Server, VerifierGivesTheHeadlessStatesEveryFrame)
{
    struct Case {
        std::string name;
        std::vector<std::string> headless; // more options of each
        std::vector<std::string> verifier;
    };
    std::vector<Case> cases;
    for (const std::string& name : DemoNames()) {
        cases.push_back({name, {}, {}});
    }
    cases.push_back({"long_game", {"--memory", "100000"}, {"--heap-bytes", "100000"}});
    const std::string dir = TempDir("server-verifier");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.headless.empty() ? "" : " " + c.headless[0] + " " + c.headless[1]));
        WriteFile(dir + "/game.script", DemoScript(c.name));
        std::vector<std::string> args = {"--headless", "--script", dir + "/game.script", "--state",
                                         dir + "/headless.state", "--digests", dir + "/headless.digests"};
        args.insert(args.end(), c.headless.begin(), c.headless.end());
        const RunResult headless = RunGame(args);

        // Standard output to a pipe: the verifier may write no file.
        std::string command = std::string(BRODENHAIM_VERIFY_EXE) + " --every 1";
        for (const std::string& a : c.verifier) {
            command += " " + a;
        }
        command += " < " + dir + "/game.script 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char block[65536];
        for (size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) {
            out.append(block, n);
        }
        const int status = pclose(pipe);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), headless.exitCode);

        // The runtime error's report goes to standard output on both.
        std::string lines;
        std::string report;
        for (const std::string& line : Lines(out)) {
            (line.rfind("frame ", 0) == 0 || line.rfind("end ", 0) == 0 ? lines : report) += line + "\n";
        }
        EXPECT_EQ(report, headless.out);
        Digests verified;
        std::string error;
        ASSERT_TRUE(ParseDigests(lines, verified, error)) << error;
        Digests expected;
        ASSERT_TRUE(ParseDigests(ReadFile(dir + "/headless.digests"), expected, error)) << error;

        // Each frame's state line of the headless host is the one the
        // verifier's values make, byte for byte.
        const std::vector<std::string> states = Lines(ReadFile(dir + "/headless.state"));
        ASSERT_EQ(verified.checkpoints.size(), states.size());
        for (size_t i = 0; i < states.size(); ++i) {
            const DigestCheckpoint& v = verified.checkpoints[i];
            EXPECT_FALSE(v.picture || v.dac) << "frame " << v.frame;
            ASSERT_EQ(v.values.size(), kStateFieldCount) << "frame " << v.frame;
            gameState = StateOf(v.values);
            const std::array<int32_t, kStateFieldCount> values = StateValues(gameState);
            ASSERT_TRUE(std::equal(values.begin(), values.end(), v.values.begin())) << "frame " << v.frame;
            ASSERT_EQ(v.state, StateDigest(values)) << "frame " << v.frame;
            char line[kStateLineMax];
            ASSERT_EQ(std::string(line, FormatGameStateLine(line, v.frame)), states[i] + "\n");
        }
        // The headless lines, picture and DAC digests taken out, are the
        // verifier's at the same frames, word for word.
        auto withoutScreen = [](const std::string& line) {
            std::istringstream words(line);
            std::string kept;
            for (std::string w; words >> w;) {
                if (w == "picture" || w == "dac") {
                    words >> w;
                    continue;
                }
                kept += (kept.empty() ? "" : " ") + w;
            }
            return kept;
        };
        std::map<std::string, std::string> verifiedLines;
        for (const std::string& line : Lines(lines)) {
            verifiedLines[line.substr(0, line.find(" state "))] = line;
        }
        for (const std::string& line : Lines(ReadFile(dir + "/headless.digests"))) {
            if (!line.empty() && line[0] != '#') {
                EXPECT_EQ(verifiedLines[line.substr(0, line.find(" state "))], withoutScreen(line));
            }
        }
        EXPECT_EQ(CompareDigests(expected, verified), "");
        ASSERT_TRUE(verified.end && expected.end);
        EXPECT_EQ(verified.end->text, expected.end->text);
    }
}

// Everything a client may get wrong or forge: each a clear error, and
// nothing kept but the one good game the table starts with.
TEST_P(ServerOn, AbuseIsRefusedAndNothingKept)
{
    const std::string dir = TempDir("server-abuse");
    // The read timeout is what ends a body that stops coming; it is long
    // enough that no honest request of the test meets it on a busy machine.
    TestServer server(dir, {"--no-rate-limit", "--read-timeout-ms", "3000"}, "", Database());
    server.Start();
    ASSERT_GT(server.port, 0) << server.StartError();
    const std::string script = DemoScript("long_game");
    // A ranked game's seed is the server's pick: its script must end the
    // game whatever the seed (Esc long before the last life can go).
    const std::string anySeed = DemoScript("esc_early");

    // One good ranked game: its token is then used.
    const Reply token = server.Post("/api/v1/tokens", {{"name", "Ranker"}});
    ASSERT_EQ(token.status, 201) << token.text;
    const uint32_t seed = token.body["seed"];
    const MadeRecord ranked = MakeRecord(anySeed, "Ranker", seed);
    ASSERT_EQ(ranked.exitCode, pc::kExitNormal);
    const int64_t issued = server.Clock();
    server.SetClock(issued + PlayMs(ranked.frames) * 105 / 100);
    nlohmann::json good = Submission("ranked", "Ranker", ranked.text);
    good["token"] = token.body["token"];
    const Reply kept = server.Post("/api/v1/games", good);
    ASSERT_EQ(kept.status, 201) << kept.text;

    const MadeRecord open = MakeRecord(script, "Opener", 777);
    const Reply fresh = server.Post("/api/v1/tokens", {{"name", "Ranker"}});
    const Reply daily = server.Get("/api/v1/daily");
    ASSERT_EQ(daily.status, 200);
    const MadeRecord dailyGame = MakeRecord(anySeed, "Day", daily.body["seed"].get<uint32_t>());

    auto rankedWith = [&](const MadeRecord& record, const nlohmann::json& tokenText) {
        nlohmann::json j = Submission("ranked", "Ranker", record.text);
        j["token"] = tokenText;
        return j;
    };
    const MadeRecord freshGame = MakeRecord(anySeed, "Ranker", fresh.body["seed"].get<uint32_t>());
    std::string editedInput = open.text;
    {
        // A mouse line moved: the checkpoints no longer follow.
        const size_t at = editedInput.find(" mouse ", editedInput.find("\nseed"));
        const size_t lineEnd = editedInput.find('\n', at);
        editedInput.replace(at, lineEnd - at, " mouse 3");
    }
    struct Case {
        const char* what;
        nlohmann::json body;
        int status;
        const char* reason;
        std::function<void()> before = [] {};
    };
    auto withField = [](nlohmann::json j, const char* key, nlohmann::json value) {
        j[key] = std::move(value);
        return j;
    };
    const std::vector<Case> cases = {
        {"forged score", withField(Submission("open", "Opener", open.text), "score", open.score + 10), 400,
         "claimed score"},
        {"forged result line",
         Submission("open", "Opener", Replace(open.text, "result score " + std::to_string(open.score),
                                              "result score " + std::to_string(open.score + 100))),
         400, "another result"},
        {"edited input line", Submission("open", "Opener", editedInput), 400, "leaves the recorded game at frame"},
        {"truncated script", Submission("open", "Opener", open.text.substr(0, open.text.size() / 2)), 400, ""},
        {"ranked without token", Submission("ranked", "Ranker", freshGame.text), 400, "needs its token"},
        {"used token", rankedWith(ranked, token.body["token"]), 409, "token is used"},
        {"unknown token", rankedWith(freshGame, "00112233445566778899aabbccddeeff"), 400, "no such token"},
        {"another seed than the token's", rankedWith(open, fresh.body["token"]), 400, "token's seed"},
        {"token of another name",
         withField(rankedWith(freshGame, fresh.body["token"]), "name", "Thief"), 400, "another name"},
        {"sooner than it can be played", rankedWith(freshGame, fresh.body["token"]), 400, "sooner",
         [&] { server.SetClock(fresh.body["issued_ms"].get<int64_t>() + 1000); }},
        {"played far too slowly", rankedWith(freshGame, fresh.body["token"]), 400, "real time",
         [&] { server.SetClock(fresh.body["issued_ms"].get<int64_t>() + 3 * 3600 * 1000); }},
        {"expired token", rankedWith(freshGame, fresh.body["token"]), 400, "expired",
         [&] { server.SetClock(fresh.body["expires_ms"].get<int64_t>() + 1); }},
        {"daily game on the wrong day", Submission("daily", "Day", dailyGame.text), 400, "today or yesterday",
         [&] { server.SetClock(issued + 2 * 24 * 3600 * 1000); }},
        {"daily board with another seed", Submission("daily", "Day", open.text), 400, "today or yesterday"},
        {"game that never ends", Submission("open", "Idle", MakeRecord(DemoScript("held_throw"), "Idle").text), 400,
         "never ended"},
        {"replayed copy under another name", Submission("open", "Copier", ranked.text), 409, "copy"},
        {"control character in the name", Submission("open", "Al\x07" "ice", open.text), 400, "control"},
        {"bidirectional override in the name", Submission("open", "\xE2\x80\xAE" "evil", open.text), 400, "control"},
        {"name not in NFC", Submission("open", "Jose\xCC\x81", open.text), 400, "normalisation"},
        {"name of 17 characters", Submission("open", "abcdefghijklmnopq", open.text), 400, "longer"},
        {"empty name", Submission("open", "", open.text), 400, "empty"},
        {"unknown field", withField(Submission("open", "Opener", open.text), "admin", true), 400, "unknown field"},
        {"wrong type", withField(Submission("open", "Opener", open.text), "score", "high"), 400, "whole number"},
        {"unknown board", Submission("best", "Opener", open.text), 400, "no board"},
        {"not a record", Submission("open", "Opener", "seed 5\n0 key space\n"), 400, "not a replay record"},
        {"unknown game version", Submission("open", "Opener", Replace(open.text, "game-version " BRODENHAIM_VERSION,
                                                                      "game-version 9.9.9")),
         400, "unknown game version"},
        {"unknown format version",
         Submission("open", "Opener", Replace(open.text, "brodenhaim-replay 1", "brodenhaim-replay 7")), 400,
         "record format 7"},
        {"script with a bad line", Submission("open", "Opener", open.text + "12 jump\n"), 400, "script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        const Reply reply = server.Post("/api/v1/games", c.body);
        EXPECT_EQ(reply.status, c.status) << reply.text;
        ASSERT_TRUE(reply.body.is_object() && reply.body.contains("error")) << reply.text;
        EXPECT_NE(reply.body["error"].get<std::string>().find(c.reason), std::string::npos) << reply.text;
    }

    // What is wrong with the request itself.
    const std::string post = "POST /api/v1/games HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    EXPECT_EQ(StatusOf(server.Raw(post + "Content-Length: 1073741824\r\n\r\n", "{\"board\":")), 413)
        << "a 1 GiB body is refused by its length";
    EXPECT_NE(StatusOf(server.Raw(post + "Content-Length: 500000\r\n\r\n", "{\"board\":\"open\"")) / 100, 2)
        << "a length far larger than the bytes that follow";
    std::string bomb = Gzip(std::string(64u << 20, ' ') + "{}");
    const Reply inflated = server.PostRaw("/api/v1/games", bomb, "application/json", {{"Content-Encoding", "gzip"}});
    EXPECT_EQ(inflated.status, 415) << inflated.text;
    std::mt19937 random(5);
    std::string garbage(4096, '\0');
    for (char& c : garbage) {
        c = static_cast<char>(random());
    }
    const Reply binary = server.PostRaw("/api/v1/games", garbage, "application/json");
    EXPECT_EQ(binary.status, 400) << binary.text;
    EXPECT_EQ(server.Post("/api/v1/games", nlohmann::json::array({1, 2})).status, 400);
    EXPECT_EQ(server.PostRaw("/api/v1/games", "{\"board\":\"open\",\"name\":\"\xC3\",\"record\":\"\"}",
                             "application/json").status,
              400)
        << "a name that is not UTF-8";
    const Reply duplicated = server.PostRaw("/api/v1/games", R"({"board":"open","board":"open"})", "application/json");
    EXPECT_EQ(duplicated.status, 400);
    EXPECT_NE(duplicated.text.find("twice"), std::string::npos) << duplicated.text;
    EXPECT_EQ(server.PostRaw("/api/v1/games", "{}", "text/plain").status, 415);
    // A body that stops coming: the server gives up on it after its read
    // timeout (3 s here) and the request is never served.
    EXPECT_NE(StatusOf(server.Raw(post + "Content-Length: 1000\r\n\r\n", "{\"board\":")) / 100, 2);
    EXPECT_EQ(server.Get("/api/v1/boards/open?limit=1000").status, 400);
    EXPECT_EQ(server.Get("/api/v1/boards/open?sort=name").status, 400);
    EXPECT_EQ(server.Get("/api/v1/boards/nothing").status, 404);
    EXPECT_EQ(server.Get("/api/v1/games/999").status, 404);

    EXPECT_EQ(WholeBoard(server, "ranked").size(), 1u);
    EXPECT_EQ(WholeBoard(server, "open").size(), 0u);
    EXPECT_EQ(server.Get("/api/v1/boards/daily").body["games"].size(), 0u);
}

// The daily board takes the day's game on that day and the next, and
// ranks ties by who came first.
TEST_P(ServerOn, DailyBoardAndTies)
{
    const std::string dir = TempDir("server-daily");
    TestServer server(dir, {"--no-rate-limit"}, "", Database());
    server.Start();
    ASSERT_GT(server.port, 0) << server.StartError();
    const Reply daily = server.Get("/api/v1/daily");
    const uint32_t seed = daily.body["seed"];
    const std::string day = daily.body["day"];
    // Two different inputs that score alike: a comment changes nothing, an
    // extra key after the end does change the script.
    const MadeRecord first = MakeRecord(DemoScript("esc_early"), "First", seed);
    const MadeRecord second = MakeRecord(DemoScript("esc_early") + "9999 key space\n", "Second", seed);
    ASSERT_EQ(server.Post("/api/v1/games", Submission("daily", "First", first.text)).status, 201);
    server.SetClock(server.Clock() + 24 * 3600 * 1000);
    const Reply late = server.Post("/api/v1/games", Submission("daily", "Second", second.text));
    ASSERT_EQ(late.status, 201) << late.text;
    EXPECT_EQ(late.body["day"], day);
    EXPECT_EQ(late.body["rank"], 2);
    const Reply board = server.Get("/api/v1/boards/daily?day=" + day);
    ASSERT_EQ(board.body["games"].size(), 2u);
    EXPECT_EQ(board.body["games"][0]["name"], "First");
    EXPECT_NE(server.Get("/api/v1/daily").body["seed"], seed) << "a new day, a new seed";
}

// A verifier that crashes, loops, opens a file or a socket, or eats memory
// is killed and the game refused; the server goes on serving.
TEST_P(ServerOn, MisbehavingVerifierIsKilled)
{
    const std::string dir = TempDir("server-faults");
    TestServer server(dir, {"--no-rate-limit", "--verify-cpu-seconds", "2", "--verify-timeout-ms", "20000",
                            "--verify-memory-mib", "256", "--max-frames", "4000"},
                      BRODENHAIM_FAULTY_VERIFY_EXE, Database());
    server.Start();
    ASSERT_GT(server.port, 0) << server.StartError();
    const MadeRecord game = MakeRecord(DemoScript("esc_early"), "Tester", 1);
    std::vector<std::string> faults = {"crash", "loop", "open", "socket"};
#ifndef BRODENHAIM_SANITIZED
    faults.push_back("memory"); // the sanitizers' runtime needs an unlimited address space
#endif
    for (const std::string& fault : faults) {
        SCOPED_TRACE(fault);
        const Reply reply =
            server.Post("/api/v1/games", Submission("open", "Tester", game.text + "# verifier-fault: " + fault + "\n"));
        EXPECT_EQ(reply.status, 400) << reply.text;
        EXPECT_NE(reply.text.find("could not be verified"), std::string::npos) << reply.text;
    }
    const Reply tooLong = server.Post("/api/v1/games", Submission("open", "Tester", MakeRecord(DemoScript("long_game"), "Tester").text));
    EXPECT_EQ(tooLong.status, 400);
    EXPECT_NE(tooLong.text.find("longer than 4000 frames"), std::string::npos) << tooLong.text;
    const Reply fine = server.Post("/api/v1/games", Submission("open", "Tester", game.text));
    EXPECT_EQ(fine.status, 201) << fine.text;
    EXPECT_EQ(WholeBoard(server, "open").size(), 1u);
}

TEST_P(ServerOn, RateLimitPerAddress)
{
    const std::string dir = TempDir("server-rate");
    TestServer server(dir, {"--rate-burst", "3", "--rate-per-minute", "2"}, "", Database());
    server.Start();
    ASSERT_GT(server.port, 0) << server.StartError();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(server.Post("/api/v1/tokens", {{"name", "Busy"}}).status, 201);
    }
    EXPECT_EQ(server.Post("/api/v1/tokens", {{"name", "Busy"}}).status, 429);
    EXPECT_EQ(server.Get("/api/v1/boards/ranked").status, 200) << "reading is not limited";
    server.SetClock(server.Clock() + 30'000);
    EXPECT_EQ(server.Post("/api/v1/tokens", {{"name", "Busy"}}).status, 201) << "a token back after half a minute";
    EXPECT_EQ(server.Post("/api/v1/tokens", {{"name", "Busy"}}).status, 429);
}

// Behind a trusted reverse proxy each client has its bucket, named by the
// address the proxy appended; from anyone else the header is not believed.
TEST(Server, RateLimitBehindATrustedProxy)
{
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::vector<std::pair<std::string, int>> requests; // X-Forwarded-For, status
    };
    const std::vector<Case> cases = {
        {"trusted", {"--trusted-proxy", "127.0.0.1"},
         {{"203.0.113.5", 201}, {"203.0.113.5", 429}, {"198.51.100.7", 201}, {"203.0.113.5, 198.51.100.8", 201},
          {"198.51.100.8", 429}}},
        {"not trusted", {"--trusted-proxy", "192.0.2.1"}, {{"203.0.113.5", 201}, {"198.51.100.7", 429}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> options = {"--rate-burst", "1", "--rate-per-minute", "1"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const std::string dir = TempDir(std::string("server-proxy-") + (c.options[1] == "127.0.0.1" ? "trusted" : "not"));
        TestServer server(dir, options);
        server.Start();
        ASSERT_GT(server.port, 0) << server.StartError();
        for (const auto& [forwarded, status] : c.requests) {
            SCOPED_TRACE(forwarded);
            EXPECT_EQ(server.PostRaw("/api/v1/tokens", R"({"name":"Busy"})", "application/json",
                                     {{"X-Forwarded-For", forwarded}})
                          .status,
                      status);
        }
    }
}

// A database the server cannot use stops it at start with one line.
TEST(Server, UnusableDatabaseStopsTheStart)
{
    const std::string dir = TempDir("server-db");
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"not a database", [](const std::string& db) { WriteFile(db, std::string(8192, 'x')); }, "not a database"},
        {"a newer schema",
         [](const std::string& db) {
             sqlite3* handle = nullptr;
             sqlite3_open(db.c_str(), &handle);
             sqlite3_exec(handle, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
             sqlite3_close(handle);
         },
         "newer than this server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir + "/board.sqlite");
        TestServer server(dir);
        c.make(server.db);
        server.Start();
        EXPECT_EQ(server.port, 0);
        EXPECT_EQ(server.WaitForExit(), 1);
        EXPECT_NE(server.StartError().find(c.message), std::string::npos) << server.StartError();
    }
}

// 64 clients submitting and reading at once: every game acknowledged is on
// the board, once.
TEST_P(ServerOn, ConcurrentClients)
{
    const std::string dir = TempDir("server-concurrent");
    TestServer server(dir, {"--no-rate-limit"}, "", Database());
    server.Start();
    ASSERT_GT(server.port, 0) << server.StartError();
    constexpr int kClients = 64;
    constexpr int kGamesEach = 2;
    std::vector<MadeRecord> records;
    const std::string script = DemoScript("esc_early");
    for (int i = 0; i < kClients * kGamesEach; ++i) {
        records.push_back(MakeRecord(script, "Client", 1000 + i));
    }
    std::mutex mutex;
    std::set<int64_t> acknowledged;
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            for (int g = 0; g < kGamesEach; ++g) {
                const std::string& text = records[static_cast<size_t>(c * kGamesEach + g)].text;
                // A full pool answers 503 at once: try again, a bounded number of times.
                for (int attempt = 0; attempt < 100; ++attempt) {
                    const Reply reply = server.Post("/api/v1/games", Submission("open", "Client" + std::to_string(c), text));
                    if (reply.status == 201) {
                        std::lock_guard lock(mutex);
                        acknowledged.insert(reply.body["id"].get<int64_t>());
                        break;
                    }
                    if (reply.status != 503) {
                        ++failures;
                        ADD_FAILURE() << reply.status << " " << reply.text;
                        break;
                    }
                }
                if (server.Get("/api/v1/boards/open?limit=10").status != 200) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& t : clients) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(acknowledged.size(), size_t{kClients * kGamesEach});
    std::set<int64_t> onBoard;
    for (const auto& g : WholeBoard(server, "open")) {
        EXPECT_TRUE(onBoard.insert(g["id"].get<int64_t>()).second) << "twice on the board: " << g;
    }
    EXPECT_EQ(onBoard, acknowledged);
}

// Killed outright in the middle of a burst of submissions and started
// again: every acknowledged game is there and the file is sound.
TEST(Server, KilledMidBurstLosesNothingAcknowledged)
{
    const std::string dir = TempDir("server-kill");
    std::vector<MadeRecord> records;
    const std::string script = DemoScript("esc_early");
    constexpr int kClients = 16;
    constexpr int kGamesEach = 8;
    for (int i = 0; i < kClients * kGamesEach; ++i) {
        records.push_back(MakeRecord(script, "Burst", 5000 + i));
    }
    std::set<int64_t> acknowledged;
    {
        TestServer server(dir, {"--no-rate-limit"});
        server.Start();
        ASSERT_GT(server.port, 0) << server.StartError();
        std::mutex mutex;
        std::condition_variable enough;
        int finished = 0;
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back([&, c] {
                for (int g = 0; g < kGamesEach; ++g) {
                    const Reply reply = server.Post(
                        "/api/v1/games", Submission("open", "Burst", records[static_cast<size_t>(c * kGamesEach + g)].text));
                    if (reply.status == 0) {
                        break; // the server is gone
                    }
                    if (reply.status == 201) {
                        std::lock_guard lock(mutex);
                        acknowledged.insert(reply.body["id"].get<int64_t>());
                        enough.notify_all();
                    }
                }
                std::lock_guard lock(mutex);
                ++finished;
                enough.notify_all();
            });
        }
        {
            std::unique_lock lock(mutex);
            enough.wait(lock, [&] { return acknowledged.size() >= 20 || finished == kClients; });
            EXPECT_GE(acknowledged.size(), 20u) << "the burst was refused";
        }
        server.Kill(SIGKILL);
        for (std::thread& t : clients) {
            t.join();
        }
    }
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open((dir + "/board.sqlite").c_str(), &handle), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &check, nullptr);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(handle);

    TestServer again(dir, {"--no-rate-limit"});
    again.Start();
    ASSERT_GT(again.port, 0) << again.StartError();
    std::set<int64_t> onBoard;
    for (const auto& g : WholeBoard(again, "open")) {
        onBoard.insert(g["id"].get<int64_t>());
    }
    for (int64_t id : acknowledged) {
        EXPECT_EQ(onBoard.count(id), 1u) << "acknowledged game " << id << " lost";
    }
}

// Rows no rule needs are pruned by the server itself, in batches, once its
// clock says a round is due: rate buckets refilled to full and unused tokens
// a day past their expiry. What is live works as before: a bucket still
// limits, an unexpired token is spent once; a spent token still refuses its
// game sent again; a pruned address starts with a full bucket; the games
// and the daily secret stay.
TEST_P(ServerOn, OldRowsArePruned)
{
    const std::string dir = TempDir("server-prune");
    TestServer server(dir,
                      {"--rate-burst", "2", "--rate-per-minute", "1", "--trusted-proxy", "127.0.0.1",
                       "--token-lifetime-s", "3600", "--prune-every-s", "600", "--prune-batch", "7"},
                      "", Database());
    server.Start();
    ASSERT_GT(server.port, 0) << server.StartError();
    auto post = [&](const std::string& from, const std::string& path, const nlohmann::json& body) {
        return server.PostRaw(path, body.dump(), "application/json", {{"X-Forwarded-For", from}});
    };
    auto ranked = [&](const Reply& token, const MadeRecord& record) {
        nlohmann::json j = Submission("ranked", token.body["name"], record.text);
        j["token"] = token.body["token"];
        return j;
    };
    auto prunedLines = [&] {
        std::vector<std::string> lines;
        for (const std::string& line : Lines(ReadFile(dir + "/server.log"))) {
            if (line.find(" pruned ") != std::string::npos) {
                lines.push_back(line.substr(line.find(" pruned ") + 1));
            }
        }
        return lines;
    };
    auto waitForRounds = [&](size_t rounds) {
        for (int i = 0; i < 6000 && prunedLines().size() < rounds; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return prunedLines();
    };
    const std::string script = DemoScript("esc_early");

    // A ranked game kept (its token spent), and twenty tokens never used.
    const Reply spent = post("192.0.2.1", "/api/v1/tokens", {{"name", "Ranker"}});
    ASSERT_EQ(spent.status, 201) << spent.text;
    const MadeRecord kept = MakeRecord(script, "Ranker", spent.body["seed"].get<uint32_t>());
    server.SetClock(spent.body["issued_ms"].get<int64_t>() + PlayMs(kept.frames) * 105 / 100);
    ASSERT_EQ(post("192.0.2.1", "/api/v1/games", ranked(spent, kept)).status, 201);
    std::vector<Reply> stale;
    for (int i = 0; i < 20; ++i) {
        stale.push_back(post("198.51.100." + std::to_string(i), "/api/v1/tokens", {{"name", "Idle"}}));
        ASSERT_EQ(stale.back().status, 201) << stale.back().text;
    }
    // The first request's round found nothing to prune.
    EXPECT_EQ(waitForRounds(1), std::vector<std::string>{"pruned 0 rate buckets and 0 tokens"});
    EXPECT_EQ(Count(dir, "SELECT COUNT(*) FROM rate_buckets"), 21);
    EXPECT_EQ(Count(dir, "SELECT COUNT(*) FROM tokens"), 21);

    // Three days on: the next request's round prunes everything of then,
    // seven rows a transaction, and nothing of now.
    server.SetClock(server.Clock() + 3 * 24 * 3600 * 1000);
    const Reply late = post("203.0.113.9", "/api/v1/tokens", {{"name", "Late"}});
    ASSERT_EQ(late.status, 201) << late.text;
    for (int status : {201, 201, 429}) {
        EXPECT_EQ(post("203.0.113.10", "/api/v1/tokens", {{"name", "Busy"}}).status, status);
    }
    const std::vector<std::string> rounds = waitForRounds(2);
    ASSERT_EQ(rounds.size(), 2u);
    EXPECT_EQ(rounds[1], "pruned 21 rate buckets and 20 tokens");
    EXPECT_EQ(Count(dir, "SELECT COUNT(*) FROM rate_buckets"), 2);
    EXPECT_EQ(Count(dir, "SELECT COUNT(*) FROM tokens"), 4) << "the spent one, Late's and Busy's two";

    // The live bucket still limits; an address pruned has a full one.
    EXPECT_EQ(post("203.0.113.10", "/api/v1/tokens", {{"name", "Busy"}}).status, 429);
    for (int status : {201, 201, 429}) {
        EXPECT_EQ(post("198.51.100.3", "/api/v1/tokens", {{"name", "Back"}}).status, status);
    }
    // The live token is spent once; the spent one still says so; a pruned
    // one is unknown.
    const MadeRecord fresh = MakeRecord(script, "Late", late.body["seed"].get<uint32_t>());
    server.SetClock(late.body["issued_ms"].get<int64_t>() + PlayMs(fresh.frames) * 105 / 100);
    EXPECT_EQ(post("192.0.2.2", "/api/v1/games", ranked(late, fresh)).status, 201);
    EXPECT_EQ(post("192.0.2.3", "/api/v1/games", ranked(late, fresh)).status, 409);
    const Reply again = post("192.0.2.4", "/api/v1/games", ranked(spent, kept));
    EXPECT_EQ(again.status, 409) << again.text;
    EXPECT_NE(again.text.find("token is used"), std::string::npos) << again.text;
    EXPECT_EQ(post("192.0.2.5", "/api/v1/games", ranked(stale[0], fresh)).status, 400);
    EXPECT_EQ(Count(dir, "SELECT COUNT(*) FROM games"), 2);
    EXPECT_EQ(Count(dir, "SELECT COUNT(*) FROM secrets"), 1);
}
