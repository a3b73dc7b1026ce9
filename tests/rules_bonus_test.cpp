// Bonus items: how often they come, how they fall, who catches them and
// what they give.
#include <gtest/gtest.h>

#include "game/random.h"
#include "game/rules.h"
#include "game/state.h"
#include "render/sprites.h"
#include "render/surfaces.h"
#include "rules_fixture.h"

namespace {

// The values are the ones the game works with: a Random(3) draw and gameState.bonusKind are
// compared with them directly, so renumbering them breaks the tests.
enum Kind : uint8_t { kSign = 0, kHeart = 1, kMagic = 2 };

// Hands out a reference to the field of that kind, so one loop over the kinds can both set and
// check it. Whatever is neither kSign nor kHeart ends up at the magic fields; Y and Active work
// the same way.
uint16_t& X(Kind kind)
{
    return kind == kSign ? gameState.signX : kind == kHeart ? gameState.heartX : gameState.magicX;
}

uint16_t& Y(Kind kind)
{
    return kind == kSign ? gameState.signY : kind == kHeart ? gameState.heartY : gameState.magicY;
}

uint8_t& Active(Kind kind)
{
    return kind == kSign ? gameState.signActive : kind == kHeart ? gameState.heartActive : gameState.magicActive;
}

// Puts an item in mid-fall without a spawn and so without a random draw. The kind's own flag and
// the shared bonusActive have to be set together, as a spawn leaves them.
void Place(Kind kind, uint16_t x, uint16_t y)
{
    X(kind) = x;
    Y(kind) = y;
    Active(kind) = 1;
    gameState.bonusActive = 1;
}

void Draw(Kind kind, uint16_t x, uint16_t y)
{
    if (kind == kSign) {
        DrawBonusSign(x, y);
    } else if (kind == kHeart) {
        DrawHeart(x, y);
    } else {
        DrawMagicSign(x, y);
    }
}

TEST(Bonus, OddsGrowUpToLevelSixAndNoneComeFromLevelSeven)
{
    // Round(100 / level): 16.67 rounds to 17, 14.29 to 14, 12.5 up to 13. From
    // level 7 on the range is 14 or less, so the roll of 14 never comes.
    const uint16_t range[20] = {0, 100, 50, 33, 25, 20, 17, 14, 13, 11, 10, 9, 8, 8, 7, 7, 6, 6, 6, 5};
    // The table is indexed by level, so its entry 0 only fills the place. At level 6 a draw from
    // 17 can still be 14; at level 7 a draw from 14 stops at 13.
    for (uint8_t level = 1; level <= 19; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << int{level});
        EXPECT_EQ(RoundHundredOver(level), range[level]);
        StartPlay();
        gameState.level = level;
        // The expected roll is drawn first and the generator then put back, so the first draw of
        // TrySpawnBonus starts from the same state and has to give the same number.
        const uint32_t seed = RandomState();
        const uint16_t roll = Random(range[level]);
        SetRandomState(seed);
        TrySpawnBonus();
        EXPECT_EQ(gameState.bonusRoll, roll);
    }
}

TEST(Bonus, ARollOfFourteenStartsTheKindDrawnNextAtARandomX)
{
    for (Kind kind : {kSign, kHeart, kMagic}) {
        SCOPED_TRACE(testing::Message() << "kind " << int{kind});
        StartPlay();
        uint16_t x = 0;
        // Makes the draws in the order of a level 1 spawn: the roll, the kind, then the x, which
        // lies from 10 to 279. A state that fails returns before x is written, so x belongs to the
        // state found.
        FindRandomState([&] {
            if (Random(100) != 14 || Random(3) != kind) {
                return false;
            }
            x = static_cast<uint16_t>(Random(270) + 10);
            return true;
        });
        TrySpawnBonus();
        EXPECT_EQ(gameState.bonusKind, kind);
        EXPECT_EQ(gameState.bonusActive, 1);
        EXPECT_EQ(Active(kind), 1);
        // A sum of 1 shows that neither of the other two kinds was started as well.
        EXPECT_EQ(gameState.signActive + gameState.heartActive + gameState.magicActive, 1);
        EXPECT_EQ(X(kind), x);
        EXPECT_EQ(Y(kind), 1);
        const uint32_t afterSpawn = RandomState();
        TrySpawnBonus();
        EXPECT_EQ(RandomState(), afterSpawn) << "no roll while an item falls";
        AdvanceBonusItems();
        EXPECT_EQ(Y(kind), 2);
        EXPECT_EQ(Pixels(workBuffer), DrawnAlone([&] { Draw(kind, x, 2); }));
    }
}

