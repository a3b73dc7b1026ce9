// The window and what it shows: the model's 320x200 display through the
// DAC, scaled up with sharp pixels, centred, in the 4:3 shape of a monitor
// (or with square pixels).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/output/display_image.h"
#include "hosts/common/command_line/options.h"
#include "hosts/window/layout.h"
#include "hosts/window/scaler.h"
#include "platform/machine.h"

class Display {
public:
    Display() = default;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Starts SDL's video and opens the window; false with a message.
    bool Open(const Options& options, std::string& error);
    // Closes the window and SDL. The host calls it when the program ends;
    // nothing does at the process's exit, which can come from inside the
    // display library when the display itself is gone (talking to it then
    // would never end).
    void Close();

    // A new picture from the machine's display memory and DAC. Only the rows
    // that differ from the last picture are scaled and sent (all of them
    // when the palette changed).
    void Show(const pc::Machine& machine);
    // The last picture again (the window was uncovered or resized).
    void Refresh();
    // A picture of the host's own instead of the display's (the paused
    // picture, the text screen after the game), of any size, in the same
    // frame; Refresh shows it again until the next Show.
    void ShowStill(const RgbImage& image);

    void ToggleFullscreen();
    bool HasFocus() const;
    // Raises the window and asks for the keyboard focus (a click in it
    // means the player wants it, with or without a window manager).
    void TakeFocus();
    SDL_Window* Window() const { return window_; }

    // Where the picture lies, in window coordinates.
    PictureRect Picture() const;

private:
    // Draws and sends the rows flagged in changed_, or the whole window.
    void Present(bool wholeWindow);
    void PresentStill();
    bool OpenRenderer(std::string& error);

    SDL_Window* window_ = nullptr;
    PictureShape shape_;
    bool sdlStarted_ = false;

    // With a graphics processor: SDL's renderer scales a texture.
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    uint32_t argb_[64000] = {}; // what the texture holds

    // Without one: the picture is scaled straight into the window's own
    // pixels, which is far cheaper than any general renderer.
    bool direct_ = false;
    Scaler scaler_;
    uint8_t indices_[64000] = {};
    uint32_t colours_[256] = {};
    bool changed_[200] = {}; // rows of indices_ new since the last present
    std::vector<SDL_Rect> rects_;
    SDL_Surface* surface_ = nullptr; // the last one cleared
    int surfaceW_ = 0;
    int surfaceH_ = 0;

    bool showingStill_ = false;
    RgbImage still_;
    SDL_Texture* stillTexture_ = nullptr;
};
