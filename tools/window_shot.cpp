// window_shot: a 320x200 picture of the display as the window shows it.
// Usage: window_shot IN.png OUT.png [WIDTHxHEIGHT]
//
// Reads a picture written by the headless host (--frames, or `screen` of
// the control protocol) and scales it with the window's own fitting and
// scaler into a window area of WIDTHxHEIGHT (960x720 unless given): the 4:3
// shape of a monitor, sharp pixels, black bars where the shape leaves room.
// Exit codes: 0 written, 1 the picture could not be read or written, 2 a
// bad command line.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "hosts/common/output/display_image.h"
#include "hosts/window/layout.h"
#include "hosts/window/scaler.h"

namespace {

int Fail(const std::string& message, int code)
{
    std::fprintf(stderr, "window_shot: %s\n", message.c_str());
    return code;
}

// The colours of an RGB picture as palette indices, as the display holds
// them; false when it has more than 256 colours.
bool ToIndices(const std::vector<uint8_t>& rgb, std::vector<uint8_t>& indices, uint32_t colours[256])
{
    std::map<uint32_t, uint8_t> entries;
    indices.resize(rgb.size() / 3);
    for (size_t i = 0; i < indices.size(); ++i) {
        // The scaler copies 32-bit pixels; these hold R, G, B, A in memory
        // order, as PNG_FORMAT_RGBA reads them.
        uint8_t bytes[4] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255};
        uint32_t colour = 0;
        std::memcpy(&colour, bytes, 4);
        auto [it, added] = entries.emplace(colour, static_cast<uint8_t>(entries.size()));
        if (added && entries.size() > 256) {
            return false;
        }
        colours[it->second] = colour;
        indices[i] = it->second;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int width = 960;
    int height = 720;
    if (argc < 3 || argc > 4 || (argc == 4 && (std::sscanf(argv[3], "%dx%d", &width, &height) != 2 ||
                                               width < 1 || height < 1 || width > 8192 || height > 8192))) {
        return Fail("usage: window_shot IN.png OUT.png [WIDTHxHEIGHT]", 2);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, argv[1]) == 0) {
        return Fail(std::string(argv[1]) + ": " + image.message, 1);
    }
    if (image.width != 320 || image.height != 200) {
        png_image_free(&image);
        return Fail(std::string(argv[1]) + ": not a 320x200 picture", 1);
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        return Fail(std::string(argv[1]) + ": " + image.message, 1);
    }
    std::vector<uint8_t> indices;
    uint32_t colours[256] = {};
    if (!ToIndices(rgb, indices, colours)) {
        return Fail(std::string(argv[1]) + ": more than 256 colours", 1);
    }

    std::vector<uint8_t> window(static_cast<size_t>(width) * height * 4, 0);
    for (size_t i = 3; i < window.size(); i += 4) {
        window[i] = 255;
    }
    Scaler scaler;
    scaler.Draw(indices.data(), colours, window.data(), width * 4, FitPicture(width, height, PictureShape{}));

    RgbImage out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        std::memcpy(&out.rgb[3 * i], &window[4 * i], 3);
    }
    std::string error;
    if (!WritePng(argv[2], out, error)) {
        return Fail(error, 1);
    }
    return 0;
}
