// The browser host: the model PC in a web page, built with Emscripten. The
// game runs unchanged as one long call; Asyncify lets its waits sleep so the
// page stays alive. Time on the model's clock is virtual, as headless, and
// the host sleeps until real time has caught up with it: 70.086 frames a
// second against absolute deadlines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/command_line/options.h"
#include "hosts/common/session/session.h"
#include "hosts/common/session/virtual_clock.h"
#include "hosts/window/input_feed.h"
#include "platform/machine.h"

class WebHost : public VirtualClockHost {
public:
    // Takes the options and the text of a script (empty for none); false
    // with a message when they cannot be used.
    bool Open(const Options& options, const std::string& scriptText, std::string& error);

    // Starts listening to the page's keyboard and mouse.
    void Listen();

    void WaitUntil(int64_t deadline) override;
    void AwaitInput() override;
    void Presented() override;
    void FrameStarted(uint32_t frame) override;
    void FrameEnded(uint32_t frame) override;
    void ProgramEnding(int exitCode) override;
    uint32_t TimeOfDay() override { return session_.TimeOfDay(); }

    // What the page's tests read.
    std::string StateJson() const;
    uint32_t FramesEnded() const { return session_.FramesEnded(); }

    // Input from the page.
    bool KeyDown(const char* key, bool ctrl, bool alt, bool meta);
    void PointerMoved(long targetX, long targetY, long movementX, long movementY);
    void ButtonsChanged(unsigned short buttons);
    // A button pressed on the picture (the mouse's buttons held after it).
    void MouseDown(unsigned short buttons);
    // The page is out of sight or has lost the focus: a game in play stands
    // still (PAUSED) from the next frame until a key, click or tap.
    void Pause();
    // A place on the canvas in CSS pixels from its top left (a finger): the
    // pointer goes to the game pixel there, clamped to the screen.
    void PointAt(double canvasX, double canvasY);
    // A tap on the screen: a key while the game waits for one (the title,
    // the game-over message), nothing in play.
    void Tap();
    void PointerLockChanged(bool locked);

private:
    // Tells the page when the model's phase has changed.
    void ShowPhase();
    bool CanvasSize(double& width, double& height) const;
    bool PointerLocked() const; // the mouse captured, as the browser has it now
    void Sleep(unsigned ms);
    void PauseUntilResumed();
    // Ends a pause, with the input that ends it; false if there is none.
    bool Resumed();
    int64_t RealNs() const;

    // A key of the player's: held for the next frame or key wait, or in a
    // replay straight to the machine.
    void Type(KeyStroke key);
    Session session_;
    // The player's input, handed to the game at the start of a frame or a
    // key wait and recorded there, so that a game played here is kept as
    // exactly the input it read.
    InputFeed feed_{&session_.Input()};
    bool flatOut_ = false;  // a replay that does not wait for real time
    bool quiet_ = false;    // a replay out of sight (web_quiet)
    uint32_t mostFrames_ = 0;
    bool scripted_ = false; // a replay of a script
    bool ended_ = false;

    int64_t origin_ = 0; // real time at which the model's clock read 0
    int64_t lostNs_ = 0; // real time let go, more than two frames behind
    int64_t lastYield_ = 0;
    int64_t lastShown_ = 0; // when a full-speed replay last showed a picture
    std::optional<pc::Phase> phaseShown_;
    bool inKeyWait_ = false; // since the program began to wait for a key (a tap types one)

    bool pauseWanted_ = false;
    bool locked_ = false; // as last reported by the browser
    double motionX_ = 0; // locked pointer motion not yet a whole game pixel
    double motionY_ = 0;

    uint32_t colours_[256] = {}; // the DAC as the canvas's pixels
    std::vector<uint32_t> rgba_ = std::vector<uint32_t>(pc::kSurfaceBytes);
};
