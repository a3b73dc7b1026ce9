// The drop's fall, the catch and the loss of energy and lives.
#include <gtest/gtest.h>

#include <set>

#include "game/frame_loop.h"
#include "game/random.h"
#include "game/rules.h"
#include "game/state.h"
#include "platform/machine.h"
#include "rules_fixture.h"

namespace {

constexpr uint16_t kFarAway = 200;

// Drop steps 8 and 9 of a frame with the player standing at playerX.
void DropFrame(uint16_t playerX)
{
    gameState.playerX = playerX;
    UpdateDrop();
    CheckCatch();
}

TEST(Drop, FallsAtTheLevelAndIsCatchableOnlyInTheBandAboveTheFloor)
{
    struct Case {
        uint8_t level;
        std::set<uint16_t> catchY; // the drop's y in the frames in which it can be caught
        int missFrame;             // the frame in which it passes the floor
    };
    const Case cases[] = {
        {1, {161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175}, 132},
        {2, {162, 164, 166, 168, 170, 172, 174}, 66},
        {11, {165}, 12},
        {19, {}, 7}, // 158, then 177: never in the band
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << int{c.level});
        // Standing away: missed in exactly missFrame frames.
        StartPlay();
        gameState.level = c.level;
        for (int frame = 1; frame < c.missFrame; ++frame) {
            DropFrame(kFarAway);
            ASSERT_EQ(gameState.dropY, 44 + frame * c.level);
        }
        DropFrame(kFarAway);
        EXPECT_EQ(gameState.dropY, 44);
        EXPECT_EQ(gameState.energy, 6);

        // Stepping under the drop in one frame only: caught exactly there.
        for (int k = 1; k <= c.missFrame; ++k) {
            StartPlay();
            gameState.level = c.level;
            for (int frame = 1; frame < k; ++frame) {
                DropFrame(kFarAway);
            }
            const uint16_t y = static_cast<uint16_t>(44 + k * c.level);
            DropFrame(37);
            const bool caught = gameState.score == 10;
            EXPECT_EQ(caught, c.catchY.count(y) == 1) << "frame " << k << ", y " << y;
            EXPECT_EQ(gameState.energy, k == c.missFrame ? 6 : 7) << "frame " << k;
        }
    }
}

TEST(Drop, WindowReachesSevenEitherSide)
{
    for (uint16_t playerX = 20; playerX <= 55; ++playerX) {
        StartPlay();
        gameState.dropY = 169;
        DropFrame(playerX);
        EXPECT_EQ(gameState.score == 10, playerX >= 30 && playerX <= 44) << "playerX " << playerX;
    }
}

TEST(Drop, ACatchScoresShowsThreeDrinkPicturesAndPlacesANewDrop)
{
    TestHost& host = StartPlay();
    gameState.dropY = 165;
    gameState.playerX = 40;
    gameState.score = 65530; // wraps on 16 bits
    const uint32_t seed = RandomState();
    CheckCatch();
    EXPECT_EQ(gameState.score, 4);
    EXPECT_EQ(gameState.catchCount, 1);
    EXPECT_EQ(gameState.level, 1);
    EXPECT_EQ(host.presents, 3);
    // 100 ms after each picture, on top of the waits for the retrace.
    EXPECT_GE(host.now, 300'000'000);
    EXPECT_LE(host.now, 300'000'000 + 3 * pc::VgaTiming::kFrameNs);
    SetRandomState(seed);
    EXPECT_EQ(gameState.dropX, gameState.columnX[Random(7)]);
    EXPECT_EQ(gameState.dropY, 44);
    CheckCatch(); // the new drop is at the top: no second catch
    EXPECT_EQ(gameState.catchCount, 1);
}

TEST(Drop, TheTenthCatchRaisesTheLevelBeforeTheDrinkPictures)
{
    StartPlay();
    gameState.level = 2;
    gameState.catchCount = 9;
    gameState.dropY = 166;
    gameState.playerX = 37;
    // A roller on the floor moves once in each drink picture, at the speed
    // of the level the catch has left: 2 pixels at level 3, 1 at level 2.
    gameState.rollerActive = 1;
    gameState.rollerX = 100;
    CheckCatch();
    EXPECT_EQ(gameState.level, 3);
    EXPECT_EQ(gameState.catchCount, 0);
    EXPECT_EQ(gameState.rollerX, 106);
    UpdateDrop();
    EXPECT_EQ(gameState.dropY, 47) << "the new drop falls at the new speed";
}

TEST(Energy, EachLossTakesAUnitAndEveryEmptyBarASpareLife)
{
    struct Case {
        uint8_t energy;
        int16_t lives;
        uint8_t energyAfter;
        int16_t livesAfter;
        uint8_t gameOverAfter;
    };
    const Case cases[] = {
        {7, 3, 6, 3, 0}, {2, 0, 1, 0, 0}, {1, 3, 7, 2, 0}, {1, 1, 7, 0, 0}, {1, 0, 7, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "energy " << int{c.energy} << ", lives " << c.lives);
        StartPlay();
        gameState.energy = c.energy;
        gameState.lives = c.lives;
        gameState.dropY = 175;
        UpdateDrop();
        EXPECT_EQ(gameState.energy, c.energyAfter);
        EXPECT_EQ(gameState.lives, c.livesAfter);
        EXPECT_EQ(gameState.gameOver, c.gameOverAfter);
        EXPECT_EQ(gameState.dropY, 44);
    }
}

TEST(Energy, TheFrameThatLosesTheLastLifeStillRunsToItsEnd)
{
    TestHost& host = StartPlay();
    gameState.energy = 1;
    gameState.lives = 0;
    gameState.dropY = 175;
    gameState.rightShotActive = 1;
    gameState.rightShotX = 200;
    PointMouse(150);
    RunFrameLoop(); // no Esc: gameOver alone ends the loop
    EXPECT_EQ(pc::machine.frameNumber, 1u);
    EXPECT_EQ(gameState.gameOver, 1);
    EXPECT_EQ(gameState.lives, -1);
    EXPECT_EQ(gameState.playerX, 150) << "the mouse was still read";
    EXPECT_EQ(gameState.rightShotX, 205) << "the shots still moved";
    EXPECT_EQ(host.presents, 1) << "the frame was still shown";
}

TEST(Energy, AMissAndARollerContactInOneFrameCostTwoUnits)
{
    struct Case {
        uint8_t energy;
        int16_t lives;
        uint8_t energyAfter;
        int16_t livesAfter;
    };
    // When the miss empties the bar, the contact finds it full again.
    const Case cases[] = {{5, 3, 3, 3}, {2, 3, 7, 2}, {1, 2, 6, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "energy " << int{c.energy});
        StartPlay();
        gameState.energy = c.energy;
        gameState.lives = c.lives;
        gameState.dropY = 175;
        gameState.rollerActive = 1;
        gameState.rollerDirection = 1;
        gameState.rollerX = 101; // rolls to 100, on the player
        RunOneFrame();
        EXPECT_EQ(gameState.rollerActive, 0);
        EXPECT_EQ(gameState.energy, c.energyAfter);
        EXPECT_EQ(gameState.lives, c.livesAfter);
    }
}

} // namespace
