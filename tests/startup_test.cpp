// Start-up as the first frame finds it: the starting values, the first drop
// as the first draw from the fresh seed, the pointer the title left, a black
// screen under the composed background, and the first picture.
#include <gtest/gtest.h>

#include <vector>

#include "game/main_sequence.h"
#include "game/random.h"
#include "game/state.h"
#include "hosts/common/output/state_json.h"
#include "platform/machine.h"
#include "render/panel.h"
#include "render/sprites.h"
#include "render/surfaces.h"
#include "rules_fixture.h"

namespace {

// Runs the whole program: at the title it notes the pointer and puts the mouse
// at `titleMouseX` before the key; at the start of the first frame it notes
// the state and the surfaces, moves the mouse to `firstFrameMouseX` and types
// Esc, so that the game ends after that frame.
class StartUpHost : public TestHost {
public:
    void AwaitInput() override
    {
        titleMode = pc::machine.videoMode;
        titlePointer = {pc::machine.mouseX, pc::machine.mouseY};
        pc::machine.SetPointer(titleMouseX, 50);
        pc::machine.TypeCode(' ');
    }
    void FrameStarted(uint32_t frame) override
    {
        if (frame != 1) {
            return;
        }
        state = GameStateJson(1);
        randomState = RandomState();
        screenPixels = Pixels(screen);
        background = Pixels(backgroundBuffer);
        pc::machine.SetPointer(firstFrameMouseX, 50);
        pc::machine.TypeCode(pc::kEscKey);
    }
    void FrameEnded(uint32_t frame) override
    {
        if (frame == 1) {
            firstPicture = Pixels(screen);
            endOfFirstFrame = gameState;
        }
    }

    uint16_t titleMouseX = 0;
    uint16_t firstFrameMouseX = 0;
    uint8_t titleMode = 0;
    std::vector<uint16_t> titlePointer;
    nlohmann::ordered_json state;
    uint32_t randomState = 0;
    std::vector<uint8_t> screenPixels, background, firstPicture;
    GameState endOfFirstFrame{};
};

TEST(StartUp, TheFirstFrameBeginsWithTheStartingValuesOverABlackScreen)
{
    struct Case {
        uint16_t titleMouseX;
        uint16_t firstFrameMouseX;
        uint16_t drawnX;
        uint8_t walkPicture;
    };
    const Case cases[] = {
        {5, 5, 10, 1},      // unclamped until the first frame; no move, no sway
        {200, 200, 200, 1},
        {200, 120, 120, 2}, // moved since the title key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mouse " << c.titleMouseX << " then " << c.firstFrameMouseX);
        // A seed whose first frame brings in neither a roller nor an item.
        uint32_t seed = 1;
        for (;; ++seed) {
            SetRandomState(seed);
            Random(7);
            if (Random(100) != 66 && Random(100) != 14) {
                break;
            }
        }
        SetRandomState(seed);
        const uint16_t firstColumn = Random(7);
        const uint32_t afterFirstDraw = RandomState();

        StartUpHost host;
        host.timeOfDay = seed;
        host.titleMouseX = c.titleMouseX;
        host.firstFrameMouseX = c.firstFrameMouseX;
        pc::Boot(&host, pc::kDefaultHeapBytes);
        gameState = GameState{};
        GameMain();

        EXPECT_EQ(host.titleMode, pc::kGraphicsMode);
        EXPECT_EQ(host.titlePointer, (std::vector<uint16_t>{100, 165}));

        const uint16_t columns[7] = {37, 76, 115, 154, 193, 232, 271};
        GameState expected{};
        expected.playerX = c.titleMouseX;
        expected.playerY = 165;
        expected.mouseX = c.titleMouseX;
        expected.walkFrame = 1;
        expected.bannerX = 80;
        expected.bannerY = 60;
        expected.dropX = columns[firstColumn];
        expected.dropY = 44;
        expected.level = 1;
        std::copy(columns, columns + 7, expected.columnX);
        expected.energy = 7;
        expected.lives = 3;
        expected.rollerTick = 1;
        expected.rollerY = 169;
        const GameState ended = gameState;
        gameState = expected;
        EXPECT_EQ(host.state, GameStateJson(1));
        gameState = ended;
        EXPECT_EQ(host.randomState, afterFirstDraw) << "the first drop's draw is the only one before play";

        EXPECT_EQ(host.screenPixels, std::vector<uint8_t>(pc::kSurfaceBytes, 0)) << "black until the first frame";
        AllocateBuffers(); // the game gave its surfaces back: draw the expected pictures in fresh ones
        EXPECT_EQ(host.background, DrawnAlone([] {
                      DrawBanner(80, 60);
                      DrawLogo(30, 115);
                      for (uint16_t x : {20, 59, 98, 137, 176, 215, 254}) {
                          DrawCan(x, 10);
                      }
                  }));
        std::copy(host.background.begin(), host.background.end(), workBuffer.bytes);
        gameState = host.endOfFirstFrame;
        DrawPlayer(c.drawnX, 165, c.walkPicture);
        DrawStatusPanel(275, 50);
        DrawDrop(static_cast<int16_t>(columns[firstColumn]), 45);
        EXPECT_EQ(host.firstPicture, Pixels(workBuffer));
    }
}

} // namespace
