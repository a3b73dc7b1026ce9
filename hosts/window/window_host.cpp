#include "hosts/window/window_host.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "game/main_sequence.h"
#include "hosts/common/display_image.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace {

std::atomic<bool> gSignalled{false};

void OnSignal(int)
{
    gSignalled = true;
}

// Scan codes of the PC keyboard for keys that have no character.
int ExtendedScanCode(SDL_Keycode key)
{
    switch (key) {
    case SDLK_UP: return 0x48;
    case SDLK_DOWN: return 0x50;
    case SDLK_LEFT: return 0x4B;
    case SDLK_RIGHT: return 0x4D;
    case SDLK_HOME: return 0x47;
    case SDLK_END: return 0x4F;
    case SDLK_PAGEUP: return 0x49;
    case SDLK_PAGEDOWN: return 0x51;
    case SDLK_INSERT: return 0x52;
    case SDLK_DELETE: return 0x53;
    case SDLK_F1: return 0x3B;
    case SDLK_F2: return 0x3C;
    case SDLK_F3: return 0x3D;
    case SDLK_F4: return 0x3E;
    case SDLK_F5: return 0x3F;
    case SDLK_F6: return 0x40;
    case SDLK_F7: return 0x41;
    case SDLK_F8: return 0x42;
    case SDLK_F9: return 0x43;
    case SDLK_F10: return 0x44;
    default: return -1;
    }
}

class WindowHost : public pc::Host {
public:
    explicit WindowHost(const Options& options) : options_(options) {}

    bool Open(std::string& error)
    {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error = std::string("cannot start the display: ") + SDL_GetError();
            return false;
        }
        int scale = options_.scale;
        if (scale == 0) {
            SDL_Rect usable{};
            scale = 3;
            if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
                scale = std::max(1, std::min((usable.w - 16) / 320, (usable.h - 64) / 240));
            }
        }
        window_ = SDL_CreateWindow("Brodenhaim Raider", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   320 * scale, 240 * scale, SDL_WINDOW_RESIZABLE);
        if (window_ == nullptr) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (renderer_ == nullptr) {
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        }
        if (renderer_ == nullptr) {
            error = std::string("cannot draw in the window: ") + SDL_GetError();
            return false;
        }
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
        SDL_ShowCursor(SDL_DISABLE);
        SDL_StartTextInput();
        start_ = std::chrono::steady_clock::now();
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        return true;
    }

    int64_t Now() override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_)
            .count();
    }

    void WaitUntil(int64_t deadline) override
    {
        for (;;) {
            PumpEvents();
            int64_t left = deadline - Now();
            if (left <= 0 || pc::machine.breakRequested) {
                return;
            }
            if (left > 2000000) {
                std::this_thread::sleep_for(std::chrono::nanoseconds(left - 1500000));
            } else {
                std::this_thread::yield();
            }
        }
    }

    void AwaitInput() override
    {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 20) != 0) {
            HandleEvent(event);
        }
        PumpEvents();
        if (pc::machine.videoMode == pc::kGraphicsMode) {
            Render();
        }
    }

    void Presented() override { Render(); }

    void ProgramEnding(int exitCode) override
    {
        if (renderer_ != nullptr) {
            SDL_DestroyTexture(texture_);
            SDL_DestroyRenderer(renderer_);
            SDL_DestroyWindow(window_);
            renderer_ = nullptr;
        }
        SDL_Quit();
        if (exitCode != 255) {
            PrintTextScreen();
        }
    }

    uint32_t TimeOfDay() override
    {
        if (options_.seed) {
            return *options_.seed;
        }
        std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        return (static_cast<uint32_t>(local.tm_hour) << 24) | (static_cast<uint32_t>(local.tm_min) << 16) |
               (static_cast<uint32_t>(local.tm_sec) << 8);
    }

private:
    void PumpEvents()
    {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            HandleEvent(event);
        }
        if (gSignalled) {
            pc::machine.RequestBreak();
        }
    }

    SDL_Rect PictureRect()
    {
        int w = 0;
        int h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        int pw = w;
        int ph = options_.aspect ? w * 3 / 4 : w * 200 / 320;
        if (ph > h) {
            ph = h;
            pw = options_.aspect ? h * 4 / 3 : h * 320 / 200;
        }
        return SDL_Rect{(w - pw) / 2, (h - ph) / 2, pw, ph};
    }

    void HandleEvent(const SDL_Event& event)
    {
        switch (event.type) {
        case SDL_QUIT:
            pc::machine.RequestBreak();
            break;
        case SDL_MOUSEMOTION: {
            SDL_Rect r = PictureRect();
            if (r.w > 0 && r.h > 0) {
                pc::machine.SetPointer((event.motion.x - r.x) * 320 / r.w, (event.motion.y - r.y) * 200 / r.h);
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            uint16_t bit = event.button.button == SDL_BUTTON_LEFT    ? 1
                           : event.button.button == SDL_BUTTON_RIGHT ? 2
                           : event.button.button == SDL_BUTTON_MIDDLE ? 4
                                                                     : 0;
            uint16_t b = pc::machine.mouseButtons;
            pc::machine.SetButtons(event.type == SDL_MOUSEBUTTONDOWN ? (b | bit) : (b & ~bit));
            break;
        }
        case SDL_TEXTINPUT: {
            const unsigned char c = static_cast<unsigned char>(event.text.text[0]);
            if (c >= 32 && c < 127 && event.text.text[1] == '\0') {
                pc::machine.TypeCode(c);
            }
            break;
        }
        case SDL_KEYDOWN: {
            SDL_Keycode key = event.key.keysym.sym;
            bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
            if (ctrl && (key == SDLK_c || key == SDLK_PAUSE)) {
                pc::machine.RequestBreak();
            } else if (key == SDLK_ESCAPE) {
                pc::machine.TypeCode(27);
            } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
                pc::machine.TypeCode(13);
            } else if (key == SDLK_BACKSPACE) {
                pc::machine.TypeCode(8);
            } else if (key == SDLK_TAB) {
                pc::machine.TypeCode(9);
            } else if (int scan = ExtendedScanCode(key); scan >= 0) {
                pc::machine.TypeExtended(static_cast<uint8_t>(scan));
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                Render();
            }
            break;
        default:
            break;
        }
    }

    void Render()
    {
        if (renderer_ == nullptr) {
            return;
        }
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
            DisplayToRgba(pc::machine, static_cast<uint8_t*>(pixels));
            SDL_UnlockTexture(texture_);
        }
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_Rect r = PictureRect();
        SDL_RenderCopy(renderer_, texture_, nullptr, &r);
        SDL_RenderPresent(renderer_);
    }

    // The rows the program wrote on the text screen, to the terminal.
    void PrintTextScreen()
    {
        std::FILE* tty = std::fopen("/dev/tty", "w");
        if (tty == nullptr) {
            return;
        }
        int lastRow = pc::machine.cursorRow;
        for (int r = 0; r < lastRow; ++r) {
            std::string row;
            for (int c = 0; c < pc::kTextColumns; ++c) {
                row.push_back(static_cast<char>(pc::machine.textScreen[r * pc::kTextColumns + c].character));
            }
            row.erase(row.find_last_not_of(' ') + 1);
            std::fprintf(tty, "%s\n", row.c_str());
        }
        std::fclose(tty);
    }

    Options options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::chrono::steady_clock::time_point start_;
};

} // namespace

void RunInWindow(const Options& options)
{
    static WindowHost host(options);
    std::string error;
    if (!host.Open(error)) {
        std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
        std::exit(2);
    }
    pc::Boot(&host, options.memory);
    GameMain();
    pc::Terminate(0);
}
