// A whole frame of rules: the order in which random numbers are drawn, the
// drink pictures inside a frame with a catch, and what each picture shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/random.h"
#include "game/rules.h"
#include "game/state.h"
#include "render/panel.h"
#include "render/sprites.h"
#include "render/surfaces.h"
#include "rules_fixture.h"

namespace {

// One expected call of Random(n). A limit left at -1 never matches, as draws are unsigned: {2}
// accepts both values, {100, -1, 66} anything but 66.
struct Draw {
    uint16_t n;
    int mustBe = -1;    // the value this draw has to give for the case
    int mustNotBe = -1; // or a value it must not give
};

// x 37 is the first column, where StartPlay leaves the drop. The catch uses playerX as set here;
// the pointer is moved too because the frame reads the mouse afterwards and would otherwise move
// the player. yBefore is the height before the frame's fall.
void PutDropOverThePlayer(uint16_t yBefore)
{
    gameState.dropY = yBefore;
    gameState.playerX = 37;
    PointMouse(37);
}

TEST(Frame, DrawsRandomNumbersInItsFixedOrder)
{
    struct Case {
        std::string name;
        std::function<void()> setUp;
        std::vector<Draw> draws;
        std::function<void(const std::vector<uint16_t>&)> check;
    };
    const Case cases[] = {
        {"quiet: a roller roll, then a bonus roll",
         [] {},
         {{100, -1, 66}, {100, -1, 14}},
         [](const std::vector<uint16_t>& v) {
             EXPECT_EQ(gameState.rollerRoll, v[0]);
             EXPECT_EQ(gameState.bonusRoll, v[1]);
         }},
        {"roller on the floor and an item falling: no draw",
         [] {
             // A roller already on the floor suppresses the roller roll, and bonusActive below
             // suppresses the bonus roll, so this frame has nothing to draw.
             gameState.rollerActive = 1;
             gameState.rollerX = 150;
             gameState.heartActive = gameState.bonusActive = 1;
             gameState.heartY = 50;
         },
         {},
         [](const std::vector<uint16_t>&) {}},
        {"a roller enters: its side comes before the bonus roll",
         [] {},
         {{100, 66}, {2}, {100, -1, 14}},
         [](const std::vector<uint16_t>& v) {
             EXPECT_EQ(gameState.rollerActive, 1);
             EXPECT_EQ(gameState.rollerDirection, v[1]);
             EXPECT_EQ(gameState.bonusRoll, v[2]);
         }},
        {"an item starts: its kind, then its x",
         [] {},
         {{100, -1, 66}, {100, 14}, {3}, {270}},
         [](const std::vector<uint16_t>& v) {
             EXPECT_EQ(gameState.bonusKind, v[2]);
             // The values are numbered by draw: v[0] is the roller roll, v[1] the bonus roll of
             // 14, v[2] the kind and v[3] the offset from x 10.
             const uint16_t x = v[2] == 0 ? gameState.signX : v[2] == 1 ? gameState.heartX : gameState.magicX;
             EXPECT_EQ(x, v[3] + 10);
         }},
        {"a miss: the new column last",
         [] { gameState.dropY = 175; },
         {{100, -1, 66}, {100, -1, 14}, {7}},
         [](const std::vector<uint16_t>& v) {
             EXPECT_EQ(gameState.energy, 6);
             EXPECT_EQ(gameState.dropX, gameState.columnX[v[2]]);
         }},
        {"a catch at level 3: the bonus roll of 33, the new column after the drink",
         [] {
             gameState.level = 3;
             // 158 + 3 = 161, the first height at which the drop can be caught.
             PutDropOverThePlayer(158);
         },
         {{100, -1, 66}, {33, -1, 14}, {7}},
         [](const std::vector<uint16_t>& v) {
             EXPECT_EQ(gameState.score, 10);
             EXPECT_EQ(gameState.bonusRoll, v[1]);
             EXPECT_EQ(gameState.dropX, gameState.columnX[v[2]]);
         }},
        {"a miss at level 6 with a roller on the floor",
         [] {
             gameState.level = 6;
             // 170 + 6 = 176 is a miss. The roller roll is left out, and the bonus roll has a
             // range of 17, which still holds 14 and so must exclude it.
             gameState.dropY = 170;
             gameState.rollerActive = 1;
             gameState.rollerX = 150;
         },
         {{17, -1, 14}, {7}},
         [](const std::vector<uint16_t>& v) {
             EXPECT_EQ(gameState.bonusRoll, v[0]);
             EXPECT_EQ(gameState.dropX, gameState.columnX[v[1]]);
         }},
        {"everything at once",
         [] { PutDropOverThePlayer(160); },
         {{100, 66}, {2}, {100, 14}, {3}, {270}, {7}},
         [](const std::vector<uint16_t>& v) {
             EXPECT_EQ(gameState.rollerDirection, v[1]);
             EXPECT_EQ(gameState.bonusKind, v[3]);
             EXPECT_EQ(gameState.score, 10);
             EXPECT_EQ(gameState.dropX, gameState.columnX[v[5]]);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartPlay();
        c.setUp();
        std::vector<uint16_t> values;
        const uint32_t seed = FindRandomState([&] {
            // An attempt that failed halfway has left values behind; without this they would shift
            // the indices that check uses.
            values.clear();
            for (const Draw& d : c.draws) {
                const uint16_t v = Random(d.n);
                if ((d.mustBe >= 0 && v != d.mustBe) || v == d.mustNotBe) {
                    return false;
                }
                values.push_back(v);
            }
            return true;
        });
        // Repeats the accepted draws to learn the state they end in. The frame then starts from
        // the same seed and has to end there too, so a draw too many or too few shows. With an
        // empty list the state must not change at all.
        for (const Draw& d : c.draws) {
            Random(d.n);
        }
        const uint32_t after = RandomState();
        SetRandomState(seed);
        RunOneFrame();
        EXPECT_EQ(RandomState(), after) << "the number of draws";
        c.check(values);
    }
}

// Everything a drink picture holds, in the order it is drawn.
void DrinkPicture(uint16_t playerX, uint8_t drinkFrame, uint16_t rollerX)
{
    DrawPlayer(playerX, 165, 1);
    DrawDrinkFrame(static_cast<int16_t>(playerX + 2), 165, drinkFrame);
    DrawStatusPanel(275, 50);
    DrawRoller(rollerX, 169, 1);
    DrawHeart(105, 161); // over the roller
}

TEST(Frame, ACatchShowsThreeDrinkPicturesThenTheFrameOverTheLastOfThem)
{
    WatchingHost host;
    // StartPlay has to come first, since Attach takes over the host of a machine already booted.
    host.Attach(StartPlay());
    gameState.level = 5; // the roller steps 3 pixels
    gameState.rollerActive = 1;
    // The roller moves once in the frame itself, to 103, and once more in each drink picture: 106,
    // 109, 112. The last picture has no step of its own and shows 112 again.
    gameState.rollerX = 100;
    gameState.heartActive = gameState.bonusActive = 1;
    gameState.heartX = 105;
    gameState.heartY = 160;
    gameState.walkFrame = 0; // the drinking player shows walk picture 1 all the same
    PutDropOverThePlayer(160);
    // Replaces the pointer position set just above but leaves playerX at 37, so the catch still
    // happens there and only the later mouse read moves the player.
    PointMouse(150); // the player walks off right after the catch
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<uint16_t> rollerAt;
    host.onPresent = [&] {
        // Both are copied at the moment of showing, because the next picture overwrites the screen
        // and moves the roller on.
        pictures.push_back(Pixels(screen));
        rollerAt.push_back(gameState.rollerX);
    };
    RunOneFrame();

    // Three drink pictures and the frame's own. It is an ASSERT because the checks below index all
    // four.
    ASSERT_EQ(pictures.size(), 4u);
    EXPECT_EQ(rollerAt, (std::vector<uint16_t>{106, 109, 112, 112}));
    EXPECT_EQ(gameState.heartY, 161) << "the heart fell once, before the catch";
    EXPECT_EQ(gameState.drinkFrame, 3);
    for (uint8_t k = 1; k <= 3; ++k) {
        SCOPED_TRACE(testing::Message() << "drink picture " << int{k});
        EXPECT_EQ(pictures[k - 1], DrawnAlone([&] { DrinkPicture(37, k, rollerAt[k - 1]); }));
    }
    // The frame goes on over the third drink picture: the player is seen
    // drinking where the catch was and standing where the mouse now is.
    EXPECT_EQ(pictures[3], DrawnAlone([&] {
                  DrinkPicture(37, 3, 112);
                  DrawPlayer(150, 165, 1);
                  DrawStatusPanel(275, 50);
                  // The new column is random here, so x is read from the state; the drop itself is
                  // back at its starting height of 44.
                  DrawDrop(static_cast<int16_t>(gameState.dropX), 44);
              }));
}

TEST(Frame, ABonusCaughtWithTheDropIsAwardedFirst)
{
    WatchingHost host;
    host.Attach(StartPlay());
    gameState.energy = 2;
    gameState.magicActive = gameState.bonusActive = 1;
    // The magic sign at 20 reaches players from 13 to 46, so the one at 37 catches it in the same
    // frame as the drop. A heart here would reach only to 33.
    gameState.magicX = 20;
    gameState.magicY = 165;
    PutDropOverThePlayer(160);
    std::vector<std::string> seen;
    host.onPresent = [&] {
        // Written as score, energy and sign flag. The first picture reads "110 7 0": 100 for the
        // sign and 10 for the drop, with the energy refilled from 2 to 7.
        seen.push_back(std::to_string(gameState.score) + " " + std::to_string(gameState.energy) + " " +
                       std::to_string(gameState.magicActive));
    };
    RunOneFrame();
    // Each drink picture already has the magic sign's refill and points,
    // and no longer draws the sign.
    EXPECT_EQ(seen, (std::vector<std::string>{"110 7 0", "110 7 0", "110 7 0", "110 7 0"}));
}

} // namespace
