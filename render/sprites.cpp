// The twelve draw operations of the sprite atlas. All of them run the one
// loop of DrawPicture: the picture's rows are taken strictly in storage
// order from the top, and each byte lands at (row) * 320 + (column) of the
// workBuffer, worked out in 16 bits. Nothing is clipped: a box that runs
// past column 319 goes on at the left edge one row lower, and a place past
// the 64000 bytes is not written.
#include "render/sprites.h"

#include "assets/palette_plan.h"
#include "assets/pictures.h"
#include "render/rows.h"
#include "render/surfaces.h"

namespace {


// A drop's rows at y 44 or less are not drawn: a new drop starts there,
// just above the cans' lowest row (45), and shows only as it falls.
constexpr int16_t kDropHiddenUpToY = 44;

// How DrawPicture treats the bytes.
enum DrawRule : uint8_t {
    kOpaque = 0,
    kKeyed = 1 << 0,         // bytes of palette::kKeyColour are not drawn
    kHalfTurn = 1 << 1,      // placed from the bottom-right corner of the box
    kBelowCans = 1 << 2,     // rows whose y (signed) is 44 or less are not drawn
};

struct Sprite {
    const pc::FarBytes* picture;
    uint16_t width;
    uint16_t height;
};

constexpr Sprite kCan{&kCanSprite, kCanSpriteWidth, kCanSpriteHeight};
constexpr Sprite kDrop{&kDropSprite, kDropSpriteWidth, kDropSpriteHeight};
constexpr Sprite kPlayer1{&kPlayerSprite1, kPlayerSprite1Width, kPlayerSprite1Height};
constexpr Sprite kPlayer2{&kPlayerSprite2, kPlayerSprite2Width, kPlayerSprite2Height};
constexpr Sprite kDrink1{&kDrinkSprite1, kDrinkSprite1Width, kDrinkSprite1Height};
constexpr Sprite kDrink2{&kDrinkSprite2, kDrinkSprite2Width, kDrinkSprite2Height};
constexpr Sprite kDrink3{&kDrinkSprite3, kDrinkSprite3Width, kDrinkSprite3Height};
constexpr Sprite kRoller1{&kRollerSprite1, kRollerSprite1Width, kRollerSprite1Height};
constexpr Sprite kRoller2{&kRollerSprite2, kRollerSprite2Width, kRollerSprite2Height};
constexpr Sprite kShot{&kShotSprite, kShotSpriteWidth, kShotSpriteHeight};
constexpr Sprite kBonusSign{&kBonusSignSprite, kBonusSignSpriteWidth, kBonusSignSpriteHeight};
constexpr Sprite kHeart{&kHeartSprite, kHeartSpriteWidth, kHeartSpriteHeight};
constexpr Sprite kMagicSign{&kMagicSignSprite, kMagicSignSpriteWidth, kMagicSignSpriteHeight};
constexpr Sprite kLogo{&kLogoPicture, kLogoPictureWidth, kLogoPictureHeight};
constexpr Sprite kBanner{&kBannerPicture, kBannerPictureWidth, kBannerPictureHeight};

// The throw pose's pictures with entry 240 already turned into 239, made
// once from the built-in pictures on the first throw.
constexpr uint16_t kThrowBytes = kThrowSprite1Width * kThrowSprite1Height;
static_assert(kThrowSprite2Width * kThrowSprite2Height == kThrowBytes);
uint8_t throwRecoloured[2][kThrowBytes];
bool throwRecolouredMade = false;

Sprite RecolouredThrow(uint8_t side)
{
    if (!throwRecolouredMade) {
        const pc::FarBytes* sources[2] = {&kThrowSprite1, &kThrowSprite2};
        for (int k = 0; k < 2; ++k) {
            for (uint16_t i = 0; i < kThrowBytes; ++i) {
                uint8_t v = pc::FarByte(*sources[k], i);
                throwRecoloured[k][i] = v == palette::kThrowBlue ? palette::kThrowBlueSubstitute : v;
            }
        }
        throwRecolouredMade = true;
    }
    static const pc::FarBytes pictures[2] = {pc::FarBytes{throwRecoloured[0]}, pc::FarBytes{throwRecoloured[1]}};
    return side == 1 ? Sprite{&pictures[0], kThrowSprite1Width, kThrowSprite1Height}
                     : Sprite{&pictures[1], kThrowSprite2Width, kThrowSprite2Height};
}

// Draws a sprite whose box has its top-left corner at (x0, y0). Row r of the
// picture lands on row y0 + r (y0 + height - 1 - r turned half a turn) and
// covers the positions from row * 320 + x0 on, all in 16 bits.
[[gnu::always_inline]] inline void DrawPicture(const Sprite& sprite, uint16_t x0, uint16_t y0, uint8_t rules)
{
    // Held in locals: the stores into the surface could otherwise be taken
    // to change the sprite's fields or the surface address.
    const pc::Surface surface = workBuffer;
    const pc::FarBytes picture = *sprite.picture;
    const uint16_t width = sprite.width;
    const uint16_t height = sprite.height;
    RowKind kind = (rules & kKeyed) == 0    ? RowKind::kOpaque
                   : (rules & kHalfTurn) != 0 ? RowKind::kKeyedMirrored
                                              : RowKind::kKeyed;
    uint16_t index = 0;
    for (uint16_t r = 0; r < height; ++r, index = static_cast<uint16_t>(index + width)) {
        uint16_t row = (rules & kHalfTurn) != 0 ? static_cast<uint16_t>(y0 + height - 1 - r)
                                                : static_cast<uint16_t>(y0 + r);
        if ((rules & kBelowCans) != 0 && static_cast<int16_t>(row) <= kDropHiddenUpToY) {
            continue; // the row's bytes are passed over
        }
        uint16_t start = static_cast<uint16_t>(row * pc::kScreenWidth + x0);
        DrawRow(surface, start, picture, index, width, kind);
    }
}

// Most operations put the picture's top-left pixel at (x + 1, y + 1).
[[gnu::always_inline]] inline void DrawInset(const Sprite& sprite, uint16_t x, uint16_t y, uint8_t rules)
{
    DrawPicture(sprite, static_cast<uint16_t>(x + 1), static_cast<uint16_t>(y + 1), rules);
}

// DrawPlayer, DrawDrop and DrawDrinkFrame work out the rows and columns
// they cover once, in 16 bits. A range whose last value would pass the
// largest 16-bit value wraps below its first and is empty: nothing is drawn.
template <typename Coord>
bool RangesHold(Coord x, Coord y, const Sprite& sprite)
{
    return static_cast<Coord>(x + sprite.width - 1) >= x && static_cast<Coord>(y + sprite.height - 1) >= y;
}

// The picture's top-left pixel at (x, y): unsigned for the player, signed
// for the drop and the drink pictures.
template <typename Coord>
[[gnu::always_inline]] inline void DrawAtCorner(const Sprite& sprite, Coord x, Coord y, uint8_t rules)
{
    if (RangesHold(x, y, sprite)) {
        DrawPicture(sprite, static_cast<uint16_t>(x), static_cast<uint16_t>(y), rules);
    }
}

} // namespace

