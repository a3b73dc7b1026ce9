// SDL's renderer: the picture in a 320x200 texture, scaled by the renderer.
#include <utility>

#include "hosts/window/display_backend.h"

namespace {

// Converts changed rows to ARGB in argb_, uploads them to one texture and redraws the whole window
// from it. Still pictures go through a second texture, made when first needed and kept until
// StillResized or the destructor drops it. PresentStill does not compare sizes, so StillResized
// must be called before a still of another size is shown. The object owns the renderer and both
// textures, but not the window.
class Renderer : public DisplayBackend {
public:
    Renderer(const PictureShape& shape, SDL_Renderer* renderer, SDL_Texture* texture)
        : shape_(shape), renderer_(renderer), texture_(texture)
    {
    }
    ~Renderer() override
    {
        // Textures go before the renderer: SDL frees a renderer's remaining textures with it, and
        // destroying them afterwards would touch freed memory.
        if (stillTexture_ != nullptr) {
            SDL_DestroyTexture(stillTexture_);
        }
        SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
    }

    // The renderer shows whole frames: the texture takes the bands of
    // changed rows, and a frame is sent when something changed.
    void Present(ShownPicture& picture, bool wholeWindow) override
    {
        bool any = wholeWindow;
        // The inner loop moves y past each run of flagged rows, so neighbours share one upload.
        // Flags on rows 3, 4, 5 and 9 give two bands, 3 rows from 3 and 1 row from 9; wholeWindow
        // gives a single band of all rows.
        for (int y = 0; y < pc::kScreenHeight;) {
            if (!picture.changed[y] && !wholeWindow) {
                ++y;
                continue;
            }
            const int first = y;
            for (; y < pc::kScreenHeight && (picture.changed[y] || wholeWindow); ++y) {
                for (int x = 0; x < pc::kScreenWidth; ++x) {
                    const int at = y * pc::kScreenWidth + x;
                    // The palette holds 0xRRGGBB, so the top byte, alpha, is set here to opaque.
                    argb_[at] = 0xFF000000u | picture.colours[picture.indices[at]];
                }
                picture.changed[y] = false;
            }
            const SDL_Rect band{0, first, pc::kScreenWidth, y - first};
            // The source pointer is the band's own first row, not the start of the array, and the
            // pitch is in bytes: 320 pixels of 4 bytes make 1280.
            SDL_UpdateTexture(texture_, &band, argb_ + first * pc::kScreenWidth, pc::kScreenWidth * 4);
            any = true;
        }
        if (any) {
            Send(texture_, true);
        }
    }

    void PresentStill(const RgbImage& still) override
    {
        const int w = still.width;
        const int h = still.height;
        if (stillTexture_ == nullptr) {
            stillTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
            // Without a texture the window keeps what it showed, and the next call tries to make
            // one again.
            if (stillTexture_ == nullptr) {
                return;
            }
        }
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(stillTexture_, nullptr, &pixels, &pitch) == 0) {
            for (int y = 0; y < h; ++y) {
                // Rows are found by the pitch SDL returned, which may be larger than w * 4.
                uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
                for (int x = 0; x < w; ++x) {
                    const uint8_t* p = &still.rgb[3 * (static_cast<size_t>(y) * w + x)];
                    row[x] = 0xFF000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
                }
            }
            SDL_UnlockTexture(stillTexture_);
        }
        Send(stillTexture_, false);
    }

    void StillResized() override
    {
        if (SDL_Texture* texture = std::exchange(stillTexture_, nullptr)) {
            SDL_DestroyTexture(texture);
        }
    }

private:
    // The texture in the picture's place; the bars are cleared when there
    // are any (always for a still picture).
    void Send(SDL_Texture* texture, bool barsOnlyIfAny)
    {
        int w = 0;
        int h = 0;
        // The size is asked for on every frame, so a resize needs no notice, and it is in output
        // pixels, which can differ from window units on a high-density display.
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        const PictureRect r = FitPicture(w, h, shape_);
        // When the picture covers the whole output, the copy below overwrites everything and the
        // clear can be skipped.
        if (!barsOnlyIfAny || r.w != w || r.h != h) {
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            SDL_RenderClear(renderer_);
        }
        const SDL_Rect target{r.x, r.y, r.w, r.h};
        SDL_RenderCopy(renderer_, texture, nullptr, &target);
        SDL_RenderPresent(renderer_);
    }

    PictureShape shape_;
    SDL_Renderer* renderer_;
    SDL_Texture* texture_;
    SDL_Texture* stillTexture_ = nullptr;
    uint32_t argb_[pc::kSurfaceBytes] = {}; // what the texture holds
};

} // namespace

std::unique_ptr<DisplayBackend> OpenRenderer(SDL_Window* window, const PictureShape& shape, std::string& error)
{
    // Any driver will do at first; software is asked for only when that fails, and the error is
    // set only when both do.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer == nullptr) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                             pc::kScreenWidth, pc::kScreenHeight);
    if (texture == nullptr) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        // No Renderer object owns the handle yet, so it is released by hand. The window stays with
        // the caller.
        SDL_DestroyRenderer(renderer);
        return nullptr;
    }
    return std::make_unique<Renderer>(shape, renderer, texture);
}
