#include "render/text.h"

#include "assets/palette_plan.h"
#include "render/surfaces.h"

pc::FarBytes romFont = {};

namespace {

// The bit of pixel column c (0 leftmost) in a shape row.
constexpr uint8_t kBitMask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

constexpr uint8_t kDigitZero = 0x30;
constexpr uint8_t kLetterO = 0x6F;

} // namespace

void LoadRomFont()
{
    romFont = pc::GetRomFontShapes();
}

// Only set bits are written; a row at y 200 or below the screen is skipped.
// Columns are not clipped: the callers keep x at 312 or less.
void DrawGlyph(uint8_t ch, uint16_t x, uint16_t y)
{
    // In locals, which the stores into the surface cannot be taken to change.
    const pc::FarBytes font = romFont;
    const pc::Surface surface = workBuffer;
    const uint32_t top = uint32_t{y} * pc::kScreenWidth + x;
    if (y <= pc::kScreenHeight - 8 && top + 7 * pc::kScreenWidth + 8 <= pc::kSurfaceBytes) {
        // All eight rows on the screen and inside the surface, none wrapping.
        for (uint8_t r = 0; r < 8; ++r) {
            pc::PokeBitRow(surface, static_cast<uint16_t>(top + r * pc::kScreenWidth),
                           pc::FarByte(font, static_cast<uint16_t>(8 * ch + r)),
                           static_cast<uint8_t>(palette::kTextFirst + r));
        }
        return;
    }
    for (uint8_t r = 0; r < 8; ++r) {
        uint8_t shape = pc::FarByte(font, static_cast<uint16_t>(8 * ch + r));
        uint16_t row = static_cast<uint16_t>(y + r);
        if (shape == 0 || row >= pc::kScreenHeight) {
            continue;
        }
        uint16_t start = static_cast<uint16_t>(row * pc::kScreenWidth + x);
        uint8_t entry = static_cast<uint8_t>(palette::kTextFirst + r);
        if (start <= 0x10000 - 8) {
            pc::PokeBitRow(surface, start, shape, entry);
            continue;
        }
        // The eight positions wrap past 65535: pixel by pixel.
        for (uint8_t c = 0; c < 8; ++c) {
            if ((shape & kBitMask[c]) != 0) {
                pc::PokeSurface(surface, static_cast<uint16_t>(start + c), entry);
            }
        }
    }
}

// Characters stand 8 pixels apart. Every digit zero is drawn as the letter o.
void DrawText(PString text, uint16_t x, uint8_t y)
{
    for (uint16_t i = 1; i <= text.length; ++i) {
        uint8_t ch = text.At(static_cast<uint8_t>(i));
        if (ch == kDigitZero) {
            ch = kLetterO;
        }
        DrawGlyph(ch, static_cast<uint16_t>(x + 8 * (i - 1)), y);
    }
}
