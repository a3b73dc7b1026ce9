// Drops, catching and energy. One drop falls at a time; a catch scores and
// every tenth raises the level, a miss costs a unit of energy.
#include "game/rules.h"

#include "game/frame_loop.h"
#include "game/random.h"
#include "game/state.h"

namespace {

constexpr uint16_t kDropStartY = 44;
constexpr uint16_t kFloorY = 175;     // a drop below this after its move is missed
constexpr uint16_t kCatchBandY = 160; // caught only while lower than this
constexpr uint16_t kCatchReach = 8;
constexpr uint16_t kPointsPerCatch = 10;
constexpr uint16_t kCatchesPerLevel = 10;

} // namespace

void SpawnDrop()
{
    gameState.dropX = gameState.columnX[Random(kDropColumns)];
    gameState.dropY = kDropStartY;
}

void UpdateDrop()
{
    gameState.dropY = static_cast<uint16_t>(gameState.dropY + gameState.level);
    if (gameState.dropY > kFloorY) {
        SpawnDrop();
        LoseEnergy();
    }
}

// Tested against the player's x of the previous frame: the mouse is read
// only later in the frame.
void CheckCatch()
{
    const uint16_t left = static_cast<uint16_t>(gameState.dropX - kCatchReach);
    const uint16_t right = static_cast<uint16_t>(gameState.dropX + kCatchReach);
    if (gameState.dropY > kCatchBandY && left < gameState.playerX && right > gameState.playerX) {
        ++gameState.catchCount;
        gameState.score = static_cast<uint16_t>(gameState.score + kPointsPerCatch);
        if (gameState.catchCount == kCatchesPerLevel) {
            ++gameState.level;
            gameState.catchCount = 0;
        }
        DrinkSequence();
        SpawnDrop();
    }
}

// Shared by a missed drop and the roller's touch. Nothing else stops at the
// loss of a life; the frame loop ends after the frame that set gameOver.
void LoseEnergy()
{
    --gameState.energy;
    if (gameState.energy == 0) {
        gameState.energy = kFullEnergy;
        --gameState.lives;
        if (gameState.lives == -1) {
            gameState.gameOver = 1;
        }
    }
}
