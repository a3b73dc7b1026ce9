// icons: the game's icon as PNG files for the desktop, in the folders of
// the hicolor icon theme.
// Usage: icons OUTDIR   (writes OUTDIR/NxN/apps/brodenhaim.png)
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "hosts/window/game_icon.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: icons OUTDIR\n");
        return 2;
    }
    for (int scale : {1, 2, 4, 8}) {
        const int size = kIconBaseSize * scale;
        const std::string folder = std::string(argv[1]) + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        const std::string path = folder + "/brodenhaim.png";
        const std::vector<uint8_t> rgba = GameIconRgba(scale);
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
