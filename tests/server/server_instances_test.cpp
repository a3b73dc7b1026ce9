// Several server instances on one PostgreSQL database, as behind a load
// balancer: they share the boards, the tokens, the rate limits and the
// daily secret, and ride out the database restarting and each other dying.
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

#include "platform/pc.h"
#include "tests/server/pg_cluster.h"
#include "tests/server/server_fixture.h"
#include "tests/test_support.h"

namespace {

nlohmann::json Submission(const std::string& board, const std::string& name, const std::string& record)
{
    return {{"board", board}, {"name", name}, {"record", record}};
}

// Two instances on one fresh cluster; their clock file is shared.
struct TwoInstances {
    explicit TwoInstances(const std::string& name, std::vector<std::string> extra = {"--no-rate-limit"})
        : dir(TempDir(name)), a(dir, extra, "", cluster.Url()), b(dir, extra, "", cluster.Url())
    {
        EXPECT_EQ(cluster.Error(), "");
        a.Start();
        b.Start();
        EXPECT_GT(a.port, 0) << a.StartError();
        EXPECT_GT(b.port, 0) << b.StartError();
    }
    PgCluster cluster;
    std::string dir;
    TestServer a;
    TestServer b;
};

std::vector<MadeRecord> OpenGames(int count, uint32_t firstSeed)
{
    std::vector<MadeRecord> records;
    const std::string script = DemoScript("esc_early");
    for (int i = 0; i < count; ++i) {
        records.push_back(MakeRecord(script, "Burst", firstSeed + static_cast<uint32_t>(i)));
    }
    return records;
}

std::set<int64_t> BoardIds(TestServer& server)
{
    std::set<int64_t> ids;
    for (const auto& g : WholeBoard(server, "open")) {
        EXPECT_TRUE(ids.insert(g["id"].get<int64_t>()).second) << "twice on the board: " << g;
    }
    return ids;
}

} // namespace

// A game sent to one is on the other's board at once; a token issued by one
// is spent once on the other, even by two submissions racing on both; the
// daily seed and the rate limit are the same whichever answers.
TEST(ServerInstances, ShareBoardsTokensAndLimits)
{
    TwoInstances two("instances-share");
    ASSERT_TRUE(two.a.port > 0 && two.b.port > 0);

    const MadeRecord open = MakeRecord(DemoScript("esc_early"), "Opener", 31);
    const Reply sent = two.a.Post("/api/v1/games", Submission("open", "Opener", open.text));
    ASSERT_EQ(sent.status, 201) << sent.text;
    const std::string id = std::to_string(sent.body["id"].get<int64_t>());
    EXPECT_EQ(two.b.Get("/api/v1/games/" + id).body["score"], open.score);
    EXPECT_EQ(two.b.Get("/api/v1/games/" + id + "/script").text, open.text);
    EXPECT_EQ(two.b.Post("/api/v1/games", Submission("open", "Copier", open.text)).status, 409);

    EXPECT_EQ(two.a.Get("/api/v1/daily").body["seed"], two.b.Get("/api/v1/daily").body["seed"]);

    // Spent on B, refused on A; two games with one token, racing on both
    // instances: one is kept.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "one after the other" : "racing");
        const Reply token = two.a.Post("/api/v1/tokens", {{"name", "Ranker"}});
        ASSERT_EQ(token.status, 201) << token.text;
        const uint32_t seed = token.body["seed"];
        const MadeRecord first = MakeRecord(DemoScript("esc_early"), "Ranker", seed);
        const MadeRecord second = MakeRecord(DemoScript("esc_early") + "9999 key space\n", "Ranker", seed);
        ASSERT_EQ(first.exitCode, pc::kExitNormal);
        two.a.SetClock(token.body["issued_ms"].get<int64_t>() + int64_t{first.frames} * 1000 * 1000 / 70086 * 105 / 100);
        auto ranked = [&](const MadeRecord& r) {
            nlohmann::json j = Submission("ranked", "Ranker", r.text);
            j["token"] = token.body["token"];
            return j;
        };
        Reply onB;
        Reply onA;
        if (round == 0) {
            onB = two.b.Post("/api/v1/games", ranked(first));
            onA = two.a.Post("/api/v1/games", ranked(second));
            EXPECT_EQ(onB.status, 201) << onB.text;
            EXPECT_EQ(onA.status, 409) << onA.text;
            EXPECT_NE(onA.text.find("token is used"), std::string::npos) << onA.text;
        } else {
            std::thread racer([&] { onB = two.b.Post("/api/v1/games", ranked(first)); });
            onA = two.a.Post("/api/v1/games", ranked(second));
            racer.join();
            EXPECT_EQ(std::multiset<int>({onA.status, onB.status}), std::multiset<int>({201, 409}))
                << onA.text << onB.text;
        }
    }
    EXPECT_EQ(WholeBoard(two.b, "ranked").size(), 2u);

    // Two limited instances on the same database: one bucket per address.
    const std::vector<std::string> limited = {"--rate-burst", "3", "--rate-per-minute", "1"};
    TestServer c(two.dir, limited, "", two.cluster.Url());
    TestServer d(two.dir, limited, "", two.cluster.Url());
    c.Start();
    d.Start();
    ASSERT_TRUE(c.port > 0 && d.port > 0) << c.StartError() << d.StartError();
    EXPECT_EQ(c.Post("/api/v1/tokens", {{"name", "Busy"}}).status, 201);
    EXPECT_EQ(d.Post("/api/v1/tokens", {{"name", "Busy"}}).status, 201);
    EXPECT_EQ(c.Post("/api/v1/tokens", {{"name", "Busy"}}).status, 201);
    EXPECT_EQ(d.Post("/api/v1/tokens", {{"name", "Busy"}}).status, 429);
    EXPECT_EQ(c.Post("/api/v1/tokens", {{"name", "Busy"}}).status, 429);
}

