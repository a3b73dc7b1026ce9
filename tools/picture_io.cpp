/*
 * Moves indexed pictures between files and memory, keeping each pixel as a palette index
 * throughout. LoadPicture picks a reader by the ending of the file name: LoadPng takes the indices
 * straight from the image data, while LoadGrid builds them from text through a table of
 * characters. Neither looks at the colours themselves, so a palette changed in a PNG has no effect
 * on what is loaded. SaveIndexedPng goes the other way and attaches the palette from
 * GamePaletteRgb8. Failures return false with a message in error, and by then a loader may already
 * have changed the picture.
 */
#include "tools/picture_io.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "assets/palette.h"
#include "hosts/common/output/display_image.h"

namespace {

bool EndsWith(const std::string& s, const std::string& tail)
{
    // The size test must come first: the subtraction is unsigned and would wrap for a name shorter
    // than the tail. "a.png" is compared from position 1; the match is case-sensitive, so "a.PNG"
    // fails.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool LoadPng(const std::string& path, IndexedPicture& picture, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot read " + path;
        return false;
    }
    // Closes the file on every return below, so no path may call fclose itself.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 on the first pass; an error in a later libpng call jumps back here with a
    // nonzero value and takes this branch.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = path + ": not a readable PNG";
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    int colourType = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    // At depth 8 a pixel is one byte, which the buffer below relies on; shallower palette images
    // pack several pixels into a byte and are refused.
    if (colourType != PNG_COLOR_TYPE_PALETTE || bitDepth != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = path + ": must be an 8-bit palette PNG";
        return false;
    }
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, 0);
    std::vector<png_bytep> rows(picture.height);
    for (int y = 0; y < picture.height; ++y) {
        // libpng decodes straight into the picture through these pointers, so pixels must not be
        // resized before the read ends. At width 16, row 2 starts at byte 32.
        rows[y] = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool LoadGrid(const std::string& path, IndexedPicture& picture, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::map<char, int> colours;
    std::string line;
    int lineNumber = 0;
    bool inPixels = false;
    int row = 0;
    // Clears sizes left from an earlier load, which would otherwise pass the check at "pixels".
    picture = IndexedPicture{};
    auto fail = [&](const std::string& message) {
        error = path + ":" + std::to_string(lineNumber) + ": " + message;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Tested before comments are skipped, so "#" can serve as a colour character within a row.
        if (inPixels) {
            if (row == picture.height) {
                // Blank lines are accepted only after the last row; earlier they fail the width
                // test.
                if (line.find_first_not_of(' ') == std::string::npos) {
                    continue;
                }
                return fail("more rows than the height");
            }
            if (static_cast<int>(line.size()) != picture.width) {
                return fail("row of " + std::to_string(line.size()) + " characters, not " +
                            std::to_string(picture.width));
            }
            for (int x = 0; x < picture.width; ++x) {
                auto it = colours.find(line[x]);
                if (it == colours.end()) {
                    return fail(std::string("character '") + line[x] + "' has no colour");
                }
                picture.pixels[static_cast<size_t>(row) * picture.width + x] = static_cast<uint8_t>(it->second);
            }
            ++row;
            continue;
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "width") {
            words >> picture.width;
        } else if (word == "height") {
            words >> picture.height;
        } else if (word == "colour") {
            std::string ch;
            int index = -1;
            words >> ch >> index;
            // A missing number leaves index at -1 and is caught here. A space can't be given a
            // colour, since >> skips it.
            if (ch.size() != 1 || index < 0 || index > 255) {
                return fail("colour needs one character and an index 0..255");
            }
            colours[ch[0]] = index;
        } else if (word == "pixels") {
            if (picture.width <= 0 || picture.height <= 0) {
                return fail("width and height must come before the pixels");
            }
            picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, 0);
            inPixels = true;
        } else {
            return fail("unknown line '" + line + "'");
        }
    }
    // inPixels is needed as well: in an empty file row and height are both 0 and would match.
    if (!inPixels || row != picture.height) {
        return fail("expected " + std::to_string(picture.height) + " rows of pixels");
    }
    return true;
}

} // namespace

bool LoadPicture(const std::string& path, IndexedPicture& picture, std::string& error)
{
    if (EndsWith(path, ".png")) {
        return LoadPng(path, picture, error);
    }
    if (EndsWith(path, ".grid")) {
        return LoadGrid(path, picture, error);
    }
    error = path + ": not a .png or .grid picture";
    return false;
}

std::vector<uint8_t> GamePaletteRgb8()
{
    std::vector<uint8_t> rgb(768);
    for (int i = 0; i < 768; ++i) {
        uint8_t v = pc::FarByte(kGamePalette, static_cast<uint16_t>(i));
        rgb[i] = Dac6To8(v);
    }
    return rgb;
}

bool SaveIndexedPng(const std::string& path, const IndexedPicture& picture, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + path;
        return false;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write " + path;
        return false;
    }
    png_init_io(png, file);
    // Depth 8 with a palette is the one form LoadPng accepts, so saved pictures can be loaded
    // again.
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<uint8_t> rgb = GamePaletteRgb8();
    png_color colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = png_color{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    }
    // All 256 entries are written, so any byte in pixels has a colour.
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
        png_write_row(png, picture.pixels.data() + static_cast<size_t>(y) * picture.width);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
