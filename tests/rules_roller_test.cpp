// The roller: its entry, its roll across the floor, its picture and its
// touch.
#include <gtest/gtest.h>

#include <vector>

#include "game/frame_loop.h"
#include "game/random.h"
#include "game/rules.h"
#include "game/state.h"
#include "render/sprites.h"
#include "render/surfaces.h"
#include "rules_fixture.h"

namespace {

// Leaves Random where the next roller roll starts a roller going `direction`.
void NextRollStartsARoller(uint8_t direction)
{
    // The two calls stand in the order in which TrySpawnRoller draws its numbers, first the chance
    // and then the direction. The && makes the second draw only after a 66, so swapping them would
    // search for a different sequence.
    FindRandomState([&] { return Random(100) == 66 && Random(2) == direction; });
}

TEST(Roller, EntersAtEitherEdgeAndIsDrawnAfterItsFirstStep)
{
    struct Case {
        uint8_t direction;
        uint16_t startX;
        uint16_t firstDrawnX;
    };
    const Case cases[] = {{0, 3, 4}, {1, 300, 299}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << int{c.direction});
        StartPlay();
        NextRollStartsARoller(c.direction);
        TrySpawnRoller();
        EXPECT_EQ(gameState.rollerRoll, 66);
        EXPECT_EQ(gameState.rollerActive, 1);
        EXPECT_EQ(gameState.rollerDirection, c.direction);
        EXPECT_EQ(gameState.rollerX, c.startX);
        // Comparing the generator's state shows that the second call took no number at all; a roll
        // that merely failed to start a roller would have moved it on.
        const uint32_t afterSpawn = RandomState();
        TrySpawnRoller();
        EXPECT_EQ(RandomState(), afterSpawn) << "no roll while a roller is on the floor";
        UpdateRoller();
        EXPECT_EQ(gameState.rollerX, c.firstDrawnX);
        // The roller is moved before it is drawn, so its start x never appears: 3 is first seen as
        // 4, and 300 as 299.
        EXPECT_EQ(Pixels(workBuffer), DrawnAlone([&] { DrawRoller(c.firstDrawnX, 169, 1); }));
    }
}

TEST(Roller, StepsHalfTheLevelRoundedUp)
{
    // Indexed by level, with entry 0 as filler because levels start at 1. The step is (level + 1)
    // / 2 in whole numbers, so levels 5 and 6 both step 3.
    const uint16_t steps[20] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10};
    for (uint8_t level = 1; level <= 19; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << int{level});
        StartPlay();
        gameState.level = level;
        gameState.rollerActive = 1;
        gameState.rollerX = 150;
        gameState.rollerDirection = 0;
        UpdateRoller();
        EXPECT_EQ(gameState.rollerX, 150 + steps[level]);
        gameState.rollerDirection = 1;
        UpdateRoller();
        UpdateRoller();
        // One step right and two left end one step left of the start: at level 5 the x goes 153,
        // 150, 147.
        EXPECT_EQ(gameState.rollerX, 150 - steps[level]);
    }
}

TEST(Roller, RetiresPastItsBoundButIsStillDrawnThere)
{
    struct Case {
        uint8_t direction;
        uint8_t level;
        uint16_t x; // before the update
        bool stillRolling;
    };
    // The new x decides. A roller going right lives up to 300 and one going left down to 10. At
    // level 19 the step is 10, so 290 lands on 300 and rolls on, while 291 lands on 301 and
    // retires.
    const Case cases[] = {
        {0, 1, 299, true},  {0, 1, 300, false}, {0, 19, 290, true}, {0, 19, 291, false},
        {1, 1, 11, true},   {1, 1, 10, false},  {1, 19, 20, true},  {1, 19, 19, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << int{c.direction} << ", level "
                                        << int{c.level} << ", x " << c.x);
        StartPlay();
        gameState.level = c.level;
        gameState.rollerActive = 1;
        gameState.rollerDirection = c.direction;
        gameState.rollerX = c.x;
        UpdateRoller();
        EXPECT_EQ(gameState.rollerActive, c.stillRolling ? 1 : 0);
        // The x is read after the update, so a roller that has just retired is expected at its
        // final place past the bound.
        EXPECT_EQ(Pixels(workBuffer), DrawnAlone([] { DrawRoller(gameState.rollerX, 169, 1); }));
    }
}