TEST(Bonus, EachKindHasItsOwnReachAndAward)
{
    struct Case {
        Kind kind;
        uint16_t playerX;
        bool caught;
    };
    // Each pair of cases straddles one edge of the reach. With the item at x 100, the left edge is
    // 93 (100 - 7) for every kind; the right edge is 126 (100 + 26) for the magic sign but 113
    // (100 + 13) for the heart and the sign.
    const Case cases[] = {
        {kMagic, 92, false}, {kMagic, 93, true}, {kMagic, 126, true}, {kMagic, 127, false},
        {kHeart, 92, false}, {kHeart, 93, true}, {kHeart, 113, true}, {kHeart, 114, false},
        {kSign, 92, false},  {kSign, 93, true},  {kSign, 113, true},  {kSign, 114, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int{c.kind} << ", player " << c.playerX);
        StartPlay();
        gameState.energy = 3;
        // Close enough to the top that an award of 100 wraps: 65500 + 100 - 65536 = 64.
        gameState.score = 65500;
        gameState.playerX = c.playerX;
        Place(c.kind, 100, 170);
        CheckBonusCatches();
        // The magic sign is in both conditions: it refills the energy and scores too.
        const bool refills = c.caught && c.kind != kSign;
        const bool scores = c.caught && c.kind != kHeart;
        EXPECT_EQ(gameState.energy, refills ? 7 : 3);
        EXPECT_EQ(gameState.score, scores ? 64 : 65500) << "16-bit score";
        EXPECT_EQ(gameState.lives, 3) << "a refill never gives back a life";
        EXPECT_EQ(Active(c.kind), c.caught ? 0 : 1);
        EXPECT_EQ(gameState.bonusActive, c.caught ? 0 : 1);
        EXPECT_EQ(Y(c.kind), c.caught ? 1 : 170);
        EXPECT_EQ(X(c.kind), 100);
    }
}

TEST(Bonus, CatchableFromY161To176AndLostBelowTheFloor)
{
    struct Case {
        uint16_t yBefore; // before the frame's fall of one pixel
        bool underPlayer;
        bool caught;
        bool lost;
    };
    // At y 176 an item can be caught and is also lost, so the two cases starting at 175 differ
    // only in where the player stands.
    const Case cases[] = {
        {159, true, false, false}, {160, true, true, false}, {175, true, true, false},
        {174, false, false, false}, {175, false, false, true},
    };
    for (Kind kind : {kSign, kHeart, kMagic}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << int{kind} << ", y " << c.yBefore
                                            << (c.underPlayer ? " under the player" : " away"));
            StartPlay();
            gameState.energy = 3;
            gameState.playerX = c.underPlayer ? 100 : 200;
            Place(kind, 100, c.yBefore);
            // The order matters: the fall brings 175 to 176, and the catch has to be tested before
            // RetireBonusItems takes the item away at that height.
            AdvanceBonusItems();
            CheckBonusCatches();
            RetireBonusItems();
            // The heart shows only in the energy, the sign only in the score and the magic sign in
            // both, so either one proves a catch.
            EXPECT_EQ(gameState.energy == 7 || gameState.score == 100, c.caught);
            EXPECT_EQ(Active(kind), c.caught || c.lost ? 0 : 1);
            EXPECT_EQ(gameState.bonusActive, Active(kind));
            EXPECT_EQ(Y(kind), c.caught || c.lost ? 1 : c.yBefore + 1);
            // Caught or lost, it is still seen in this frame.
            EXPECT_EQ(Pixels(workBuffer), DrawnAlone([&] { Draw(kind, 100, c.yBefore + 1); }));
        }
    }
}

TEST(Bonus, ItemsThatAreNotFallingAreNeitherCaughtNorDrawn)
{
    // Y 0 (never started) or 1 (caught or lost) never passes the catch test,
    // whatever the flags and x say.
    for (uint16_t y : {0, 1}) {
        StartPlay();
        gameState.playerX = 100;
        // All three items share the player's x, well inside their reach, so only y can keep them
        // from being caught.
        gameState.signX = gameState.heartX = gameState.magicX = 100;
        gameState.signY = gameState.heartY = gameState.magicY = y;
        AdvanceBonusItems();
        CheckBonusCatches();
        RetireBonusItems();
        EXPECT_EQ(gameState.score, 0);
        EXPECT_EQ(Pixels(workBuffer), DrawnAlone([] {}));
    }
}

} // namespace
