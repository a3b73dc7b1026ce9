// webart: the web page's pictures, drawn from the game's own art at build
// time so that they follow it.
// Usage: webart OUTDIR
//
// Writes OUTDIR/preview.png (the title picture as the game shows it, at 5x6
// so that it has the shape of a 4:3 screen: the picture a shared link
// shows), and the drop on black as the page's icons: favicon.png (48x48),
// icon-192.png and icon-512.png (the installed game's icons).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "assets/pictures.h"
#include "hosts/common/output/display_image.h"
#include "hosts/common/session/virtual_clock.h"
#include "platform/machine.h"
#include "render/sprites.h"
#include "render/surfaces.h"

namespace {

// Only the palette is loaded: nothing waits.
class PaletteHost : public VirtualClockHost {
public:
    void AwaitInput() override {}
    uint32_t TimeOfDay() override { return 0; }
};

void Put(RgbImage& image, int x, int y, int w, int h, uint8_t index)
{
    const auto& colour = pc::machine.dac[index];
    for (int yy = std::max(0, y); yy < std::min(image.height, y + h); ++yy) {
        for (int xx = std::max(0, x); xx < std::min(image.width, x + w); ++xx) {
            uint8_t* p = &image.rgb[3 * (size_t(yy) * image.width + xx)];
            for (int k = 0; k < 3; ++k) {
                p[k] = Dac6To8(colour[k]);
            }
        }
    }
}

RgbImage Blank(int width, int height)
{
    return RgbImage{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
}

// The title picture, each pixel 5 wide and 6 tall.
RgbImage Preview()
{
    constexpr int kScaleX = 5;
    constexpr int kScaleY = 6;
    RgbImage image = Blank(kTitlePictureWidth * kScaleX, kTitlePictureHeight * kScaleY);
    for (int r = 0; r < kTitlePictureHeight; ++r) {
        for (int c = 0; c < kTitlePictureWidth; ++c) {
            Put(image, c * kScaleX, r * kScaleY, kScaleX, kScaleY,
                pc::FarByte(kTitlePicture, static_cast<uint16_t>(r * kTitlePictureWidth + c)));
        }
    }
    return image;
}

// The drop, centred on black in a size x size square and three quarters of
// its height, its pixels a little taller than wide as on the screen.
RgbImage DropIcon(int size)
{
    RgbImage image = Blank(size, size);
    const int scaleY = std::max(1, size * 3 / 4 / kDropSpriteHeight);
    const int scaleX = std::max(1, (scaleY * 5 + 3) / 6);
    const int left = (size - kDropSpriteWidth * scaleX) / 2;
    const int top = (size - kDropSpriteHeight * scaleY) / 2;
    for (int r = 0; r < kDropSpriteHeight; ++r) {
        for (int c = 0; c < kDropSpriteWidth; ++c) {
            const uint8_t v = pc::FarByte(kDropSprite, static_cast<uint16_t>(r * kDropSpriteWidth + c));
            if (v != palette::kKeyColour) {
                Put(image, left + c * scaleX, top + r * scaleY, scaleX, scaleY, v);
            }
        }
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: webart OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "webart: cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    static PaletteHost host;
    pc::Boot(&host, pc::kDefaultHeapBytes);
    LoadGamePalette(); // the palette the title is shown in

    const struct {
        const char* name;
        RgbImage image;
    } outputs[] = {
        {"preview.png", Preview()},
        {"favicon.png", DropIcon(48)},
        {"icon-192.png", DropIcon(192)},
        {"icon-512.png", DropIcon(512)},
    };
    for (const auto& out : outputs) {
        std::string error;
        if (!WritePng(dir + "/" + out.name, out.image, error)) {
            std::fprintf(stderr, "webart: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