// 64 clients spread over both instances: every acknowledged game kept once.
TEST(ServerInstances, ConcurrentClientsOnBoth)
{
    TwoInstances two("instances-concurrent");
    ASSERT_TRUE(two.a.port > 0 && two.b.port > 0);
    constexpr int kClients = 64;
    constexpr int kGamesEach = 2;
    const std::vector<MadeRecord> records = OpenGames(kClients * kGamesEach, 2000);
    std::mutex mutex;
    std::set<int64_t> acknowledged;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            TestServer& server = c % 2 ? two.a : two.b;
            for (int g = 0; g < kGamesEach; ++g) {
                const std::string& text = records[static_cast<size_t>(c * kGamesEach + g)].text;
                // A full verifier queue answers 503 at once: try again, a bounded number of times.
                for (int attempt = 0; attempt < 100; ++attempt) {
                    const Reply reply = server.Post("/api/v1/games", Submission("open", "Client", text));
                    if (reply.status == 201) {
                        std::lock_guard lock(mutex);
                        acknowledged.insert(reply.body["id"].get<int64_t>());
                        break;
                    }
                    if (reply.status != 503) {
                        ADD_FAILURE() << reply.status << " " << reply.text;
                        break;
                    }
                }
                EXPECT_EQ(server.Get("/api/v1/boards/open?limit=10").status, 200);
            }
        });
    }
    for (std::thread& t : clients) {
        t.join();
    }
    EXPECT_EQ(acknowledged.size(), size_t{kClients * kGamesEach});
    EXPECT_EQ(BoardIds(two.a), acknowledged);
}

namespace {

// Clients sending games to the instances, spread over them, each game
// until it is kept; a client stops when its instance is gone. While held,
// a client answered 503 waits for Resume before it tries again.
class Burst {
public:
    Burst(std::vector<TestServer*> servers, const std::vector<MadeRecord>& records, int clients)
        : records_(records), clients_(static_cast<size_t>(clients))
    {
        const size_t each = records.size() / clients_;
        for (size_t c = 0; c < clients_; ++c) {
            threads_.emplace_back([this, servers, c, each] {
                TestServer& server = *servers[c % servers.size()];
                for (size_t g = 0; g < each && Send(server, records_[c * each + g].text); ++g) {
                }
                std::lock_guard lock(mutex_);
                ++done_;
                changed_.notify_all();
            });
        }
    }
    ~Burst() { Join(); }

    void Join()
    {
        for (std::thread& t : threads_) {
            if (t.joinable()) {
                t.join();
            }
        }
    }
    void WaitForAcknowledged(size_t count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return acknowledged.size() >= count || done_ == clients_; });
    }
    void Hold()
    {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void Resume()
    {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }

    std::set<int64_t> acknowledged;
    int copiesAfterRetry = 0; // kept by an earlier try whose answer was a 503
    int lost = 0;             // no answer: the instance is gone

private:
    // False when the instance is gone.
    bool Send(TestServer& server, const std::string& text)
    {
        bool retried = false;
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const Reply reply = server.Post("/api/v1/games", Submission("open", "Burst", text));
            std::unique_lock lock(mutex_);
            switch (reply.status) {
            case 201:
                acknowledged.insert(reply.body["id"].get<int64_t>());
                changed_.notify_all();
                return true;
            case 503:
                retried = true;
                changed_.wait(lock, [&] { return !held_; });
                continue;
            case 0:
                ++lost;
                return false;
            case 409:
                if (retried) {
                    ++copiesAfterRetry;
                    return true;
                }
                [[fallthrough]];
            default:
                ADD_FAILURE() << reply.status << " " << reply.text;
                return true;
            }
        }
        ADD_FAILURE() << "never kept";
        return true;
    }

    const std::vector<MadeRecord>& records_;
    const size_t clients_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    size_t done_ = 0;
};

} // namespace

