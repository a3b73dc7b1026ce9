// How the picture reaches the window: one small interface, two ways. Direct
// pixels scale the picture straight into the window's own surface (far
// cheaper than any general renderer without a graphics processor); SDL's
// renderer scales a texture (where there is one, or when SDL_RENDER_DRIVER
// names a renderer).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "hosts/common/output/display_image.h"
#include "hosts/window/layout.h"

// The picture the window shows: the display's palette indices and colours
// (0xRRGGBB), with the rows new since the last present flagged.
struct ShownPicture {
    uint8_t indices[pc::kSurfaceBytes] = {};
    uint32_t colours[256] = {};
    bool changed[pc::kScreenHeight] = {};
};

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;

    // Sends the flagged rows of `picture` (every row, and the black bars,
    // with `wholeWindow`) and clears the flags.
    virtual void Present(ShownPicture& picture, bool wholeWindow) = 0;
    // A picture of the host's own, of any size, scaled into the picture's
    // place, nearest pixel, the bars black.
    virtual void PresentStill(const RgbImage& still) = 0;
    // The still picture changes size: whatever was made for the old one goes.
    virtual void StillResized() {}
};

// Direct pixels, when the window's surface has 32-bit pixels; null if not.
std::unique_ptr<DisplayBackend> OpenDirectPixels(SDL_Window* window, const PictureShape& shape);
// SDL's renderer; null with a message when it cannot draw.
std::unique_ptr<DisplayBackend> OpenRenderer(SDL_Window* window, const PictureShape& shape, std::string& error);
