/*
 * Turns the machine's screen into 8-bit colour pixels. CaptureDisplay picks the graphics or the
 * text renderer by the current video mode and returns an image that owns its bytes, while
 * DisplayToRgba fills a buffer of the caller's and reads the graphics screen whatever the mode.
 * Graphics pixels get their colour from the DAC, text cells from a fixed palette and the ROM font.
 */
#include "hosts/common/display_image.h"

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

RgbImage CaptureGraphics(const pc::Machine& m)
{
    RgbImage image{320, 200, std::vector<uint8_t>(320 * 200 * 3)};
    for (int i = 0; i < 320 * 200; ++i) {
        const auto& colour = m.dac[pc::vgaMemory[i]];
        image.rgb[3 * i] = Dac6To8(colour[0]);
        image.rgb[3 * i + 1] = Dac6To8(colour[1]);
        image.rgb[3 * i + 2] = Dac6To8(colour[2]);
    }
    return image;
}

RgbImage CaptureText(const pc::Machine& m)
{
    constexpr int kWidth = pc::kTextColumns * 8;
    constexpr int kHeight = pc::kTextRows * 8;
    RgbImage image{kWidth, kHeight, std::vector<uint8_t>(kWidth * kHeight * 3)};
    for (int row = 0; row < pc::kTextRows; ++row) {
        for (int col = 0; col < pc::kTextColumns; ++col) {
            const pc::TextCell& cell = m.textScreen[row * pc::kTextColumns + col];
            const uint8_t* fg = kTextColours[cell.attribute & 0x0F];
            // Three bits choose the background, so it is one of the first eight colours and bit 7
            // has no effect: attribute 0x9F gives white (15) on blue (1).
            const uint8_t* bg = kTextColours[(cell.attribute >> 4) & 0x07];
            for (int r = 0; r < 8; ++r) {
                uint8_t bits = pc::kRomFontShapes[cell.character * 8 + r];
                for (int c = 0; c < 8; ++c) {
                    // The highest bit of a font row is its leftmost pixel.
                    const uint8_t* colour = (bits & (0x80 >> c)) ? fg : bg;
                    uint8_t* p = &image.rgb[3 * ((row * 8 + r) * kWidth + col * 8 + c)];
                    p[0] = colour[0];
                    p[1] = colour[1];
                    p[2] = colour[2];
                }
            }
        }
    }
    return image;
}

} // namespace

RgbImage CaptureDisplay(const pc::Machine& m)
{
    return m.videoMode == pc::kGraphicsMode ? CaptureGraphics(m) : CaptureText(m);
}

// `rgba` must have room for 320 * 200 * 4 = 256000 bytes.
void DisplayToRgba(const pc::Machine& m, uint8_t* rgba)
{
    // Converting the 256 DAC entries once spares three conversions for each of the 64000 pixels.
    uint8_t lut[256][4];
    for (int i = 0; i < 256; ++i) {
        lut[i][0] = Dac6To8(m.dac[i][0]);
        lut[i][1] = Dac6To8(m.dac[i][1]);
        lut[i][2] = Dac6To8(m.dac[i][2]);
        lut[i][3] = 255;
    }
    for (int i = 0; i < 320 * 200; ++i) {
        const uint8_t* c = lut[pc::vgaMemory[i]];
        rgba[4 * i] = c[0];
        rgba[4 * i + 1] = c[1];
        rgba[4 * i + 2] = c[2];
        rgba[4 * i + 3] = c[3];
    }
}
