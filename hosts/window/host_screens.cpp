#include "hosts/window/host_screens.h"

#include <cstring>

#include "platform/rom_font.h"

namespace {

void Fill(RgbImage& image, int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    for (int yy = y; yy < y + h; ++yy) {
        for (int xx = x; xx < x + w; ++xx) {
            if (xx >= 0 && xx < image.width && yy >= 0 && yy < image.height) {
                uint8_t* p = &image.rgb[3 * (static_cast<size_t>(yy) * image.width + xx)];
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
        }
    }
}

// Text in the 8x8 shapes at `scale`, with a shadow one scaled pixel down
// and right.
void Text(RgbImage& image, const char* text, int x, int y, int scale)
{
    for (int pass = 0; pass < 2; ++pass) {
        const int offset = pass == 0 ? scale : 0;
        const uint8_t level = pass == 0 ? 0 : 255;
        for (size_t i = 0; text[i] != '\0'; ++i) {
            const uint8_t* shape = &pc::kRomFontShapes[static_cast<uint8_t>(text[i]) * 8];
            for (int row = 0; row < 8; ++row) {
                for (int column = 0; column < 8; ++column) {
                    if ((shape[row] & (0x80 >> column)) != 0) {
                        Fill(image, x + offset + (static_cast<int>(i) * 8 + column) * scale,
                             y + offset + row * scale, scale, scale, level, level, level);
                    }
                }
            }
        }
    }
}

} // namespace

RgbImage PausedPicture(const pc::Machine& machine)
{
    RgbImage image = CaptureDisplay(machine);
    for (uint8_t& v : image.rgb) {
        v = static_cast<uint8_t>(v / 3);
    }
    const char* word = "PAUSED";
    const int scale = image.width / 160; // 2 on the 320-wide picture
    const int w = static_cast<int>(std::strlen(word)) * 8 * scale;
    const int h = 8 * scale;
    const int x = (image.width - w) / 2;
    const int y = (image.height - h) / 2;
    Fill(image, x - 2 * scale, y - 2 * scale, w + 5 * scale, h + 5 * scale, 24, 24, 48);
    Text(image, word, x, y, scale);
    return image;
}
