// The window host's one class, kept in three files by job: the model PC's
// host (window_host.cpp), the window's events and the mouse capture
// (window_events.cpp), and the screens the host shows of its own: the
// pause and the end (window_screens.cpp).
#pragma once

#include <SDL.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "hosts/common/command_line/options.h"
#include "hosts/common/record/hall.h"
#include "hosts/common/session/session.h"
#include "hosts/window/display.h"
#include "hosts/window/frame_log.h"
#include "hosts/window/input_feed.h"
#include "hosts/window/keyboard.h"
#include "hosts/window/pacing.h"
#include "platform/host.h"
#include "platform/machine.h"

// Set by SIGINT and SIGTERM: the game ends at its next wait.
extern volatile std::sig_atomic_t gWindowSignalled;

// How long a wait sleeps before it looks at the window's events again.
inline constexpr int64_t kKeyWaitNapNs = 10'000'000;

class WindowHost : public pc::Host {
public:
    // Everything is read and checked, then the display opened; only then
    // are the demo and the frame log made. False with a message and the
    // exit code.
    bool Open(const Options& options, std::string& error, int& exitCode);

    // A run refused before it started: the window goes, no game is kept.
    [[noreturn]] void Refused(const std::string& message, int exitCode);

    // The model's clock leaves out the time the game stood paused.
    int64_t Now() override { return pacer_.ModelNow() - pausedNs_; }
    void WaitUntil(int64_t deadline) override;
    void AwaitInput() override;
    void Presented() override;
    void FrameStarted(uint32_t frame) override;
    void FrameEnded(uint32_t frame) override
    {
        frameLog_.FrameEnded(frame);
        std::string error;
        session_.FrameEnded(frame, error); // the window has no state or digest files: nothing fails
    }
    void ProgramEnding(int exitCode) override;
    uint32_t TimeOfDay() override { return session_.TimeOfDay(); }

    // The program is ending from inside a library (the display library
    // exits when the display itself is gone): the demo and frame log are
    // kept, and the program ends as a closed window does.
    void LostDisplay();

    Session& session() { return session_; }
    bool running_ = false; // the program on the machine has started

private:
    // --- the host (window_host.cpp)
    void SetWindowIcon();
    void EnterKeyWait();
    // A demo's key for the title or the game-over message, once it has been
    // seen for a moment; Esc from the player ends the playback.
    void PlaybackKeyWait();

    // --- events and capture (window_events.cpp)
    void PumpEvents();
    void HandleEvent(const SDL_Event& event);
    void HandleKey(const SDL_KeyboardEvent& key);
    void HandleText(const char* text);
    void TypeForGame(KeyStroke key);
    void HandleMotion(const SDL_MouseMotionEvent& motion);
    void HandleButton(const SDL_MouseButtonEvent& button);
    void SetCapture(bool on);
    // The desktop's pointer is hidden over the picture, shown beside it.
    void ShowPointerOutsidePicture(int x, int y);

    // --- the host's own screens (window_screens.cpp)
    // The game stands still while the window has no focus: the machine's
    // clock does not move, no frame starts, and the window shows PAUSED
    // over the last picture.
    void PauseWhileUnfocused();
    // The text screen (the credits) until a key, a click or the window is
    // closed: true for a key or click, false when closed or asked to end.
    bool ShowTextScreenUntilDismissed();
    // After the credits, for a game among the ten best: its name asked
    // (the last name used offered), then the ten best with it marked.
    void ShowHallOfFame();
    // The name screen; false when the window was closed on it.
    bool AskName(std::string& name);
    // Hands each key, click and typed text to `handle` until it says the
    // screen is done (true); false when the window is closed or the
    // program asked to end first.
    bool WaitForDismissal(const std::function<bool(const SDL_Event&)>& handle);

    Options options_;
    Display display_;
    Pacer pacer_;
    Session session_;
    KeepOutcome kept_; // the game kept at its end
    FrameLog frameLog_;
    InputFeed feed_{&session_.Input()};
    bool playback_ = false;
    bool scriptHasKeys_ = true;
    bool escPressed_ = false;

    std::optional<pc::Phase> seenPhase_; // the phase the host last saw begin
    uint32_t lastFrame_ = 0;
    int64_t keyWaitSince_ = 0;
    bool captured_ = false;
    uint16_t swallowedButtons_ = 0;
    bool swallowText_ = false;
    bool unfocused_ = false; // since the window lost the focus
    int64_t pausedNs_ = 0;   // how long the game stood paused
    bool ended_ = false;
};
