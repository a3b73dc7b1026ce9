// Where the 320x200 picture goes in a window of a given size, and which
// game pixel a point of the window shows. No SDL here: plain arithmetic.
#pragma once

#include "platform/pc.h"

struct PictureRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// How the picture is fitted into the window.
struct PictureShape {
    bool aspect = true;   // the 4:3 shape of a monitor; false: square pixels
    bool integer = false; // only whole multiples of the picture's size
};

// The picture's size at scale 1: 320x240 in the 4:3 shape, 320x200 with
// square pixels.
constexpr int kPictureWidth = pc::kScreenWidth;
int PictureUnitHeight(bool aspect);

// The largest whole multiple of 320x240 that fits a desktop area of the
// given size (at least 1).
int LargestScaleThatFits(int desktopWidth, int desktopHeight);

// The picture in a window area of `width` x `height` pixels: as large as
// fits with its shape kept, centred. With `integer`, the largest whole
// multiple that fits (or, in an area smaller than one, the plain fit).
PictureRect FitPicture(int width, int height, PictureShape shape);

// The game column (or row) shown by output pixel `i` of `size` output
// pixels that show `gameSize` game pixels: the one under the pixel's centre.
// Pixels before the first (negative `i`) or past the last give values
// outside 0..gameSize-1.
int SourceIndex(int i, int size, int gameSize);

// The game pixel under the window point (px, py), the same one that the
// picture shows there: columns 0..319 and rows 0..199 inside the picture;
// points outside give values beyond that range (the mouse driver clamps
// them).
struct GamePoint {
    int x = 0;
    int y = 0;
};
GamePoint WindowToGame(const PictureRect& picture, int px, int py);
