// Bonus items: now and then, at low levels, a BONUS sign, a heart or a magic
// sign falls slowly; caught, it gives points, a full energy bar or both.
// At most one falls at a time.
#include "game/rules.h"

#include "game/random.h"
#include "game/state.h"
#include "render/sprites.h"

namespace {

constexpr uint16_t kSpawnRoll = 14; // from level 7 on the roll range is 14 or less: no more items
constexpr uint16_t kXRange = 270;
constexpr uint16_t kMinX = 10;
constexpr uint16_t kStartY = 1; // also where a caught or vanished item is put back
constexpr uint16_t kCatchBandY = 160;
constexpr uint16_t kFloorY = 175;
constexpr uint16_t kCatchReachLeft = 8;   // x - 8 < playerX < x + reach
constexpr uint16_t kMagicReachRight = 27;
constexpr uint16_t kOtherReachRight = 14; // the heart too, though it is the narrower picture
constexpr uint16_t kPoints = 100;

constexpr uint8_t kSignKind = 0;
constexpr uint8_t kHeartKind = 1;
constexpr uint8_t kMagicKind = 2;

// One kind of item: where it is, whether it falls, how far to the right of
// its x the player still catches it, and its picture.
struct BonusItem {
    uint16_t& x;
    uint16_t& y;
    uint8_t& active;
    uint16_t reachRight;
    void (*draw)(uint16_t x, uint16_t y);
};

BonusItem Magic()
{
    return {gameState.magicX, gameState.magicY, gameState.magicActive, kMagicReachRight, DrawMagicSign};
}

BonusItem Heart()
{
    return {gameState.heartX, gameState.heartY, gameState.heartActive, kOtherReachRight, DrawHeart};
}

BonusItem Sign()
{
    return {gameState.signX, gameState.signY, gameState.signActive, kOtherReachRight, DrawBonusSign};
}

void Start(BonusItem item)
{
    item.x = static_cast<uint16_t>(Random(kXRange) + kMinX);
    item.y = kStartY;
    item.active = 1;
    gameState.bonusActive = 1;
}

void Advance(BonusItem item)
{
    if (gameState.bonusActive == 1 && item.active == 1) {
        ++item.y;
        item.draw(item.x, item.y);
    }
}

// Looks at y alone: an item that is not falling has y 0 or 1.
bool Caught(BonusItem item)
{
    const uint16_t left = static_cast<uint16_t>(item.x - kCatchReachLeft);
    const uint16_t right = static_cast<uint16_t>(item.x + item.reachRight);
    return item.y > kCatchBandY && left < gameState.playerX && right > gameState.playerX;
}

void PutBack(BonusItem item)
{
    gameState.bonusActive = 0;
    item.active = 0;
    item.y = kStartY;
}

void RefillEnergy()
{
    gameState.energy = kFullEnergy;
}

void AddPoints()
{
    gameState.score = static_cast<uint16_t>(gameState.score + kPoints);
}

void Retire(BonusItem item)
{
    if (item.y > kFloorY) {
        PutBack(item);
    }
}

} // namespace

void TrySpawnBonus()
{
    if (gameState.bonusActive != 0) {
        return;
    }
    gameState.bonusRoll = Random(RoundHundredOver(gameState.level));
    if (gameState.bonusRoll != kSpawnRoll) {
        return;
    }
    gameState.bonusKind = static_cast<uint8_t>(Random(3));
    if (gameState.bonusKind == kMagicKind) {
        Start(Magic());
    } else if (gameState.bonusKind == kHeartKind) {
        Start(Heart());
    } else if (gameState.bonusKind == kSignKind) {
        Start(Sign());
    }
}

// A new item is first drawn at y 2, in the frame in which it starts.
void AdvanceBonusItems()
{
    Advance(Magic());
    Advance(Heart());
    Advance(Sign());
}

// Against the player's x of the previous frame; an item at y 176 is still
// caught, since this runs before the floor test.
void CheckBonusCatches()
{
    if (Caught(Magic())) {
        RefillEnergy();
        AddPoints();
        PutBack(Magic());
    }
    if (Caught(Heart())) {
        RefillEnergy();
        PutBack(Heart());
    }
    if (Caught(Sign())) {
        AddPoints();
        PutBack(Sign());
    }
}

void RetireBonusItems()
{
    Retire(Magic());
    Retire(Sign());
    Retire(Heart());
}
