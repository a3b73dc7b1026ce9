// The window and what it shows: the model's 320x200 display through the
// DAC, scaled up with sharp pixels, centred, in the 4:3 shape of a monitor
// (or with square pixels), by one of two backends (display_backend.h).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "hosts/common/output/display_image.h"
#include "hosts/common/command_line/options.h"
#include "hosts/window/display_backend.h"
#include "hosts/window/layout.h"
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
    void Present(bool wholeWindow);

    SDL_Window* window_ = nullptr;
    PictureShape shape_;
    bool sdlStarted_ = false;
    std::unique_ptr<DisplayBackend> backend_;
    ShownPicture picture_;

    bool showingStill_ = false;
    RgbImage still_;
};