// The database stopped and started again in the middle of a burst: the
// instances answer 503 meanwhile, recover by themselves, and every
// acknowledged game is kept, once.
TEST(ServerInstances, DatabaseRestartMidBurst)
{
    TwoInstances two("instances-restart");
    ASSERT_TRUE(two.a.port > 0 && two.b.port > 0);
    const std::vector<MadeRecord> records = OpenGames(16 * 6, 3000);
    std::set<int64_t> acknowledged;
    {
        Burst burst({&two.a, &two.b}, records, 16);
        burst.WaitForAcknowledged(10);
        burst.Hold();
        ASSERT_TRUE(two.cluster.Stop());
        EXPECT_EQ(two.a.Get("/api/v1/boards/open").status, 503);
        EXPECT_EQ(two.b.Get("/api/v1/boards/open").status, 503);
        ASSERT_TRUE(two.cluster.Start());
        burst.Resume();
        burst.Join();
        EXPECT_EQ(burst.lost, 0);
        EXPECT_EQ(burst.acknowledged.size() + static_cast<size_t>(burst.copiesAfterRetry), records.size());
        acknowledged = burst.acknowledged;
    }
    const std::set<int64_t> kept = BoardIds(two.b);
    for (int64_t id : acknowledged) {
        EXPECT_EQ(kept.count(id), 1u) << "acknowledged game " << id << " lost";
    }
    EXPECT_EQ(kept.size(), records.size()) << "each game kept once";
    const MadeRecord after = MakeRecord(DemoScript("esc_early"), "After", 99);
    EXPECT_EQ(two.a.Post("/api/v1/games", Submission("open", "After", after.text)).status, 201);
}

// One instance killed outright in a burst: the other goes on serving, and
// what either acknowledged is kept.
TEST(ServerInstances, OneKilledTheOtherGoesOn)
{
    TwoInstances two("instances-kill");
    ASSERT_TRUE(two.a.port > 0 && two.b.port > 0);
    const std::vector<MadeRecord> records = OpenGames(16 * 6, 4000);
    std::set<int64_t> acknowledged;
    {
        Burst burst({&two.a, &two.b}, records, 16);
        burst.WaitForAcknowledged(10);
        two.a.Kill(SIGKILL);
        burst.Join();
        acknowledged = burst.acknowledged;
    }
    const std::set<int64_t> kept = BoardIds(two.b);
    for (int64_t id : acknowledged) {
        EXPECT_EQ(kept.count(id), 1u) << "acknowledged game " << id << " lost";
    }
    const MadeRecord after = MakeRecord(DemoScript("esc_early"), "After", 98);
    EXPECT_EQ(two.b.Post("/api/v1/games", Submission("open", "After", after.text)).status, 201);
}

