// Whole games: the autopilot playing in-process and through the headless
// host, a game started at level 18, and a game without any input.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "autopilot.h"
#include "game/frame_loop.h"
#include "game/main_sequence.h"
#include "game/state.h"
#include "render/surfaces.h"
#include "render/text.h"
#include "rules_fixture.h"

namespace {

// Plays whole games and checks the states recorded frame by frame. The autopilot tests boot an
// AutopilotHost, let the game run to its end against it and only then read host.states. Two of
// them compare that list with a second run of the same game, once from the recorded script and
// once through the control protocol. ExpectSoundState holds the bounds of a single frame, and
// Units folds lives and energy into one number, so that a loss still shows when a life goes and
// the bar refills.
constexpr uint32_t kSeed = 1996;

// What holds at the end of every frame of play; the last frame may have
// spent the last life.
void ExpectSoundState(const nlohmann::json& s, bool last)
{
    SCOPED_TRACE(testing::Message() << "frame " << s["frame"]);
    const int energy = s["energy"];
    const int lives = s["lives"];
    // Energy is never seen at 0: the loss of the last unit takes a life and refills the bar to 7
    // within the same frame.
    EXPECT_TRUE(energy >= 1 && energy <= 7);
    // Tested both ways: -1 lives without the game-over flag fails, and so does the flag with a
    // life left.
    EXPECT_EQ(lives == -1, s["gameOver"] == 1);
    EXPECT_TRUE(lives >= (last ? -1 : 0) && lives <= 3);
    // Ten catches finish a level, so a count of ten must not survive to the end of a frame.
    EXPECT_LE(s["catchCount"], 9);
    EXPECT_TRUE(s["level"] >= 1 && s["level"] <= 19);
    const int dropX = s["dropX"];
    // Drops fall in columns 39 apart starting at 37: 37, 76, 115, 154 and so on.
    EXPECT_EQ((dropX - 37) % 39, 0);
    EXPECT_TRUE(s["dropY"] >= 44 && s["dropY"] <= 175);
    const int falling = s["signActive"].get<int>() + s["heartActive"].get<int>() + s["magicActive"].get<int>();
    EXPECT_LE(falling, 1);
    // With the sum held to 0 or 1, bonusActive has to be set exactly while a sign, a heart or a
    // magic is falling.
    EXPECT_EQ(s["bonusActive"], falling);
    EXPECT_TRUE(s["rollerTick"] >= 1 && s["rollerTick"] <= 7);
    EXPECT_LE(s["rollerFrame"], 1);
    EXPECT_LE(s["walkFrame"], 1);
    EXPECT_TRUE(s["playerX"] >= 10 && s["playerX"] <= 290);
}

// Units of energy left in the game: seven for each spare life plus the bar.
int Units(const nlohmann::json& s)
{
    // A fresh game has 3 * 7 + 7 = 28 units, a finished one -1 * 7 + 7 = 0. Going from 2 lives and
    // energy 1 to 1 life and energy 7 is 15 to 14, one unit lost.
    return s["lives"].get<int>() * 7 + s["energy"].get<int>();
}

TEST(Autopilot, PlaysAWholeGameThatTheHeadlessHostReplaysFrameForFrame)
{
    AutopilotHost host(kSeed);
    host.Boot();
    GameMain();
    ASSERT_FALSE(host.states.empty());
    const nlohmann::json& last = host.states.back();
    EXPECT_EQ(last["gameOver"], 1);
    EXPECT_EQ(last["level"], 19);
    EXPECT_EQ(host.keysTyped, 2) << "the title and the game-over message";
    int catches = 0;
    int hits = 0;
    for (size_t i = 0; i < host.states.size(); ++i) {
        ExpectSoundState(host.states[i], i + 1 == host.states.size());
        if (i > 0) {
            const int gained = host.states[i]["score"].get<int>() - host.states[i - 1]["score"].get<int>();
            // The gain is taken apart by digits: signs pay whole hundreds, a catch 10 and a roller
            // hit 5. A gain of 115 gives 15 / 10 = 1 catch and 5 / 5 = 1 hit.
            catches += gained % 100 / 10;
            hits += gained % 10 / 5;
        }
    }
    EXPECT_EQ(catches, 180) << "ten on each of the levels 1 to 18, none on 19";
    EXPECT_GT(hits, 0) << "the roller was shot";

    // The same game from the recorded input, headless.
    const std::string dir = TempDir("autopilot");
    WriteFile(dir + "/game.txt", host.Script());
    RunResult run = RunGame({"--headless", "--script", dir + "/game.txt", "--state", dir + "/states.jsonl"});
    EXPECT_EQ(run.exitCode, pc::kExitNormal) << run.err;
    const std::vector<nlohmann::json> replayed = ReadStateLines(dir + "/states.jsonl");
    // Equal lengths come first, because the loop below indexes both lists with the same i.
    ASSERT_EQ(replayed.size(), host.states.size());
    for (size_t i = 0; i < replayed.size(); ++i) {
        ASSERT_EQ(replayed[i], nlohmann::json(host.states[i])) << "frame " << i + 1;
    }
    std::filesystem::remove_all(dir);
}

TEST(Autopilot, PlaysTheSameGameThroughTheControlProtocol)
{
    AutopilotHost host(kSeed);
    host.Boot();
    GameMain();
    int exitCode = -1;
    std::string lastReply;
    const std::vector<nlohmann::json> states = PlayThroughControl(kSeed, exitCode, lastReply);
    EXPECT_EQ(exitCode, pc::kExitNormal);
    // The closing reply has to name the same frame count as the in-process host, so a run that
    // stops early or late shows here too.
    EXPECT_EQ(lastReply, "ok frame=" + std::to_string(host.frames) + " phase=ended exit=0");
    ASSERT_EQ(states.size(), host.states.size());
    for (size_t i = 0; i < states.size(); ++i) {
        ASSERT_EQ(states[i], nlohmann::json(host.states[i])) << "frame " << i + 1;
    }
}

TEST(Autopilot, FromLevelEighteenReachesNineteenWhereNoDropIsCaught)
{
    AutopilotHost host(kSeed);
    host.Boot();
    LoadRomFont();
    AllocateBuffers();
    // Play is set up by hand, without GameMain. The drop column and level are written after this
    // call, so they are the values RunFrameLoop starts from; 154 is 37 + 3 * 39, a proper column.
    SetStartOfPlay();
    gameState.dropX = 154;
    gameState.level = 18;
    RunFrameLoop();
    ASSERT_FALSE(host.states.empty());
    EXPECT_EQ(host.states.back()["gameOver"], 1);
    EXPECT_EQ(host.states.back()["level"], 19);
    int missedUnderThePlayer = 0;
    for (size_t i = 1; i < host.states.size(); ++i) {
        const nlohmann::json& before = host.states[i - 1];
        const nlohmann::json& after = host.states[i];
        // The step from 18 to 19 is left out as well, since its gain can still hold the catch that
        // finished level 18.
        if (before["level"] != 19) {
            continue;
        }
        EXPECT_EQ(after["level"], 19);
        EXPECT_EQ(after["catchCount"], 0);
        const int gained = after["score"].get<int>() - before["score"].get<int>();
        EXPECT_TRUE(gained == 0 || gained == 5) << "only the roller scores";
        const int reach = before["playerX"].get<int>() - before["dropX"].get<int>();
        // A drop back at 44 has ended its fall in this frame. The distance comes from the frame
        // before, as dropX may already be the new drop's column: player 160 and drop 154 give a
        // reach of 6, inside the window.
        if (reach >= -7 && reach <= 7 && after["dropY"] == 44 && Units(after) < Units(before)) {
            ++missedUnderThePlayer;
        }
    }
    EXPECT_GT(missedUnderThePlayer, 20) << "the drops passed right over the player";
}

TEST(Game, WithoutInputAllTwentyEightUnitsRunOutAndTheMessageWaitsForAKey)
{
    struct Case {
        const char* script;
        int exitCode;
    };
    const Case cases[] = {
        {"0 key space\n9999999 key space\n", pc::kExitNormal},
        {"0 key space\n", pc::kExitBreak}, // no key left for the game-over message
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string dir = TempDir("noinput");
        WriteFile(dir + "/s.txt", c.script);
        RunResult run = RunGame({"--headless", "--seed", "77", "--script", dir + "/s.txt", "--state",
                                 dir + "/states.jsonl", "--text", dir + "/text.txt"});
        EXPECT_EQ(run.exitCode, c.exitCode);
        const std::vector<nlohmann::json> states = ReadStateLines(dir + "/states.jsonl");
        ASSERT_FALSE(states.empty());
        // The first recorded frame has no predecessor, so its loss is measured against the full
        // 28.
        int lost = 28 - Units(states[0]);
        for (size_t i = 1; i < states.size(); ++i) {
            ExpectSoundState(states[i], i + 1 == states.size());
            const int change = Units(states[i]) - Units(states[i - 1]);
            // Only falls are added up. Units won back are not set against them, so the total may
            // pass 28 and is tested with GE.
            if (change < 0) {
                lost -= change;
            }
            EXPECT_EQ(states[i]["score"].get<int>() % 100, 0) << "nothing caught but bonus signs";
        }
        EXPECT_EQ(states.back()["gameOver"], 1);
        EXPECT_EQ(Units(states.back()), 0);
        EXPECT_GE(lost, 28);
        // rfind at position 0 asks whether the text begins with the word. Both sides are bools, so
        // the case that ends in a break must not show the credits.
        EXPECT_EQ(ReadFile(dir + "/text.txt").rfind("BRODENHAIM", 0) == 0, c.exitCode == pc::kExitNormal)
            << "the credits follow only the dismissed message";
        std::filesystem::remove_all(dir);
    }
}

} // namespace
