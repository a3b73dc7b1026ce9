#include "hosts/window/display.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <utility>

#include "hosts/common/output/display_image.h"

namespace {

constexpr int kTitleBarAllowance = 40; // window decorations above the picture

// A graphics driver's render node: without one, SDL's OpenGL paths would
// run in software and cost far more than drawing the pixels directly.
bool HasGpu()
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().rfind("renderD", 0) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

bool Display::Open(const Options& options, std::string& error)
{
    shape_ = PictureShape{options.aspect, options.integerScale};
    // A renderer asked for by name in the environment is SDL's to run.
    direct_ = !HasGpu() && SDL_getenv("SDL_RENDER_DRIVER") == nullptr;
    // Hints only set defaults: the same variables in the environment win.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (direct_) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start the display: ") + SDL_GetError();
        return false;
    }
    sdlStarted_ = true;

    int scale = options.scale;
    if (scale == 0) {
        SDL_Rect usable{};
        scale = 2;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
            scale = LargestScaleThatFits(usable.w, usable.h - kTitleBarAllowance);
        }
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (options.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    window_ = SDL_CreateWindow("Brodenhaim Raider", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kPictureWidth * scale, PictureUnitHeight(true) * scale, flags);
    if (window_ == nullptr) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 320, 200);
    if (direct_) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        // Direct drawing handles 32-bit pixels; anything else goes through
        // SDL's renderer.
        direct_ = surface != nullptr && surface->format->BytesPerPixel == 4;
    }
    if (!direct_ && !OpenRenderer(error)) {
        return false;
    }
    Present(true);
    return true;
}

bool Display::OpenRenderer(std::string& error)
{
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
    if (texture_ == nullptr) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    return true;
}

void Display::Close()
{
    // Each handle is dropped before it is destroyed, so that a second call
    // from within the first (an exit on a lost display) does nothing.
    if (SDL_Texture* texture = std::exchange(texture_, nullptr)) {
        SDL_DestroyTexture(texture);
    }
    if (SDL_Texture* texture = std::exchange(stillTexture_, nullptr)) {
        SDL_DestroyTexture(texture);
    }
    if (SDL_Renderer* renderer = std::exchange(renderer_, nullptr)) {
        SDL_DestroyRenderer(renderer);
    }
    surface_ = nullptr;
    if (SDL_Window* window = std::exchange(window_, nullptr)) {
        SDL_DestroyWindow(window);
    }
    if (std::exchange(sdlStarted_, false)) {
        SDL_Quit();
    }
}

void Display::Show(const pc::Machine& m)
{
    if (window_ == nullptr) {
        return;
    }
    // After a still picture the window shows none of the game's rows.
    const bool afterStill = std::exchange(showingStill_, false);
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = (uint32_t{Dac6To8(m.dac[i][0])} << 16) | (uint32_t{Dac6To8(m.dac[i][1])} << 8) |
                     Dac6To8(m.dac[i][2]);
    }
    const bool newPalette = std::memcmp(colours, colours_, sizeof colours) != 0;
    if (newPalette) {
        std::memcpy(colours_, colours, sizeof colours);
    }
    for (int y = 0; y < 200; ++y) {
        uint8_t* row = indices_ + y * 320;
        const uint8_t* shown = pc::vgaMemory + y * 320;
        if (std::memcmp(row, shown, 320) != 0) {
            std::memcpy(row, shown, 320);
            changed_[y] = true;
        } else {
            changed_[y] = changed_[y] || newPalette;
        }
    }
    Present(afterStill);
}

void Display::Refresh()
{
    if (showingStill_) {
        PresentStill();
    } else {
        Present(true);
    }
}

void Display::ShowStill(const RgbImage& image)
{
    if (window_ == nullptr || image.width <= 0 || image.height <= 0) {
        return;
    }
    if (stillTexture_ != nullptr && (image.width != still_.width || image.height != still_.height)) {
        SDL_DestroyTexture(std::exchange(stillTexture_, nullptr));
    }
    still_ = image;
    showingStill_ = true;
    PresentStill();
}