// A database the server cannot use stops it at start with one line.
TEST(ServerInstances, UnusableDatabaseStopsTheStart)
{
    PgCluster cluster;
    ASSERT_EQ(cluster.Error(), "");
    const std::string dir = TempDir("instances-db");
    struct Case {
        const char* what;
        std::string url;
        std::function<void()> make;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no server there", "postgresql://brodenhaim@/postgres?host=" + dir, [] {}, "database:"},
        {"a newer schema", cluster.Url(),
         [&] { ASSERT_TRUE(cluster.Sql("CREATE TABLE schema_version (version INTEGER); INSERT INTO schema_version VALUES (99)")); },
         "newer than this server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        TestServer server(dir, {}, "", c.url);
        server.Start();
        EXPECT_EQ(server.port, 0);
        EXPECT_EQ(server.WaitForExit(), 1);
        EXPECT_NE(server.StartError().find(c.message), std::string::npos) << server.StartError();
        EXPECT_EQ(server.StartError().find("host="), std::string::npos) << "the URL is not written out";
    }
}

// Three instances pruning one backlog at once, while clients take from the
// buckets being pruned: every stale row is removed once, no live one, no
// request fails, and a bucket taken meanwhile still limits.
TEST(ServerInstances, PruneTogether)
{
    PgCluster cluster;
    ASSERT_EQ(cluster.Error(), "");
    const std::string dir = TempDir("instances-prune");
    const std::vector<std::string> options = {"--rate-burst", "1", "--rate-per-minute", "1", "--trusted-proxy",
                                              "127.0.0.1", "--prune-batch", "100"};
    std::vector<std::unique_ptr<TestServer>> servers;
    for (int i = 0; i < 3; ++i) {
        // A folder each, for its log; their clocks stay where they start.
        const std::string own = dir + "/" + std::to_string(i);
        std::filesystem::create_directories(own);
        servers.push_back(std::make_unique<TestServer>(own, options, "", cluster.Url()));
        servers.back()->Start();
        ASSERT_GT(servers.back()->port, 0) << servers.back()->StartError();
    }
    // The backlog, as of the servers' clock: 3000 idle buckets, 3000 unused
    // tokens two days past their expiry and 100 spent ones; and what is
    // live: 60 empty buckets and 50 tokens still to be spent.
    const int64_t now = servers[0]->Clock();
    const std::string day = std::to_string(24ll * 3600 * 1000);
    ASSERT_TRUE(cluster.Sql(
        "INSERT INTO rate_buckets SELECT '10.0.' || i, 1000, " + std::to_string(now) + " - " + day +
        " FROM generate_series(1, 3000) i;"
        "INSERT INTO rate_buckets SELECT '10.1.' || i, 0, " + std::to_string(now) + " FROM generate_series(1, 60) i;"
        "INSERT INTO tokens SELECT 'stale' || i, 'Idle', i, 0, " + std::to_string(now) + " - 2 * " + day +
        ", i <= 100 FROM generate_series(1, 3100) i;"
        "INSERT INTO tokens SELECT 'live' || i, 'Idle', i, 0, " + std::to_string(now) + " + 3600000, FALSE"
        " FROM generate_series(1, 50) i;"));

    // Every instance is asked at once, from addresses of the backlog (a
    // full bucket: allowed) and of the live ones (empty: refused).
    std::vector<std::thread> clients;
    std::mutex mutex;
    std::vector<std::string> wrong;
    for (int t = 0; t < 6; ++t) {
        clients.emplace_back([&, t] {
            TestServer& server = *servers[t % 3];
            for (int i = 0; i < 10; ++i) {
                const bool idle = i % 2 == 0;
                const std::string from = (idle ? "10.0." : "10.1.") + std::to_string(1 + t * 10 + i);
                const Reply r = server.PostRaw("/api/v1/tokens", R"({"name":"Busy"})", "application/json",
                                               {{"X-Forwarded-For", from}});
                if (r.status != (idle ? 201 : 429)) {
                    std::lock_guard lock(mutex);
                    wrong.push_back(from + ": " + std::to_string(r.status) + " " + r.text);
                }
            }
        });
    }
    for (std::thread& c : clients) {
        c.join();
    }
    EXPECT_EQ(wrong, std::vector<std::string>{});

    // Each instance's round ends with its line; together they pruned every
    // stale token once and every idle bucket no client took from first.
    int64_t buckets = 0;
    int64_t tokens = 0;
    for (auto& server : servers) {
        std::string line;
        for (int i = 0; i < 6000 && line.empty(); ++i) {
            for (const std::string& l : Lines(ReadFile(server->dir + "/server.log"))) {
                if (l.find(" pruned ") != std::string::npos) {
                    line = l;
                }
            }
            if (line.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        long long b = 0;
        long long k = 0;
        ASSERT_EQ(std::sscanf(line.substr(line.find(" pruned ")).c_str(), " pruned %lld rate buckets and %lld tokens",
                              &b, &k), 2) << line;
        buckets += b;
        tokens += k;
        EXPECT_EQ(ReadFile(server->dir + "/server.log").find("pruning "), std::string::npos)
            << ReadFile(server->dir + "/server.log");
    }
    EXPECT_EQ(tokens, 3000);
    EXPECT_GE(buckets, 3000 - 30);
    EXPECT_LE(buckets, 3000);
    EXPECT_EQ(cluster.Value("SELECT COUNT(*) FROM tokens"), "180") << "the spent, the live and the new ones";
    EXPECT_EQ(cluster.Value("SELECT COUNT(*) FROM rate_buckets WHERE address LIKE '10.0.%'"), "30")
        << "the buckets taken from";
    EXPECT_EQ(cluster.Value("SELECT COUNT(*) FROM rate_buckets WHERE address LIKE '10.1.%'"), "60");
    // A bucket taken from during the prune still limits, on any instance.
    for (auto& server : servers) {
        EXPECT_EQ(server->PostRaw("/api/v1/tokens", R"({"name":"Busy"})", "application/json",
                                  {{"X-Forwarded-For", "10.0.1"}}).status, 429);
    }
}
