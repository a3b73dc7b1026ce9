#include "render/panel.h"

#include "assets/palette_plan.h"
#include "assets/pictures.h"
#include "game/state.h"
#include "platform/pstring.h"
#include "render/rows.h"
#include "render/sprites.h"
#include "render/surfaces.h"
#include "render/text.h"

namespace {

// Rows 0..13 of the panel hold the life icons; each hiding rule takes away
// the columns from its bound rightwards.
constexpr int16_t kIconRowsEnd = 14;
constexpr int16_t kThirdIconFrom = 23;  // hidden at lives 2
constexpr int16_t kSecondIconFrom = 13; // hidden at lives 1
constexpr int16_t kFirstIconFrom = 1;   // hidden at lives 0

// The unsigned decimal digits of n, no leading zeros.
PString DecimalText(uint16_t n)
{
    uint8_t digits[5];
    uint8_t count = 0;
    do {
        digits[count++] = static_cast<uint8_t>('0' + n % 10);
        n = static_cast<uint16_t>(n / 10);
    } while (n != 0);
    PString text;
    text.length = count;
    for (uint8_t i = 0; i < count; ++i) {
        text.chars[i] = digits[count - 1 - i];
    }
    return text;
}

// Whether the pixel at screen (column, row) belongs to a life icon that the
// lives count hides. Lives of 0 and below (the game-over frame has -1) hide
// all three icons, 3 and above none.
bool IconHidden(int16_t x, int16_t y, int16_t column, int16_t row)
{
    if (row >= static_cast<int16_t>(y + kIconRowsEnd)) {
        return false;
    }
    int16_t lives = gameState.lives;
    if (lives >= 3) {
        return false;
    }
    int16_t from = lives == 2 ? kThirdIconFrom : lives == 1 ? kSecondIconFrom : kFirstIconFrom;
    return column > static_cast<int16_t>(x + from);
}

// Where the panel's columns and rows stay below 32768, so that the signed
// hiding bounds fall at fixed columns of the picture.
constexpr int16_t kLastUnwrappedX = static_cast<int16_t>(INT16_MAX - (kPanelSpriteWidth - 1));
constexpr int16_t kLastUnwrappedY = static_cast<int16_t>(INT16_MAX - (kPanelSpriteHeight - 1));

// The panel as keyed rows: the icon rows end after the last column that the
// lives count leaves visible.
void DrawPanelRows(int16_t x, int16_t y)
{
    int16_t lives = gameState.lives;
    uint16_t iconColumns = kPanelSpriteWidth;
    if (lives < 3) {
        int16_t from = lives == 2 ? kThirdIconFrom : lives == 1 ? kSecondIconFrom : kFirstIconFrom;
        iconColumns = static_cast<uint16_t>(from + 1);
    }
    const pc::Surface surface = workBuffer; // locals: the stores cannot change them
    const pc::FarBytes picture = kPanelSprite;
    uint16_t index = 0;
    for (int16_t j = 0; j < static_cast<int16_t>(kPanelSpriteHeight); ++j) {
        uint16_t start = static_cast<uint16_t>((y + j) * pc::kScreenWidth + x);
        uint16_t count = j < kIconRowsEnd ? iconColumns : kPanelSpriteWidth;
        DrawRow(surface, start, picture, index, count, RowKind::kKeyed);
        index = static_cast<uint16_t>(index + kPanelSpriteWidth);
    }
}

// The panel pixel by pixel, for places where its columns or rows pass the
// largest signed 16-bit value.
void DrawPanelPixels(int16_t x, int16_t y)
{
    uint16_t index = 0;
    for (int16_t j = 0; j < static_cast<int16_t>(kPanelSpriteHeight); ++j) {
        int16_t row = static_cast<int16_t>(y + j);
        for (int16_t i = 0; i < static_cast<int16_t>(kPanelSpriteWidth); ++i) {
            int16_t column = static_cast<int16_t>(x + i);
            uint8_t v = pc::FarByte(kPanelSprite, index++);
            if (!IconHidden(x, y, column, row) && v != palette::kKeyColour) {
                pc::PokeSurface(workBuffer, static_cast<uint16_t>(row * pc::kScreenWidth + column), v);
            }
        }
    }
}

} // namespace

void DrawStatusPanel(int16_t x, int16_t y)
{
    // The bar's entries all black, then those lit: one record each of the
    // entry and its colour, written to the DAC in this order.
    uint8_t records[4 * (palette::kBarLast - palette::kBarFirst + 1 + kFullEnergy)];
    uint16_t count = 0;
    auto entry = [&](uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
        uint8_t* r = records + 4 * count++;
        r[0] = index;
        r[1] = red;
        r[2] = green;
        r[3] = blue;
    };
    for (uint16_t e = palette::kBarFirst; e <= palette::kBarLast; ++e) {
        entry(static_cast<uint8_t>(e), 0, 0, 0);
    }
    for (uint8_t k = 0; k < kFullEnergy; ++k) {
        if (gameState.energy > k) {
            const palette::Rgb lit = palette::BarCellColour(k);
            entry(static_cast<uint8_t>(palette::kBarFirst + k), lit.red, lit.green, lit.blue);
        }
    }
    pc::OutDacEntries(pc::FarBytes{records}, 0, count);

    if (x <= kLastUnwrappedX && y <= kLastUnwrappedY) {
        DrawPanelRows(x, y);
    } else {
        DrawPanelPixels(x, y);
    }

    DrawText(MakePString("score"), 276, 75);
    DrawText(DecimalText(gameState.score), 280, 85);
}

// Shown at once, without waiting for the retrace.
void ShowGameOver()
{
    DrawText(MakePString("GAME OVER!"), 115, 100);
    CopySurface(workBuffer, screen);
}
