/*
 * Composes the icon from two sprites on a small canvas of palette indices, then enlarges it to
 * RGBA by repeating pixels. Place lays the sprites down in order, a later one covering an earlier
 * one, and GameIconRgba turns the indices into colours through the game's palette.
 */
#include "hosts/window/game_icon.h"

#include "assets/palette.h"
#include "assets/palette_plan.h"
#include "assets/pictures.h"
#include "hosts/common/output/display_image.h"

namespace {


// Copies rows [firstRow, height) of a keyed picture to (x, y) on the
// base-size canvas, as palette indices; 0 stays "nothing here".
void Place(std::vector<int>& canvas, const pc::FarBytes& picture, int width, int height, int firstRow, int x, int y)
{
    for (int row = firstRow; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const uint8_t index = pc::FarByte(picture, static_cast<uint16_t>(row * width + column));
            // The first copied row lands on y itself: with firstRow 9 and y 0, picture row 9 goes
            // to canvas row 0 and row 10 to row 1.
            const int cx = x + column;
            const int cy = y + row - firstRow;
            if (index != palette::kKeyColour && cx >= 0 && cx < kIconBaseSize && cy >= 0 && cy < kIconBaseSize) {
                // Stored one higher, so that palette index 0 can be drawn and still differ from an
                // empty cell.
                canvas[cy * kIconBaseSize + cx] = index + 1;
            }
        }
    }
}

} // namespace

std::vector<uint8_t> GameIconRgba(int scale)
{
    std::vector<int> canvas(kIconBaseSize * kIconBaseSize, 0);
    Place(canvas, kPlayerSprite1, kPlayerSprite1Width, kPlayerSprite1Height, 0, 8, 8);
    // The round lower half of the drop, just above the open mouth.
    Place(canvas, kDropSprite, kDropSpriteWidth, kDropSpriteHeight, 9, 12, 0);

    const int size = kIconBaseSize * scale;
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Integer division repeats each cell scale times both ways: at scale 2, pixel (17, 5)
            // reads cell (8, 2). Empty cells keep the zeros of the vector, alpha included.
            const int entry = canvas[(y / scale) * kIconBaseSize + x / scale];
            if (entry == 0) {
                continue;
            }
            // Three bytes per colour, after undoing the shift by one: entry 5 is palette index 4,
            // at offset 12.
            const uint16_t at = static_cast<uint16_t>(3 * (entry - 1));
            uint8_t* p = &rgba[4 * (static_cast<size_t>(y) * size + x)];
            p[0] = Dac6To8(pc::FarByte(kGamePalette, at));
            p[1] = Dac6To8(pc::FarByte(kGamePalette, static_cast<uint16_t>(at + 1)));
            p[2] = Dac6To8(pc::FarByte(kGamePalette, static_cast<uint16_t>(at + 2)));
            p[3] = 255;
        }
    }
    return rgba;
}
