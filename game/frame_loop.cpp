// One pass of RunFrameLoop is one frame. The order of its steps is the
// game's behaviour: it decides what is drawn over what, against which player
// position a catch is tested, and in which order random numbers are drawn.
#include "game/frame_loop.h"

#include "game/rules.h"
#include "game/state.h"
#include "game/input.h"
#include "platform/pc.h"
#include "render/panel.h"
#include "render/sprites.h"
#include "render/surfaces.h"

namespace {

constexpr int16_t kPanelX = 275;
constexpr int16_t kPanelY = 50;
constexpr uint16_t kDrinkPauseMs = 100;
constexpr uint8_t kDrinkPictures = 3;

void RunOneFrame()
{
    CopySurface(backgroundBuffer, workBuffer);   // 1
    TrySpawnRoller();                            // 2
    TrySpawnBonus();                             // 3
    AdvanceBonusItems();                         // 4
    CheckBonusCatches();                         // 5
    RetireBonusItems();                          // 6
    UpdateRoller();                              // 7
    UpdateDrop();                                // 8
    CheckCatch();                                // 9
    MovePlayer();                                // 10
    HandleThrow();                               // 11
    AdvanceShots();                              // 12
    CheckShotHits();                             // 13
    CheckRollerContact();                        // 14
    DrawStatusPanel(kPanelX, kPanelY);           // 15
    DrawDrop(static_cast<int16_t>(gameState.dropX),
             static_cast<int16_t>(gameState.dropY)); // 16
    WaitRetrace();                               // 17
    CopySurface(workBuffer, screen);             // 18
    PollKeys();                                  // 19
}

} // namespace

bool FrameLoopEnds()
{
    return gameState.lastKey == pc::kEscKey || gameState.gameOver == 1;
}

void RunFrameLoop()
{
    for (;;) {
        pc::MarkFrameStart();
        RunOneFrame();
        pc::MarkFrameEnd();
        if (FrameLoopEnds()) { // 20
            return;
        }
    }
}

// Three pictures of the player drinking, shown inside the frame of a catch.
// Only the roller moves meanwhile; the drop, the shots, the mouse and the
// keyboard wait.
void DrinkSequence()
{
    // drinkFrame runs 1, 2, 3 and keeps the 3 afterwards.
    for (gameState.drinkFrame = 0; gameState.drinkFrame < kDrinkPictures;) {
        ++gameState.drinkFrame;
        CopySurface(backgroundBuffer, workBuffer);
        DrawPlayer(gameState.playerX, gameState.playerY, 1);
        DrawDrinkFrame(static_cast<int16_t>(gameState.playerX + 2),
                       static_cast<int16_t>(gameState.playerY), gameState.drinkFrame);
        WaitRetrace();
        DrawStatusPanel(kPanelX, kPanelY);
        UpdateRoller();
        if (gameState.heartActive == 1) {
            DrawHeart(gameState.heartX, gameState.heartY);
        }
        if (gameState.signActive == 1) {
            DrawBonusSign(gameState.signX, gameState.signY);
        }
        if (gameState.magicActive == 1) {
            DrawMagicSign(gameState.magicX, gameState.magicY);
        }
        CopySurface(workBuffer, screen);
        pc::PauseMs(kDrinkPauseMs);
    }
}
