// The roller: a disc that now and then rolls in along the floor from either
// side, faster at higher levels, and costs a unit of energy if it touches
// the player.
#include "game/rules.h"

#include "game/random.h"
#include "game/state.h"
#include "render/sprites.h"

namespace {

constexpr uint16_t kSpawnRange = 100;
constexpr uint16_t kSpawnRoll = 66; // the one roll in 100 that starts a roller
constexpr uint8_t kMovingRight = 0;
constexpr uint8_t kMovingLeft = 1;
constexpr uint16_t kRightwardStartX = 3;
constexpr uint16_t kLeftwardStartX = 300;
constexpr uint16_t kRightwardRetireX = 300; // retires above this
constexpr uint16_t kLeftwardRetireX = 10;   // retires below this
constexpr uint8_t kTicksPerPicture = 8;     // counted from 1, so a change every 7th update
constexpr uint16_t kContactReachLeft = 5;   // rollerX - 5 < playerX < rollerX + 15
constexpr uint16_t kContactReachRight = 15;

// Tick, animate and draw after the move; the roller shows in the frame in
// which it retires.
void AnimateAndDraw()
{
    if (gameState.rollerTick == kTicksPerPicture) {
        gameState.rollerFrame = gameState.rollerFrame == 0 ? 1 : 0;
        gameState.rollerTick = 1;
    }
    DrawRoller(gameState.rollerX, gameState.rollerY, gameState.rollerFrame == 0 ? 1 : 2);
}

} // namespace

void TrySpawnRoller()
{
    if (gameState.rollerActive != 0) {
        return;
    }
    gameState.rollerRoll = Random(kSpawnRange);
    if (gameState.rollerRoll != kSpawnRoll) {
        return;
    }
    gameState.rollerDirection = static_cast<uint8_t>(Random(2));
    gameState.rollerX = gameState.rollerDirection == kMovingRight ? kRightwardStartX : kLeftwardStartX;
    gameState.rollerActive = 1;
}

void UpdateRoller()
{
    const uint16_t step = RoundHalf(gameState.level);
    if (gameState.rollerActive == 1 && gameState.rollerDirection == kMovingRight) {
        ++gameState.rollerTick;
        gameState.rollerX = static_cast<uint16_t>(gameState.rollerX + step);
        AnimateAndDraw();
        if (gameState.rollerX > kRightwardRetireX) {
            gameState.rollerActive = 0;
        }
    }
    if (gameState.rollerActive == 1 && gameState.rollerDirection == kMovingLeft) {
        ++gameState.rollerTick;
        gameState.rollerX = static_cast<uint16_t>(gameState.rollerX - step);
        AnimateAndDraw();
        if (gameState.rollerX < kLeftwardRetireX) {
            gameState.rollerActive = 0;
        }
    }
}

// While rollerX is below 5 the left bound wraps to a large number and
// nothing can touch it.
void CheckRollerContact()
{
    const uint16_t left = static_cast<uint16_t>(gameState.rollerX - kContactReachLeft);
    const uint16_t right = static_cast<uint16_t>(gameState.rollerX + kContactReachRight);
    if (left < gameState.playerX && right > gameState.playerX && gameState.rollerActive == 1) {
        gameState.rollerActive = 0;
        LoseEnergy();
    }
}
