// Direct pixels: the picture scaled by our own scaler into the window's
// surface, only the rows that changed.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "hosts/window/display_backend.h"
#include "hosts/window/scaler.h"

namespace {

// Draws straight into the window surface's memory, which is fetched anew on each call because SDL
// replaces it when the window is resized. Present converts the palette to the surface's format,
// has the scaler draw the flagged rows and sends only the bands drawn. PresentStill fills the
// surface pixel by pixel and forgets surface_, which makes the next Present a whole one. Both
// write 4 bytes a pixel, so OpenDirectPixels must have checked the format first.
class DirectPixels : public DisplayBackend {
public:
    DirectPixels(SDL_Window* window, const PictureShape& shape) : window_(window), shape_(shape) {}

    void Present(ShownPicture& picture, bool wholeWindow) override
    {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        // Returning here leaves the changed flags set, so the rows missed now are drawn by the
        // next call that gets the surface.
        if (surface == nullptr || SDL_LockSurface(surface) != 0) {
            return;
        }
        // A new or resized window surface starts with its bars cleared.
        if (surface != surface_ || surface->w != surfaceW_ || surface->h != surfaceH_ || wholeWindow) {
            for (int y = 0; y < surface->h; ++y) {
                std::memset(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch, 0,
                            static_cast<size_t>(surface->w) * 4);
            }
            surface_ = surface;
            surfaceW_ = surface->w;
            surfaceH_ = surface->h;
            // The clearing wiped the picture along with the bars, so every row has to be drawn and
            // sent again, flagged or not.
            wholeWindow = true;
        }
        uint32_t mapped[256];
        // Converting the 256 colours once saves a conversion for each pixel. The casts keep the
        // low byte: 0x123456 gives 0x12, 0x34 and 0x56.
        for (int i = 0; i < 256; ++i) {
            const uint32_t c = picture.colours[i];
            mapped[i] = SDL_MapRGB(surface->format, static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8),
                                   static_cast<Uint8>(c));
        }
        const PictureRect r = FitPicture(surface->w, surface->h, shape_);
        // Null in place of the flags asks for all rows. The bands returned count rows from the top
        // of the picture, not of the window.
        const std::vector<RowBand>& bands =
            scaler_.Draw(picture.indices, mapped, static_cast<uint8_t*>(surface->pixels), surface->pitch, r,
                         wholeWindow ? nullptr : picture.changed);
        SDL_UnlockSurface(surface);
        std::fill(std::begin(picture.changed), std::end(picture.changed), false);
        if (wholeWindow) {
            SDL_UpdateWindowSurface(window_);
        } else if (!bands.empty()) {
            rects_.clear();
            for (const RowBand& band : bands) {
                // A band's end is exclusive: with r.y at 20, a band from 5 to 8 becomes a
                // rectangle at y 25, 3 rows high.
                rects_.push_back(SDL_Rect{r.x, r.y + band.first, r.w, band.end - band.first});
            }
            SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
        }
    }

    // Rarely drawn, so plainly.
    void PresentStill(const RgbImage& still) override
    {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr || SDL_LockSurface(surface) != 0) {
            return;
        }
        const PictureRect r = FitPicture(surface->w, surface->h, shape_);
        for (int y = 0; y < surface->h; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
            for (int x = 0; x < surface->w; ++x) {
                uint32_t pixel = 0;
                if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) {
                    // Multiplying before dividing, in 64 bits, keeps precision without overflow.
                    // For a still 320 wide shown 960 wide, column 500 reads source column 166 and
                    // the last, 959, reads 319, so the index stays inside the image.
                    const int sx = static_cast<int>(int64_t{x - r.x} * still.width / r.w);
                    const int sy = static_cast<int>(int64_t{y - r.y} * still.height / r.h);
                    const uint8_t* p = &still.rgb[3 * (static_cast<size_t>(sy) * still.width + sx)];
                    pixel = SDL_MapRGB(surface->format, p[0], p[1], p[2]);
                }
                row[x] = pixel;
            }
        }
        SDL_UnlockSurface(surface);
        surface_ = nullptr; // the next picture clears the bars again
        SDL_UpdateWindowSurface(window_);
    }

private:
    SDL_Window* window_;
    PictureShape shape_;
    Scaler scaler_;
    // A member so that its storage is reused from one present to the next.
    std::vector<SDL_Rect> rects_;
    SDL_Surface* surface_ = nullptr; // the last one cleared
    int surfaceW_ = 0;
    int surfaceH_ = 0;
};

} // namespace

std::unique_ptr<DisplayBackend> OpenDirectPixels(SDL_Window* window, const PictureShape& shape)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) {
        return nullptr;
    }
    return std::make_unique<DirectPixels>(window, shape);
}
