// The screens the window host shows of its own: PAUSED while the window
// has no focus, and the text screen the game leaves, until it is dismissed.
#include "hosts/window/window_host_class.h"

#include <cstdio>

#include "hosts/common/output/display_image.h"
#include "hosts/window/host_screens.h"
#include "hosts/common/record/hall.h"

// PumpEvents drives the loop: a focus event clears unfocused_, and a close or a signal requests
// the break. The time spent here goes into pausedNs_, which Now() subtracts and WaitUntil adds to
// its deadlines, so a 3 s pause moves a pending deadline 3 s later.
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

bool WindowHost::ShowTextScreenUntilDismissed()
{
    display_.ShowStill(CaptureDisplay(pc::machine));
    return WaitForDismissal([](const SDL_Event& event) { return event.type != SDL_TEXTINPUT; });
}

// Polls SDL itself instead of through PumpEvents, so nothing typed here reaches the game's input.
// Key repeats are dropped, so a key still held from play dismisses nothing. Events behind the one
// that ends the wait stay queued for the next screen.
bool WindowHost::WaitForDismissal(const std::function<bool(const SDL_Event&)>& handle)
{
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
                return false;
            }
            if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                                  event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
                display_.Refresh();
                continue;
            }
            const bool input = (event.type == SDL_KEYDOWN && event.key.repeat == 0) ||
                               event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_TEXTINPUT;
            if (input && handle(event)) {
                return true;
            }
        }
        if (gWindowSignalled) {
            return false;
        }
        pacer_.Nap(kKeyWaitNapNs);
    }
}

namespace {

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): the two bytes c3 a9 count as
// one.
size_t Characters(const std::string& utf8)
{
    size_t n = 0;
    for (char c : utf8) {
        n += (c & 0xc0) != 0x80;
    }
    return n;
}

} // namespace

void WindowHost::ShowHallOfFame()
{
    std::string name = kept_.player;
    if (!AskName(name)) {
        return;
    }
    GameStore store;
    std::vector<KeptGame> best;
    std::string error;
    // The order matters: the rename comes before Best, so the table shows the new name. An
    // unchanged name skips the rename.
    if (!store.Open(DefaultStorePath(), error) || (name != kept_.player && !store.Rename(kept_.id, name, error)) ||
        !store.Best(kHallOfFameSize, best, error)) {
        std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
        return;
    }
    std::vector<HallRow> rows;
    for (const KeptGame& game : best) {
        // The rank is taken before the row is added, so the first is 1. The id marks this game,
        // since names and scores can repeat.
        rows.push_back({rows.size() + 1, game.player, game.score, game.level, game.date, game.id == kept_.id});
    }
    display_.ShowStill(HallTablePicture(rows));
    WaitForDismissal([](const SDL_Event& event) { return event.type != SDL_TEXTINPUT; });
}

bool WindowHost::AskName(std::string& name)
{
    const std::string offered = name;
    // The key that dismissed the credits also typed its character.
    SDL_PumpEvents();
    // Flushing clears just SDL's queue, so the pump above first brings in text still waiting
    // outside it.
    SDL_FlushEvent(SDL_TEXTINPUT);
    display_.ShowStill(NameEntryPicture(name, kept_.rank, kept_.score, true));
    bool done = false;
    const bool open = WaitForDismissal([&](const SDL_Event& event) {
        if (event.type == SDL_TEXTINPUT) {
            for (const char* c = event.text.text; *c != '\0'; ++c) {
                // The 8x8 shapes show the printable codes below 128.
                if (*c >= ' ' && *c < 127 && Characters(name) < kMaxPlayerName) {
                    name.push_back(*c);
                }
            }
        } else if (event.type == SDL_KEYDOWN) {
            const SDL_Keycode key = event.key.keysym.sym;
            if (key == SDLK_BACKSPACE && !name.empty()) {
                // An offered name can hold longer characters even though typing adds single bytes.
                // For c3 a9 the loop drops a9 and the last pop c3; the size test leaves that pop a
                // byte to take.
                while (name.size() > 1 && (name.back() & 0xc0) == 0x80) {
                    name.pop_back(); // the rest of a character of several bytes
                }
                name.pop_back();
            } else if (key == SDLK_ESCAPE) {
                name = offered;
                done = true;
            } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
                while (!name.empty() && name.back() == ' ') {
                    name.pop_back();
                }
                name.erase(0, name.find_first_not_of(' '));
                // A name the check objects to keeps the screen open, now showing it trimmed.
                done = CheckPlayerName(name).empty();
            }
        }
        if (!done) {
            display_.ShowStill(NameEntryPicture(name, kept_.rank, kept_.score, true));
        }
        return done;
    });
    if (!open) {
        name = offered;
    }
    return open;
}
