/*
 * Fits the picture into a window and maps window points back to game pixels, in integers
 * throughout. The pointer and the scaler both go through SourceIndex, so a click lands on the
 * pixel seen there.
 */
#include "hosts/window/layout.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kGameWidth = pc::kScreenWidth;
constexpr int kGameHeight = pc::kScreenHeight;

// Rounds towards minus infinity, also for negative numerators.
int64_t FloorDiv(int64_t a, int64_t b)
{
    // C++ division truncates towards zero, which would put a point just left of the picture in
    // column 0 instead of -1.
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

int PictureUnitHeight(bool aspect)
{
    return aspect ? 240 : pc::kScreenHeight;
}

int LargestScaleThatFits(int desktopWidth, int desktopHeight)
{
    return std::max(1, std::min(desktopWidth / kPictureWidth, desktopHeight / PictureUnitHeight(true)));
}

PictureRect FitPicture(int width, int height, PictureShape shape)
{
    const int unitH = PictureUnitHeight(shape.aspect);
    if (width <= 0 || height <= 0) {
        return PictureRect{};
    }
    int w = 0;
    int h = 0;
    const int whole = std::min(width / kPictureWidth, height / unitH);
    if (shape.integer && whole >= 1) {
        w = whole * kPictureWidth;
        // Compares the shapes by cross-multiplying, without rounding: 1920x1080 at 4:3 gives
        // 460800 > 345600, so the height is the limit and the picture is 1440x1080.
        h = whole * unitH;
    } else if (int64_t{width} * unitH <= int64_t{height} * kPictureWidth) {
        w = width; // the width is the limit
        h = static_cast<int>(int64_t{width} * unitH / kPictureWidth);
    } else {
        h = height;
        w = static_cast<int>(int64_t{height} * kPictureWidth / unitH);
    }
    return PictureRect{(width - w) / 2, (height - h) / 2, w, h};
}

int SourceIndex(int i, int size, int gameSize)
{
    // Both sides are doubled to keep the half of the centre whole: i = 3 of 640 over 320 gives
    // 2240 / 1280, column 1.
    return static_cast<int>(FloorDiv((int64_t{2} * i + 1) * gameSize, int64_t{2} * size));
}

GamePoint WindowToGame(const PictureRect& picture, int px, int py)
{
    if (picture.w <= 0 || picture.h <= 0) {
        return GamePoint{};
    }
    return GamePoint{SourceIndex(px - picture.x, picture.w, kGameWidth),
                     SourceIndex(py - picture.y, picture.h, kGameHeight)};
}
