// The desktop program and a real board: --submit sends a kept game (to
// the daily board when it is the day's game), --daily plays the day's seed,
// the server is taken from --server or the preferences.
#include <filesystem>
#include <gtest/gtest.h>

#include "hosts/common/exit_codes.h"
#include "tests/server/server_fixture.h"
#include "tests/test_support.h"

namespace {

// Runs the desktop program against a board server started for the test. SetUp points the data and
// config homes into a temporary directory, so kept games and preferences are the test's own, then
// starts the server and puts its address into url_. Keep imports a demo game under a chosen seed,
// and the test submits it by its number in the order kept. TearDown lets the server go before it
// removes the directory the server was given.
class DesktopClient : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = TempDir("desktop-client");
        // The final 1 replaces a value already in the environment, which keeps the program away
        // from the real data of whoever runs the tests.
        setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
        server_ = std::make_unique<TestServer>(dir_, std::vector<std::string>{"--no-rate-limit"});
        server_->Start();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // server without a port; TearDown still follows.
        ASSERT_GT(server_->port, 0) << server_->StartError();
        url_ = "http://127.0.0.1:" + std::to_string(server_->port);
    }
    void TearDown() override
    {
        server_.reset();
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(dir_);
    }

    // Keeps the esc_early demo played with `seed`, as --import does.
    void Keep(uint32_t seed)
    {
        // The demo's own seed line is dropped and the wanted one put first, which leaves a single
        // seed in the script.
        WriteFile(dir_ + "/game.script", "seed " + std::to_string(seed) + "\n" + WithoutSeed(DemoScript("esc_early")));
        const RunResult r = RunGame({"--import", dir_ + "/game.script"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    static std::string WithoutSeed(const std::string& script)
    {
        std::string kept;
        for (const std::string& line : Lines(script)) {
            // rfind with position 0 matches only at the start of the line, so "seed " further
            // along does not drop it.
            if (line.rfind("seed ", 0) != 0) {
                kept += line + "\n";
            }
        }
        return kept;
    }

    std::string dir_;
    std::string url_;
    std::unique_ptr<TestServer> server_;
};

} // namespace

TEST_F(DesktopClient, SubmitsKeptGamesToTheirBoards)
{
    const uint32_t daily = server_->Get("/api/v1/daily").body["seed"];
    // Game 1 must not be the day's game, or it would go to the daily board: should the day's seed
    // be 77, it takes 78.
    Keep(daily == 77 ? 78 : 77);
    Keep(daily);

    RunResult r = RunGame({"--submit", "1", "--server", url_});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("on the open board: rank 1"), std::string::npos) << r.out;
    const auto open = WholeBoard(*server_, "open");
    ASSERT_EQ(open.size(), 1u);

    // The server from the preferences; the day's game to the daily board.
    std::filesystem::create_directories(dir_ + "/config/brodenhaim");
    // The address ends in a slash here, unlike url_, and has to work all the same. The next submit
    // names no server, so it can only come from this file.
    WriteFile(dir_ + "/config/brodenhaim/brodenhaim.conf", "server = " + url_ + "/\n");
    r = RunGame({"--submit", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("on the daily board"), std::string::npos) << r.out;
    EXPECT_EQ(server_->Get("/api/v1/boards/daily").body["games"].size(), 1u);

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    // The preferences still name the running server, so the repeated game gets as far as the board
    // and is turned down there, with kExitBoardFailed. The other cases are wrong input and end
    // with kExitBadInput.
    const std::vector<Case> cases = {
        {"a game sent twice", {"--submit", "1"}, kExitBoardFailed, "copy"},
        {"no such kept game", {"--submit", "9"}, kExitBadInput, ""},
        {"not an id", {"--submit", "one"}, kExitBadInput, "not a game id"},
        {"not an http address", {"--submit", "1", "--server", "file:///etc/passwd"}, kExitBadInput, "not an http"},
        {"with a game option", {"--submit", "1", "--seed", "5"}, kExitBadInput, "no game options"},
        {"--daily with --seed", {"--daily", "--seed", "5"}, kExitBadInput, "cannot be used with --seed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r = RunGame(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // None of the failed calls may have added a game.
    EXPECT_EQ(WholeBoard(*server_, "open").size(), 1u);

    // With the file gone no server is known, which also shows that the address given by --server
    // earlier was not kept.
    std::filesystem::remove(dir_ + "/config/brodenhaim/brodenhaim.conf");
    r = RunGame({"--submit", "1"});
    EXPECT_EQ(r.exitCode, kExitBadInput);
    EXPECT_NE(r.err.find("no board server"), std::string::npos) << r.err;
    server_->Kill(SIGKILL);
    // The address is still well formed but nobody answers there, so this counts as a board failure
    // and not as bad input.
    r = RunGame({"--submit", "1", "--server", url_});
    EXPECT_EQ(r.exitCode, kExitBoardFailed);
    EXPECT_NE(r.err.find("cannot reach the board"), std::string::npos) << r.err;
}

// --daily plays the game --seed plays with the day's seed.
TEST_F(DesktopClient, DailyPlaysTheDaysSeed)
{
    const uint32_t daily = server_->Get("/api/v1/daily").body["seed"];
    WriteFile(dir_ + "/game.script", DemoScript("esc_early"));
    const RunResult played = RunGame({"--daily", "--server", url_, "--headless", "--script", dir_ + "/game.script",
                                      "--digests", dir_ + "/daily.digests"});
    ASSERT_EQ(played.exitCode, 0) << played.err;
    EXPECT_NE(played.err.find("seed " + std::to_string(daily)), std::string::npos) << played.err;
    // The second run gets the same number by hand and the same script, so the seed's origin is the
    // only difference between the two.
    const RunResult seeded = RunGame({"--seed", std::to_string(daily), "--headless", "--script",
                                      dir_ + "/game.script", "--digests", dir_ + "/seeded.digests"});
    ASSERT_EQ(seeded.exitCode, 0) << seeded.err;
    // Equal digest files mean that both games ran alike, not merely that the right seed was
    // printed.
    EXPECT_EQ(ReadFile(dir_ + "/daily.digests"), ReadFile(dir_ + "/seeded.digests"));
}
