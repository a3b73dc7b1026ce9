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
    void Sleep(unsigned ms);
    int64_t RealNs() const;

    Session session_;
    bool flatOut_ = false; // a replay that does not wait for real time
    bool ended_ = false;

    int64_t origin_ = 0; // real time at which the model's clock read 0
    int64_t lostNs_ = 0; // real time let go, more than two frames behind
    int64_t lastYield_ = 0;
    std::optional<pc::Phase> phaseShown_;
    bool inKeyWait_ = false; // since the program began to wait for a key (a tap types one)

    bool locked_ = false;
    double motionX_ = 0; // locked pointer motion not yet a whole game pixel
    double motionY_ = 0;

    std::vector<uint8_t> rgba_ = std::vector<uint8_t>(320 * 200 * 4);
};
