// PNG files of the display, apart from display_image.cpp so that a build
// without libpng (the browser's) can use the rest.
#include <png.h>
#include <zlib.h>

#include <malloc.h>

#include <csetjmp>

#include "hosts/common/output/display_image.h"
#include "hosts/common/output/output_file.h"

namespace {

struct PngLayout {
    int width;
    int height;
    int colourType;          // PNG_COLOR_TYPE_RGB or PNG_COLOR_TYPE_PALETTE
    const png_color* palette; // palette pictures
    int paletteSize;
    const uint8_t* pixels;
    size_t rowBytes;
};

void AppendBytes(png_structp png, png_bytep data, size_t size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void NoFlush(png_structp) {}

// The PNG in memory; false only if libpng refuses (it reports no more).
bool Encode(const PngLayout& layout, std::vector<uint8_t>& out)
{
    // zlib takes and frees the same few hundred kilobytes for every
    // picture; the heap keeps them instead of handing them back to the
    // system and faulting them in again each time.
    static const int keepHeap = mallopt(M_TRIM_THRESHOLD, 16 << 20);
    (void)keepHeap;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height), 8,
                 layout.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, layout.palette, layout.paletteSize);
        // Palette indices gain nothing from row filters; zlib's fastest
        // level keeps the files as small as the default RGB ones were, in
        // a small fraction of the time.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, Z_BEST_SPEED);
    }
    png_write_info(png, info);
    for (int y = 0; y < layout.height; ++y) {
        png_write_row(png, layout.pixels + static_cast<size_t>(y) * layout.rowBytes);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool EncodeAndWrite(const std::string& path, const PngLayout& layout, std::string& error)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(layout.rowBytes * static_cast<size_t>(layout.height) / 4 + 1024);
    if (!Encode(layout, bytes)) {
        error = "cannot write " + path + ": the picture could not be encoded";
        return false;
    }
    return WriteWholeFile(path, bytes.data(), bytes.size(), error);
}

} // namespace

bool WritePng(const std::string& path, const RgbImage& image, std::string& error)
{
    const PngLayout layout{image.width, image.height, PNG_COLOR_TYPE_RGB, nullptr, 0, image.rgb.data(),
                           static_cast<size_t>(image.width) * 3};
    return EncodeAndWrite(path, layout, error);
}

bool WritePng(const std::string& path, const IndexedImage& image, std::string& error)
{
    std::vector<png_color> palette;
    for (const auto& colour : image.palette) {
        palette.push_back(png_color{colour[0], colour[1], colour[2]});
    }
    const PngLayout layout{image.width,
                           image.height,
                           PNG_COLOR_TYPE_PALETTE,
                           palette.data(),
                           static_cast<int>(palette.size()),
                           image.pixels.data(),
                           static_cast<size_t>(image.width)};
    return EncodeAndWrite(path, layout, error);
}
