// Player control and shots. The player follows the mouse along the floor;
// the left and right buttons throw a shot to that side, which removes the
// roller for 5 points.
#include "game/rules.h"

#include "game/state.h"
#include "game/input.h"
#include "platform/pc.h"
#include "render/sprites.h"

namespace {

constexpr uint16_t kPlayerMinX = 10;
constexpr uint16_t kPlayerMaxX = 290;
constexpr uint16_t kWalkBandLeft = 16; // the walk picture changes only for a mouse x in this band
constexpr uint16_t kWalkBandRight = 289;

constexpr uint8_t kLeftButton = 1;  // the button byte with the left button alone
constexpr uint8_t kRightButton = 2; // the right button alone
constexpr uint8_t kLeftSide = 1;
constexpr uint8_t kRightSide = 2;
constexpr uint16_t kThrowPauseMs = 5;

constexpr uint16_t kShotY = 177;
constexpr uint16_t kShotSpeed = 5;
constexpr uint16_t kLeftShotRetireX = 5;    // retires below this
constexpr uint16_t kRightShotRetireX = 305; // retires above this
constexpr uint16_t kHitReachLeft = 5;       // rollerX - 5 < shot x < rollerX + 15
constexpr uint16_t kHitReachRight = 15;
constexpr uint16_t kPointsPerHit = 5;

bool IsThrowButton(uint8_t buttons)
{
    return buttons == kLeftButton || buttons == kRightButton;
}

uint16_t ClampPlayerX(uint16_t x)
{
    if (x < kPlayerMinX) {
        return kPlayerMinX;
    }
    if (x > kPlayerMaxX) {
        return kPlayerMaxX;
    }
    return x;
}

// One throw: the pose in place of the player, a short pause, the pointer put
// back on the player (so the player stands still while the button is held)
// and the shot on that side (re)started in front of the player.
void Throw(uint16_t poseX, uint8_t side, uint16_t throwX, uint8_t& shotActive, uint16_t& shotX,
           uint16_t shotStartX)
{
    DrawThrowPose(poseX, static_cast<uint16_t>(gameState.playerY - 1), side);
    pc::PauseMs(kThrowPauseMs);
    SetMousePosition(throwX, gameState.playerY);
    shotActive = 1;
    shotX = shotStartX;
}

void CheckShotHit(uint8_t& shotActive, uint16_t shotX)
{
    const uint16_t left = static_cast<uint16_t>(gameState.rollerX - kHitReachLeft);
    const uint16_t right = static_cast<uint16_t>(gameState.rollerX + kHitReachRight);
    if (shotActive == 1 && gameState.rollerActive == 1 && left < shotX && right > shotX) {
        shotActive = 0;
        gameState.rollerActive = 0;
        gameState.score = static_cast<uint16_t>(gameState.score + kPointsPerHit);
    }
}

} // namespace

void MovePlayer()
{
    gameState.mouseButtons = ReadMouse();
    if (IsThrowButton(gameState.mouseButtons)) {
        return; // the throw pose stands in for the player this frame
    }
    const uint16_t mouseX = gameState.mouseX;
    if (mouseX != gameState.playerX && mouseX >= kWalkBandLeft && mouseX <= kWalkBandRight) {
        gameState.walkFrame = gameState.walkFrame == 1 ? 0 : 1;
    }
    gameState.playerX = ClampPlayerX(mouseX);
    DrawPlayer(gameState.playerX, gameState.playerY, gameState.walkFrame == 1 ? 1 : 2);
}

// playerX is the mouse x taken at start-up until the first frame without a
// throw button clamps it, so a throw held from the title could find it
// anywhere in 0..319. The throw therefore works from the clamped x; playerX
// itself (and so every catch and contact test) keeps the value it has.
void HandleThrow()
{
    const uint16_t x = ClampPlayerX(gameState.playerX);
    if (gameState.mouseButtons == kLeftButton) {
        Throw(static_cast<uint16_t>(x - 6), kLeftSide, x, gameState.leftShotActive, gameState.leftShotX,
              static_cast<uint16_t>(x - 5));
    }
    if (gameState.mouseButtons == kRightButton) {
        Throw(static_cast<uint16_t>(x - 5), kRightSide, x, gameState.rightShotActive,
              gameState.rightShotX, static_cast<uint16_t>(x + 15));
    }
}

// A shot moves before it is drawn, and is drawn in the frame it retires.
void AdvanceShots()
{
    if (gameState.rightShotActive == 1) {
        gameState.rightShotX = static_cast<uint16_t>(gameState.rightShotX + kShotSpeed);
        DrawShot(gameState.rightShotX, kShotY, kRightSide);
        if (gameState.rightShotX > kRightShotRetireX) {
            gameState.rightShotActive = 0;
        }
    }
    if (gameState.leftShotActive == 1) {
        gameState.leftShotX = static_cast<uint16_t>(gameState.leftShotX - kShotSpeed);
        DrawShot(gameState.leftShotX, kShotY, kLeftSide);
        if (gameState.leftShotX < kLeftShotRetireX) {
            gameState.leftShotActive = 0;
        }
    }
}

// The roller was drawn earlier in the frame, so the hit frame still shows it.
void CheckShotHits()
{
    CheckShotHit(gameState.leftShotActive, gameState.leftShotX);
    CheckShotHit(gameState.rightShotActive, gameState.rightShotX);
}