void DrawCan(uint16_t x, uint16_t y)
{
    DrawInset(kCan, x, y, kKeyed);
}

// Frame 2 draws picture 2; any other value (the game passes only 1 and 2)
// draws picture 1.
void DrawRoller(uint16_t x, uint16_t y, uint8_t frame)
{
    DrawInset(frame == 2 ? kRoller2 : kRoller1, x, y, kKeyed);
}

// Frame 2 draws walk picture 2, any other value picture 1.
void DrawPlayer(uint16_t x, uint16_t y, uint8_t frame)
{
    DrawAtCorner(frame == 2 ? kPlayer2 : kPlayer1, x, y, kKeyed);
}

void DrawDrop(int16_t x, int16_t y)
{
    DrawAtCorner(kDrop, x, y, kKeyed | kBelowCans);
}

// Side 1 faces left; any other value draws side 2, facing right.
void DrawThrowPose(uint16_t x, uint16_t y, uint8_t side)
{
    DrawInset(RecolouredThrow(side), x, y, kKeyed);
}

void DrawBonusSign(uint16_t x, uint16_t y)
{
    DrawInset(kBonusSign, x, y, kKeyed);
}

void DrawHeart(uint16_t x, uint16_t y)
{
    DrawInset(kHeart, x, y, kKeyed);
}

void DrawMagicSign(uint16_t x, uint16_t y)
{
    DrawInset(kMagicSign, x, y, kKeyed);
}

// Side 1 flies left as stored; side 2 is turned half a turn, its rounded end
// on the right. Other sides draw nothing.
void DrawShot(uint16_t x, uint16_t y, uint8_t side)
{
    if (side == 1) {
        DrawInset(kShot, x, y, kKeyed);
    } else if (side == 2) {
        DrawInset(kShot, x, y, kKeyed | kHalfTurn);
    }
}

// The splash (frame 1) reaches 2 columns left of and 5 rows above the head
// pictures (frames 2 and 3) drawn at (x, y).
void DrawDrinkFrame(int16_t x, int16_t y, int16_t frame)
{
    if (frame < 1) {
        return;
    }
    if (frame == 1) {
        DrawAtCorner(kDrink1, static_cast<int16_t>(x - 2), static_cast<int16_t>(y - 5), kKeyed);
    } else {
        DrawAtCorner(frame == 2 ? kDrink2 : kDrink3, x, y, kKeyed);
    }
}

void DrawLogo(uint16_t x, uint16_t y)
{
    DrawInset(kLogo, x, y, kOpaque);
}

void DrawBanner(uint16_t x, uint16_t y)
{
    DrawInset(kBanner, x, y, kOpaque);
}