// The still picture scaled to the picture's place, nearest pixel, the bars
// black; rarely drawn, so plainly.
void Display::PresentStill()
{
    const int w = still_.width;
    const int h = still_.height;
    if (direct_) {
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
                    const int sx = static_cast<int>(int64_t{x - r.x} * w / r.w);
                    const int sy = static_cast<int>(int64_t{y - r.y} * h / r.h);
                    const uint8_t* p = &still_.rgb[3 * (static_cast<size_t>(sy) * w + sx)];
                    pixel = SDL_MapRGB(surface->format, p[0], p[1], p[2]);
                }
                row[x] = pixel;
            }
        }
        SDL_UnlockSurface(surface);
        surface_ = nullptr; // the next picture clears the bars again
        SDL_UpdateWindowSurface(window_);
        return;
    }
    if (renderer_ == nullptr) {
        return;
    }
    if (stillTexture_ == nullptr) {
        stillTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (stillTexture_ == nullptr) {
            return;
        }
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(stillTexture_, nullptr, &pixels, &pitch) == 0) {
        for (int y = 0; y < h; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &still_.rgb[3 * (static_cast<size_t>(y) * w + x)];
                row[x] = 0xFF000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
            }
        }
        SDL_UnlockTexture(stillTexture_);
    }
    int ww = 0;
    int wh = 0;
    SDL_GetRendererOutputSize(renderer_, &ww, &wh);
    const PictureRect r = FitPicture(ww, wh, shape_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect target{r.x, r.y, r.w, r.h};
    SDL_RenderCopy(renderer_, stillTexture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
}

void Display::Present(bool wholeWindow)
{
    if (direct_) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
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
            wholeWindow = true;
        }
        uint32_t mapped[256];
        for (int i = 0; i < 256; ++i) {
            mapped[i] = SDL_MapRGB(surface->format, static_cast<Uint8>(colours_[i] >> 16),
                                   static_cast<Uint8>(colours_[i] >> 8), static_cast<Uint8>(colours_[i]));
        }
        const PictureRect r = FitPicture(surface->w, surface->h, shape_);
        const std::vector<RowBand>& bands = scaler_.Draw(indices_, mapped, static_cast<uint8_t*>(surface->pixels),
                                                         surface->pitch, r, wholeWindow ? nullptr : changed_);
        SDL_UnlockSurface(surface);
        std::fill(std::begin(changed_), std::end(changed_), false);
        if (wholeWindow) {
            SDL_UpdateWindowSurface(window_);
        } else if (!bands.empty()) {
            rects_.clear();
            for (const RowBand& band : bands) {
                rects_.push_back(SDL_Rect{r.x, r.y + band.first, r.w, band.end - band.first});
            }
            SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
        }
        return;
    }
    if (renderer_ == nullptr) {
        return;
    }
    // The renderer shows whole frames: the texture takes the bands of
    // changed rows, and a frame is sent when something changed.
    bool any = wholeWindow;
    for (int y = 0; y < 200;) {
        if (!changed_[y] && !wholeWindow) {
            ++y;
            continue;
        }
        const int first = y;
        for (; y < 200 && (changed_[y] || wholeWindow); ++y) {
            for (int x = 0; x < 320; ++x) {
                argb_[y * 320 + x] = 0xFF000000u | colours_[indices_[y * 320 + x]];
            }
            changed_[y] = false;
        }
        const SDL_Rect band{0, first, 320, y - first};
        SDL_UpdateTexture(texture_, &band, argb_ + first * 320, 320 * 4);
        any = true;
    }
    if (!any) {
        return;
    }
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const PictureRect r = FitPicture(w, h, shape_);
    if (r.w != w || r.h != h) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    const SDL_Rect target{r.x, r.y, r.w, r.h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
}

void Display::ToggleFullscreen()
{
    if (window_ == nullptr) {
        return;
    }
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    Present(true);
}

bool Display::HasFocus() const
{
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void Display::TakeFocus()
{
    if (window_ != nullptr && !HasFocus()) {
        SDL_RaiseWindow(window_);
        SDL_SetWindowInputFocus(window_);
    }
}

PictureRect Display::Picture() const
{
    int w = 0;
    int h = 0;
    if (window_ != nullptr) {
        SDL_GetWindowSize(window_, &w, &h);
    }
    return FitPicture(w, h, shape_);
}
