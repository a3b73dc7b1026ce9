#include "hosts/window/display.h"

#include <algorithm>
#include <cstring>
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
    const bool direct = !HasGpu() && SDL_getenv("SDL_RENDER_DRIVER") == nullptr;
    // Hints only set defaults: the same variables in the environment win.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (direct) {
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
    SDL_SetWindowMinimumSize(window_, pc::kScreenWidth, pc::kScreenHeight);
    // Direct drawing handles 32-bit pixels; anything else goes through
    // SDL's renderer.
    if (direct) {
        backend_ = OpenDirectPixels(window_, shape_);
    }
    if (backend_ == nullptr && (backend_ = OpenRenderer(window_, shape_, error)) == nullptr) {
        return false;
    }
    Present(true);
    return true;
}

void Display::Close()
{
    // Each handle is dropped before it is destroyed, so that a second call
    // from within the first (an exit on a lost display) does nothing.
    std::unique_ptr<DisplayBackend> backend = std::move(backend_);
    backend.reset();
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
    const bool newPalette = std::memcmp(colours, picture_.colours, sizeof colours) != 0;
    if (newPalette) {
        std::memcpy(picture_.colours, colours, sizeof colours);
    }
    for (int y = 0; y < pc::kScreenHeight; ++y) {
        uint8_t* row = picture_.indices + y * pc::kScreenWidth;
        const uint8_t* shown = pc::vgaMemory + y * pc::kScreenWidth;
        if (std::memcmp(row, shown, pc::kScreenWidth) != 0) {
            std::memcpy(row, shown, pc::kScreenWidth);
            picture_.changed[y] = true;
        } else {
            picture_.changed[y] = picture_.changed[y] || newPalette;
        }
    }
    Present(afterStill);
}

void Display::Refresh()
{
    if (showingStill_) {
        if (backend_ != nullptr) {
            backend_->PresentStill(still_);
        }
    } else {
        Present(true);
    }
}

void Display::ShowStill(const RgbImage& image)
{
    if (backend_ == nullptr || image.width <= 0 || image.height <= 0) {
        return;
    }
    if (image.width != still_.width || image.height != still_.height) {
        backend_->StillResized();
    }
    still_ = image;
    showingStill_ = true;
    backend_->PresentStill(still_);
}

void Display::Present(bool wholeWindow)
{
    if (backend_ != nullptr) {
        backend_->Present(picture_, wholeWindow);
    }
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
