// The player under the mouse, the throws and the two shots.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/random.h"
#include "game/rules.h"
#include "game/state.h"
#include "platform/machine.h"
#include "render/panel.h"
#include "render/sprites.h"
#include "render/surfaces.h"
#include "rules_fixture.h"

namespace {

// Drives the player, the throws and the shots by single rule calls or whole frames, and checks
// both gameState and the pixels drawn. StartPlay sets up play afresh, then a test fills in the
// fields it needs and points the mouse. A throw goes through three calls in a fixed order:
// MovePlayer takes the mouse into gameState, HandleThrow starts the shot beside the player, and
// AdvanceShots moves it and retires it at the edge. DrawnAlone supplies the picture made by the
// given draw calls and nothing else, so a missing or an extra figure fails the comparison.
TEST(Player, FollowsTheMouseWithinItsRangeAndSwaysOnlyInTheWalkBand)
{
    struct Case {
        uint16_t playerX;
        uint16_t mouseX;
        uint16_t buttons;
        uint16_t playerXAfter;
        bool flips;
    };
    // The mouse x is clamped to 10 to 290. The walk picture flips only if the player's x changes
    // and the new x lies from 16 to 289, so a jump from 100 to the clamped 290 leaves it alone.
    const Case cases[] = {
        {100, 150, 0, 150, true},
        {100, 100, 0, 100, false}, // standing still
        {10, 5, 0, 10, false},     // the mouse resting left of the range
        {100, 0, 0, 10, false},
        {100, 15, 0, 15, false},   // below the walk band
        {100, 16, 0, 16, true},
        {300, 289, 0, 289, true},
        {289, 290, 0, 290, false}, // above the walk band
        {100, 319, 0, 290, false},
        {100, 150, 3, 150, true},  // both buttons: no throw
        {100, 150, 4, 150, true},  // the middle button is ignored
        {100, 150, 5, 150, true},
        {100, 150, 7, 150, true},
        {100, 150, 1, 100, false}, // a throw frame: the player stands
        {100, 150, 2, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "player " << c.playerX << ", mouse " << c.mouseX
                                        << ", buttons " << c.buttons);
        // The flip is a toggle, so it is tried from both pictures; code that set one fixed picture
        // would pass from one of them only.
        for (uint8_t walkFrame : {0, 1}) {
            StartPlay();
            gameState.playerX = c.playerX;
            gameState.walkFrame = walkFrame;
            PointMouse(c.mouseX, c.buttons);
            MovePlayer();
            EXPECT_EQ(gameState.mouseX, c.mouseX);
            EXPECT_EQ(gameState.mouseButtons, c.buttons);
            EXPECT_EQ(gameState.playerX, c.playerXAfter);
            const uint8_t expected = c.flips ? 1 - walkFrame : walkFrame;
            EXPECT_EQ(gameState.walkFrame, expected);
            // Only the exact values 1 and 2 throw. With 5, the left and middle buttons together,
            // the player walks on to the mouse.
            const bool throwing = c.buttons == 1 || c.buttons == 2;
            EXPECT_EQ(Pixels(workBuffer), DrawnAlone([&] {
                          // In a throw frame MovePlayer leaves the buffer empty, as the throw pose
                          // takes the place of the walking figure. Otherwise walkFrame 1 shows
                          // picture 1 and walkFrame 0 shows picture 2.
                          if (!throwing) {
                              DrawPlayer(c.playerXAfter, 165, expected == 1 ? 1 : 2);
                          }
                      }));
        }
    }
}

TEST(Player, AMouseHeldOutsideTheRangeKeepsTheWalkPicture)
{
    // Play is set up once for both positions, so the second one takes the player from 10 to 290,
    // right across the walk band, and still must not flip the picture.
    StartPlay();
    for (uint16_t mouseX : {5, 319}) {
        PointMouse(mouseX);
        for (int frame = 0; frame < 5; ++frame) {
            MovePlayer();
            EXPECT_EQ(gameState.walkFrame, 1);
        }
    }
}

TEST(Throw, StartsTheShotBesideThePoseWhichFliesFiveAFrame)
{
    struct Case {
        uint16_t buttons;
        uint16_t playerX;
        uint16_t poseX;
        uint16_t shotStartX;
        uint16_t firstDrawnX;
        bool retiresAtOnce;
        bool retiresNext;
    };
    // A left throw has its pose at x - 6 and its shot at x - 5, a right throw at x - 5 and x + 15.
    // The shot moves 5 before it is first drawn and stays active from 5 to 305: from player 14 it
    // goes 9, 4 and retires, from player 15 it goes 10, 5 and retires at 0 one frame later.
    const Case cases[] = {
        {1, 10, 4, 5, 0, true, false},
        {1, 14, 8, 9, 4, true, false},
        {1, 15, 9, 10, 5, false, true},
        {1, 100, 94, 95, 90, false, false},
        {2, 290, 285, 305, 310, true, false},
        {2, 286, 281, 301, 306, true, false},
        {2, 285, 280, 300, 305, false, true},
        {2, 100, 95, 115, 120, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "buttons " << c.buttons << ", player " << c.playerX);
        TestHost& host = StartPlay();
        gameState.playerX = c.playerX;
        PointMouse(200, c.buttons);
        // The button value doubles as the side the draw calls take: 1 is left, 2 is right.
        const uint8_t side = static_cast<uint8_t>(c.buttons);
        MovePlayer();
        const int64_t before = host.now;
        HandleThrow();
        // The host clock counts nanoseconds.
        EXPECT_EQ(host.now - before, 5'000'000) << "a 5 ms pause";
        // The mouse was pointed at 200, so the throw itself must have moved it back.
        EXPECT_EQ(pc::machine.mouseX, c.playerX) << "the pointer is back on the player";
        EXPECT_EQ(pc::machine.mouseY, 165);
        // These are references into gameState, so the checks after AdvanceShots see the moved x
        // and the cleared flag.
        uint8_t& active = side == 1 ? gameState.leftShotActive : gameState.rightShotActive;
        uint16_t& shotX = side == 1 ? gameState.leftShotX : gameState.rightShotX;
        EXPECT_EQ(active, 1);
        EXPECT_EQ(shotX, c.shotStartX);
        AdvanceShots();
        EXPECT_EQ(shotX, c.firstDrawnX);
        EXPECT_EQ(active, c.retiresAtOnce ? 0 : 1);
        // A shot that retires in this step is still drawn once at its last x.
        EXPECT_EQ(Pixels(workBuffer), DrawnAlone([&] {
                      DrawThrowPose(c.poseX, 164, side);
                      DrawShot(c.firstDrawnX, 177, side);
                  }));
        if (!c.retiresAtOnce) {
            AdvanceShots();
            EXPECT_EQ(shotX, side == 1 ? c.firstDrawnX - 5 : c.firstDrawnX + 5);
            EXPECT_EQ(active, c.retiresNext ? 0 : 1);
        }
    }
}

TEST(Throw, AHeldButtonKeepsThePlayerStillAndTheShotRestarting)
{
    WatchingHost host;
    host.Attach(StartPlay());
    PointMouse(120);
    // One frame without a button brings the player to 120 before the throws begin.
    RunOneFrame();
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(testing::Message() << "throw frame " << frame + 1);
        // The hand on the mouse moves on, but every throw puts the pointer back.
        PointMouse(static_cast<uint16_t>(140 + 20 * frame), 1);
        // Emptied before the frame, so the count below covers the pauses of this frame alone.
        host.waitLengths.clear();
        RunOneFrame();
        EXPECT_EQ(gameState.playerX, 120);
        EXPECT_EQ(gameState.leftShotActive, 1);
        // The shot starts at 120 - 5 = 115 and moves to 110 in the same frame. A shot that flew on
        // instead of restarting would be at 105 in the second throw frame.
        EXPECT_EQ(gameState.leftShotX, 110);
        EXPECT_EQ(pc::machine.mouseX, 120);
        EXPECT_EQ(std::count(host.waitLengths.begin(), host.waitLengths.end(), 5'000'000), 1);
        EXPECT_EQ(Pixels(screen), DrawnAlone([] {
                      DrawThrowPose(114, 164, 1);
                      DrawShot(110, 177, 1);
                      DrawStatusPanel(275, 50);
                      // The drop keeps falling during the throws, so its place is read from
                      // gameState while the other figures stay put.
                      DrawDrop(static_cast<int16_t>(gameState.dropX), static_cast<int16_t>(gameState.dropY));
                  }));
    }
    // Released, the player follows the mouse again and the shot flies off.
    PointMouse(200);
    RunOneFrame();
    EXPECT_EQ(gameState.playerX, 200);
    // The shot goes on from its own x, 110 - 5, although the player has moved to 200.
    EXPECT_EQ(gameState.leftShotX, 105);
    RunOneFrame();
    EXPECT_EQ(gameState.leftShotX, 100);
}

