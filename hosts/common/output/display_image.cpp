/*
 * Converts what the model PC shows into images. CaptureDisplayIndexed picks the graphics or the
 * text picture by video mode, and CaptureDisplay sends that result through ToRgb. DisplayToRgba is
 * a separate, direct path for the graphics picture into a caller's buffer. Graphics pixels come
 * from the global pc::vgaMemory, while the DAC and the text cells come from the Machine passed in.
 */
#include "hosts/common/output/display_image.h"

#include <cstdio>

#include "platform/rom_font.h"

namespace {

// The sixteen colours of the text attributes, as 8-bit values.
constexpr uint8_t kTextColours[16][3] = {
    {0, 0, 0},       {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85},   {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

IndexedImage IndexGraphics(const pc::Machine& m)
{
    IndexedImage image{pc::kScreenWidth, pc::kScreenHeight, {},
                       std::vector<uint8_t>(pc::vgaMemory, pc::vgaMemory + pc::kSurfaceBytes)};
    image.palette.resize(256);
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) {
            image.palette[i][c] = Dac6To8(m.dac[i][c]);
        }
    }
    return image;
}

IndexedImage IndexText(const pc::Machine& m)
{
    constexpr int kWidth = pc::kTextColumns * 8;
    constexpr int kHeight = pc::kTextRows * 8;
    IndexedImage image{kWidth, kHeight, {}, std::vector<uint8_t>(kWidth * kHeight)};
    for (const auto& colour : kTextColours) {
        image.palette.push_back({colour[0], colour[1], colour[2]});
    }
    for (int row = 0; row < pc::kTextRows; ++row) {
        for (int col = 0; col < pc::kTextColumns; ++col) {
            const pc::TextCell& cell = m.textScreen[row * pc::kTextColumns + col];
            // The low four bits choose the foreground and bits 4 to 6 the background; bit 7 is
            // ignored. Attribute 0x1F gives white (15) on blue (1), and so does 0x9F.
            const uint8_t fg = cell.attribute & 0x0F;
            const uint8_t bg = (cell.attribute >> 4) & 0x07;
            for (int r = 0; r < 8; ++r) {
                uint8_t bits = pc::kRomFontShapes[cell.character * 8 + r];
                uint8_t* p = &image.pixels[(row * 8 + r) * kWidth + col * 8];
                for (int c = 0; c < 8; ++c) {
                    // The highest bit is the leftmost pixel, so 0xC0 sets p[0] and p[1].
                    p[c] = (bits & (0x80 >> c)) ? fg : bg;
                }
            }
        }
    }
    return image;
}

} // namespace

// Every mode other than kGraphicsMode is drawn as text.
IndexedImage CaptureDisplayIndexed(const pc::Machine& m)
{
    return m.videoMode == pc::kGraphicsMode ? IndexGraphics(m) : IndexText(m);
}

// Each pixel must be a valid index into the palette: it has 256 entries for graphics and 16 for
// text.
RgbImage ToRgb(const IndexedImage& indexed)
{
    RgbImage image{indexed.width, indexed.height, std::vector<uint8_t>(indexed.pixels.size() * 3)};
    for (size_t i = 0; i < indexed.pixels.size(); ++i) {
        const auto& colour = indexed.palette[indexed.pixels[i]];
        image.rgb[3 * i] = colour[0];
        image.rgb[3 * i + 1] = colour[1];
        image.rgb[3 * i + 2] = colour[2];
    }
    return image;
}

RgbImage CaptureDisplay(const pc::Machine& m)
{
    return ToRgb(CaptureDisplayIndexed(m));
}

// Does not look at videoMode. rgba must have room for 4 * pc::kSurfaceBytes bytes. The table
// converts each DAC entry once instead of once per pixel.
void DisplayToRgba(const pc::Machine& m, uint8_t* rgba)
{
    uint8_t lut[256][4];
    for (int i = 0; i < 256; ++i) {
        lut[i][0] = Dac6To8(m.dac[i][0]);
        lut[i][1] = Dac6To8(m.dac[i][1]);
        lut[i][2] = Dac6To8(m.dac[i][2]);
        lut[i][3] = 255;
    }
    for (int i = 0; i < pc::kSurfaceBytes; ++i) {
        const uint8_t* c = lut[pc::vgaMemory[i]];
        rgba[4 * i] = c[0];
        rgba[4 * i + 1] = c[1];
        rgba[4 * i + 2] = c[2];
        rgba[4 * i + 3] = c[3];
    }
}
