// icons: the game's icon as PNG files for the desktop, in the folders of
// the hicolor icon theme, at every size a desktop asks for.
// Usage: icons OUTDIR SIZE...   (writes OUTDIR/NxN/apps/brodenhaim.png)
//
// The icon is pixel art: at each size its picture is drawn at the largest
// whole scale at which it fits, centred; only where not even the picture
// at its own size fits (16x16) is it shrunk, pixel by pixel.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/window/game_icon.h"

namespace {

struct Box {
    int left = kIconBaseSize;
    int top = kIconBaseSize;
    int right = 0; // one past
    int bottom = 0;
};

// Where the icon's picture is on its base-size canvas.
Box PictureBox(const std::vector<uint8_t>& base)
{
    Box box;
    for (int y = 0; y < kIconBaseSize; ++y) {
        for (int x = 0; x < kIconBaseSize; ++x) {
            if (base[4 * (y * kIconBaseSize + x) + 3] != 0) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
    }
    return box;
}

std::vector<uint8_t> IconAt(int size)
{
    const std::vector<uint8_t> base = GameIconRgba(1);
    const Box box = PictureBox(base);
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0);
    const int scale = std::min(size / width, size / height);
    if (scale < 1) {
        // Every other pixel of the whole base canvas.
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const int from = (y * kIconBaseSize / size) * kIconBaseSize + x * kIconBaseSize / size;
                std::copy_n(&base[4 * from], 4, &rgba[4 * (static_cast<size_t>(y) * size + x)]);
            }
        }
        return rgba;
    }
    const int left = (size - width * scale) / 2;
    const int top = (size - height * scale) / 2;
    for (int y = 0; y < height * scale; ++y) {
        for (int x = 0; x < width * scale; ++x) {
            const int from = (box.top + y / scale) * kIconBaseSize + box.left + x / scale;
            std::copy_n(&base[4 * from], 4, &rgba[4 * (static_cast<size_t>(top + y) * size + left + x)]);
        }
    }
    return rgba;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: icons OUTDIR SIZE...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 1 || size > 4096) {
            std::fprintf(stderr, "icons: '%s' is not a size\n", argv[i]);
            return 2;
        }
        const std::string folder = std::string(argv[1]) + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        const std::string path = folder + "/brodenhaim.png";
        const std::vector<uint8_t> rgba = IconAt(size);
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = static_cast<png_uint_32>(size);
        png.height = static_cast<png_uint_32>(size);
        png.format = PNG_FORMAT_RGBA;
        if (png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr) == 0) {
            std::fprintf(stderr, "icons: cannot write %s: %s\n", path.c_str(), png.message);
            return 1;
        }
    }
    return 0;
}