TEST(Throw, ALeftAndARightThrowInSuccessiveFramesFlyTogether)
{
    StartPlay();
    PointMouse(150);
    RunOneFrame();
    PointMouse(150, 1);
    RunOneFrame();
    PointMouse(150, 2);
    RunOneFrame();
    PointMouse(150, 0);
    RunOneFrame();
    EXPECT_EQ(gameState.leftShotActive, 1);
    EXPECT_EQ(gameState.rightShotActive, 1);
    // From player 150 the left shot starts at 145 and has moved in three frames: 140, 135, 130.
    // The right one starts at 165 a frame later and has moved twice: 170, 175.
    EXPECT_EQ(gameState.leftShotX, 145 - 15);
    EXPECT_EQ(gameState.rightShotX, 165 + 10);
}

// The first frames after the title may be throw frames, before any frame
// has clamped the start-up mouse x into the player's range.
TEST(Throw, AThrowBeforeThePlayerFirstMovedWorksFromTheClampedX)
{
    struct Case {
        uint16_t playerX;
        uint16_t buttons;
        uint16_t shotX;
    };
    // The shot is placed from the clamped x: 3 counts as 10 and gives 10 - 5 = 5, 319 counts as
    // 290 and gives 290 + 15 = 305.
    const Case cases[] = {{3, 1, 5}, {0, 1, 5}, {319, 2, 305}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start-up x " << c.playerX);
        StartPlay();
        gameState.playerX = c.playerX;
        PointMouse(c.playerX, c.buttons);
        MovePlayer();
        HandleThrow();
        EXPECT_EQ(c.buttons == 1 ? gameState.leftShotX : gameState.rightShotX, c.shotX);
        // The throw clamps for its own use only; the player's stored x stays out of range until a
        // walking frame.
        EXPECT_EQ(gameState.playerX, c.playerX);
        AdvanceShots();
        EXPECT_EQ(gameState.leftShotActive + gameState.rightShotActive, 0)
            << "drawn once at the edge and retired";
    }
}

