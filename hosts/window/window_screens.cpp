// The screens the window host shows of its own: PAUSED while the window
// has no focus, and the text screen the game leaves, until it is dismissed.
#include "hosts/window/window_host_class.h"

#include "hosts/common/output/display_image.h"
#include "hosts/window/host_screens.h"

void WindowHost::PauseWhileUnfocused()
{
    const int64_t from = pacer_.Now();
    display_.ShowStill(PausedPicture(pc::machine));
    while (unfocused_ && !pc::machine.breakRequested) {
        pacer_.Nap(kKeyWaitNapNs);
        PumpEvents();
    }
    pausedNs_ += pacer_.Now() - from;
    display_.Show(pc::machine);
}

void WindowHost::ShowTextScreenUntilDismissed()
{
    display_.ShowStill(CaptureDisplay(pc::machine));
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            switch (event.type) {
            case SDL_QUIT:
            case SDL_MOUSEBUTTONDOWN:
                return;
            case SDL_KEYDOWN:
                if (event.key.repeat == 0) {
                    return;
                }
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    return;
                }
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    display_.Refresh();
                }
                break;
            default:
                break;
            }
        }
        if (gWindowSignalled) {
            return;
        }
        pacer_.Nap(kKeyWaitNapNs);
    }
}