TEST(Roller, AtLevelOneCrossesInTwoHundredAndNinetyEightUpdates)
{
    for (uint8_t direction : {0, 1}) {
        StartPlay();
        NextRollStartsARoller(direction);
        TrySpawnRoller();
        int updates = 0;
        // The cap turns a roller that never retires into a failed count instead of an endless
        // loop.
        while (gameState.rollerActive == 1 && updates < 1000) {
            UpdateRoller();
            ++updates;
        }
        // Rightward it retires at 301, leftward at 9 (after 291 updates).
        EXPECT_EQ(updates, direction == 0 ? 298 : 291);
        EXPECT_EQ(gameState.rollerX, direction == 0 ? 301 : 9);
    }
}

TEST(Roller, PictureFlipsEverySeventhUpdateCountedAcrossRollers)
{
    StartPlay();
    std::vector<int> flips;
    uint8_t frame = gameState.rollerFrame;
    int update = 0;
    // Three short rollers, each starting where the last one left the counter.
    for (uint8_t direction : {0, 1, 0}) {
        gameState.rollerActive = 1;
        gameState.rollerDirection = direction;
        // From 292 the ninth step reaches 301, and from 18 it reaches 9, so both ways last nine
        // updates at level 1.
        gameState.rollerX = direction == 0 ? 292 : 18; // nine updates on the floor
        while (gameState.rollerActive == 1) {
            UpdateRoller();
            ++update;
            if (gameState.rollerFrame != frame) {
                flips.push_back(update);
                frame = gameState.rollerFrame;
                EXPECT_EQ(Pixels(workBuffer),
                          DrawnAlone([] { DrawRoller(gameState.rollerX, 169, gameState.rollerFrame + 1); }));
            }
            // UpdateRoller draws on top of what is there, so the buffer is emptied after each
            // update to keep older pictures out of the comparison.
            ClearSurface(workBuffer);
        }
    }
    EXPECT_EQ(update, 27);
    // A counter started anew for each roller would flip at 7, 16 and 25 instead.
    EXPECT_EQ(flips, (std::vector<int>{7, 14, 21}));
    // The tick runs from 1 to 7 and returns to 1 on a flip. The last flip was at update 21, and
    // six more updates bring it back to 7.
    EXPECT_EQ(gameState.rollerTick, 7);
}

TEST(Roller, TouchesThePlayerOnlyInsideTheOpenWindow)
{
    struct Case {
        uint16_t rollerX;
        uint16_t playerX;
        bool touches;
    };
    // The window is the same as for a shot: the player's x must lie strictly between the roller's
    // x - 5 and x + 15.
    const Case cases[] = {
        {100, 95, false}, {100, 96, true}, {100, 114, true}, {100, 115, false},
        {5, 10, true},    {5, 19, true},   {5, 20, false},
        // Below x 5 the left bound wraps past zero: no touch at all.
        {4, 10, false},   {3, 10, false},  {0, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "roller " << c.rollerX << ", player " << c.playerX);
        StartPlay();
        gameState.rollerActive = 1;
        gameState.rollerX = c.rollerX;
        gameState.playerX = c.playerX;
        CheckRollerContact();
        EXPECT_EQ(gameState.rollerActive, c.touches ? 0 : 1);
        EXPECT_EQ(gameState.energy, c.touches ? 6 : 7);
        CheckRollerContact(); // the roller vanished on the touch: only one unit
        EXPECT_EQ(gameState.energy, c.touches ? 6 : 7);
    }
}

TEST(Roller, TouchesAThrowingPlayerLikeAWalkingOne)
{
    StartPlay();
    // With one unit in the bar and no spare life, a single touch is enough to end the game.
    gameState.energy = 1;
    gameState.lives = 0;
    gameState.rollerActive = 1;
    gameState.rollerDirection = 1;
    // At level 1 it steps to 100, the player's own x. The shot thrown left is by then at 90,
    // outside the roller's window, so it cannot save the player.
    gameState.rollerX = 101; // rolls onto the player, who throws the other way
    PointMouse(160, 1);
    RunFrameLoop(); // the lost last life alone ends the loop
    EXPECT_EQ(gameState.playerX, 100);
    EXPECT_EQ(gameState.leftShotActive, 1);
    EXPECT_EQ(gameState.rollerActive, 0);
    // The bar is refilled even as the last life goes, which is why a finished game counts as zero
    // units.
    EXPECT_EQ(gameState.energy, 7);
    EXPECT_EQ(gameState.lives, -1);
    EXPECT_EQ(gameState.gameOver, 1);
}

} // namespace