TEST(Shot, HitsTheRollerOnlyInsideTheOpenWindow)
{
    struct Case {
        uint16_t rollerX;
        uint16_t shotX;
        bool hits;
    };
    // A shot hits when its x lies strictly between the roller's x - 5 and x + 15. For a roller at
    // 4 the left bound, 4 - 5, becomes 65535 in 16 unsigned bits, and no shot is beyond that.
    const Case cases[] = {
        {100, 95, false}, {100, 96, true}, {100, 114, true}, {100, 115, false},
        {5, 0, false},    {5, 1, true},    {5, 19, true},    {5, 20, false},
        // Below x 5 the left bound wraps to a large number: nothing hits.
        {4, 0, false},    {4, 5, false},   {4, 18, false},   {3, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "roller " << c.rollerX << ", shot " << c.shotX);
        for (uint8_t side : {1, 2}) {
            StartPlay();
            gameState.rollerActive = 1;
            gameState.rollerX = c.rollerX;
            // The score is a 16-bit number that wraps: 65534 + 5 - 65536 = 3.
            gameState.score = 65534;
            (side == 1 ? gameState.leftShotActive : gameState.rightShotActive) = 1;
            (side == 1 ? gameState.leftShotX : gameState.rightShotX) = c.shotX;
            CheckShotHits();
            EXPECT_EQ(gameState.rollerActive, c.hits ? 0 : 1);
            EXPECT_EQ(gameState.leftShotActive + gameState.rightShotActive, c.hits ? 0 : 1);
            EXPECT_EQ(gameState.score, c.hits ? 3 : 65534);
        }
    }
}

TEST(Shot, OnlyOneShotHitsAndNoneWithoutARoller)
{
    StartPlay();
    gameState.rollerActive = 1;
    gameState.rollerX = 100;
    gameState.leftShotActive = 1;
    gameState.leftShotX = 100;
    gameState.rightShotActive = 1;
    gameState.rightShotX = 101;
    CheckShotHits();
    // Both shots are inside the window of 95 to 115. The left hit removes the roller, so the right
    // one finds no target and the 5 points are paid once.
    EXPECT_EQ(gameState.leftShotActive, 0) << "the left shot is tested first";
    EXPECT_EQ(gameState.rightShotActive, 1);
    EXPECT_EQ(gameState.score, 5);
    // Where the roller was, the right shot flies on and scores nothing.
    CheckShotHits();
    EXPECT_EQ(gameState.rightShotActive, 1);
    EXPECT_EQ(gameState.score, 5);
}

TEST(Shot, TheHitFrameStillShowsTheRollerAndTheShotAndTheNextNeither)
{
    StartPlay();
    gameState.rollerActive = 1;
    gameState.rollerDirection = 0;
    gameState.rollerX = 60;
    gameState.leftShotActive = 1;
    // The frame moves both before it tests the hit: the roller goes to 61 and the shot to 75, just
    // inside the bound of 76. Tested before moving, 80 would lie outside 60 + 15 and miss.
    gameState.leftShotX = 80;
    PointMouse(150);
    RunOneFrame();
    EXPECT_EQ(gameState.rollerActive, 0);
    EXPECT_EQ(gameState.score, 5);
    // The figures are drawn before the hit clears their flags, so both are still on the screen.
    const std::vector<uint8_t> expected = DrawnAlone([] {
        DrawRoller(61, 169, 1);
        DrawPlayer(150, 165, 2);
        DrawShot(75, 177, 1);
        DrawStatusPanel(275, 50);
        DrawDrop(37, 45);
    });
    EXPECT_EQ(Pixels(screen), expected);
    FindRandomState([] { return Random(100) != 66 && Random(100) != 14; }); // nothing new comes in
    RunOneFrame();
    EXPECT_EQ(Pixels(screen), DrawnAlone([] {
                  // The mouse has not moved since the last frame, so the walk picture stays at 2.
                  DrawPlayer(150, 165, 2);
                  DrawStatusPanel(275, 50);
                  DrawDrop(37, 46);
              }));
}

} // namespace
