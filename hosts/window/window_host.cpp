// The window host: the model PC in a desktop window, in real time. The
// window shows the display, the desktop's mouse and keyboard become the
// mouse driver's and the keyboard buffer's input, and the model's clock is
// the real one.
#include "hosts/window/window_host.h"

#include <SDL.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "game/main_sequence.h"
#include "hosts/common/output/display_image.h"
#include "hosts/common/exit_codes.h"
#include "hosts/window/game_icon.h"
#include "hosts/window/preferences.h"
#include "hosts/window/display.h"
#include "hosts/window/frame_log.h"
#include "hosts/window/host_screens.h"
#include "hosts/window/input_feed.h"
#include "hosts/window/keyboard.h"
#include "hosts/window/pacing.h"
#include "hosts/common/session/session.h"
#include "hosts/window/screenshot.h"
#include "hosts/window/terminal.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace {

volatile std::sig_atomic_t gSignalled = 0;

void OnSignal(int)
{
    gSignalled = 1;
}

void CatchEndingSignals()
{
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: a sleep ends at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// While waiting, look at the window's events at least this often.
constexpr int64_t kEventIntervalNs = 20'000'000;
constexpr int64_t kKeyWaitNapNs = 10'000'000;
// A demo played back holds the title and the game-over message this long
// before it types their key, so that they can be seen.
constexpr int64_t kPlaybackHoldNs = 1'500'000'000;

// SDL falls back to drivers that show nothing (offscreen, dummy) when no
// display answers; the game would then wait unseen for ever. Those run only
// when SDL_VIDEODRIVER asks for them.
bool DisplayWanted(std::string& error)
{
    if (SDL_getenv("SDL_VIDEODRIVER") != nullptr) {
        return true;
    }
    const char* x = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    if ((x == nullptr || x[0] == '\0') && (wayland == nullptr || wayland[0] == '\0')) {
        error = "no display to open a window on (DISPLAY is not set); use --headless to run without one";
        return false;
    }
    // Only the kind of display that is named: probing the other one can
    // print its own complaints.
    if (wayland == nullptr || wayland[0] == '\0') {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    } else if (x == nullptr || x[0] == '\0') {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    }
    return true;
}

bool DisplayShown(std::string& error)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (SDL_getenv("SDL_VIDEODRIVER") == nullptr && driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        const char* x = SDL_getenv("DISPLAY");
        error = std::string("cannot reach the display") + (x != nullptr && x[0] != '\0' ? std::string(" ") + x : "") +
                "; use --headless to run without one";
        return false;
    }
    return true;
}

uint16_t ButtonBit(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return 1;
    case SDL_BUTTON_RIGHT:
        return 2;
    case SDL_BUTTON_MIDDLE:
        return 4;
    default:
        return 0;
    }
}

class WindowHost : public pc::Host {
public:
    // Everything is read and checked, then the display opened; only then
    // are the demo and the frame log made. False with a message and the
    // exit code.
    bool Open(const Options& options, std::string& error, int& exitCode)
    {
        options_ = options;
        session_.PlanOutput("--frame-log", options.frameLog);
        exitCode = kExitBadInput;
        if (!session_.Prepare(options, error)) {
            exitCode = session_.RefusalExitCode();
            return false;
        }
        playback_ = session_.HasScript();
        if (!DisplayWanted(error)) {
            return false;
        }
        if (!display_.Open(options, error)) {
            if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
                error += "; use --headless to run without a display";
            }
            return false;
        }
        if (!DisplayShown(error)) {
            return false;
        }
        exitCode = kExitOutputFailed;
        if (!session_.Open(error) || (!options.frameLog.empty() && !frameLog_.Open(options.frameLog, error))) {
            return false;
        }
        SetWindowIcon();
        if (options.configFile.empty()) {
            WriteDefaultPreferences();
        }
        SDL_StartTextInput();
        CatchEndingSignals();
        return true;
    }

    // A run refused before it started: the window goes, no game is kept.
    [[noreturn]] void Refused(const std::string& message, int exitCode)
    {
        std::fprintf(stderr, "brodenhaim: %s\n", message.c_str());
        ended_ = true;
        display_.Close();
        std::fflush(nullptr);
        std::exit(exitCode);
    }

    // The model's clock leaves out the time the game stood paused.
    int64_t Now() override { return pacer_.ModelNow() - pausedNs_; }

    void WaitUntil(int64_t deadline) override
    {
        do {
            PumpEvents();
            if (pc::machine.breakRequested) {
                return;
            }
        } while (!pacer_.WaitTowards(deadline + pausedNs_, kEventIntervalNs));
    }

    void AwaitInput() override
    {
        if (seenPhase_ != pc::machine.phase) {
            seenPhase_ = pc::machine.phase;
            EnterKeyWait();
        }
        // A plain sleep, not SDL's waiting for an event: that one sends the
        // window wake-up messages over a second connection to the X server,
        // which can reach the server after the window is gone at the end
        // and then stop the program with an X error.
        pacer_.Nap(kKeyWaitNapNs);
        PumpEvents();
        if (pc::machine.breakRequested) {
            return;
        }
        if (playback_) {
            PlaybackKeyWait();
        } else {
            feed_.DeliverForKeyWait(lastFrame_, pc::machine);
        }
    }

    void Presented() override
    {
        display_.Show(pc::machine);
        frameLog_.PictureShown(pacer_.Now());
    }

    void FrameStarted(uint32_t frame) override
    {
        lastFrame_ = frame;
        frameLog_.FrameStarted();
        if (seenPhase_ != pc::Phase::Play) {
            seenPhase_ = pc::Phase::Play;
            if (options_.capture && !playback_ && display_.HasFocus()) {
                SetCapture(true);
            }
        }
        PumpEvents();
        if (unfocused_ && options_.pauseUnfocused) {
            PauseWhileUnfocused();
        }
        if (playback_) {
            session_.FrameStarted(frame);
            if (escPressed_) {
                pc::machine.TypeCode(pc::kEscKey);
            }
        } else {
            feed_.Deliver(frame, pc::machine);
        }
    }

    void FrameEnded(uint32_t frame) override { frameLog_.FrameEnded(frame); }

    void ProgramEnding(int exitCode) override
    {
        if (ended_) {
            return;
        }
        ended_ = true;
        SetCapture(false);
        std::string error;
        const bool recorded = session_.ProgramEnding(exitCode, error);
        if (!error.empty()) {
            std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
        }
        const bool logged = frameLog_.Close();
        WriteTextScreenToTerminal(pc::machine);
        // A game that ended by itself leaves its last words on the window.
        if (running_ && display_.Window() != nullptr && exitCode != pc::kExitBreak && !options_.exitAtEnd && !playback_ &&
            !pc::machine.breakRequested && pc::machine.videoMode == pc::kTextMode) {
            ShowTextScreenUntilDismissed();
        }
        display_.Close();
        if (!recorded || !logged) {
            std::fflush(nullptr);
            std::exit(kExitOutputFailed);
        }
    }

    // The program is ending from inside a library (the display library
    // exits when the display itself is gone): the demo and frame log are
    // kept, and the program ends as a closed window does.
    void LostDisplay()
    {
        if (ended_) {
            return;
        }
        ended_ = true;
        session_.Input().Close();
        frameLog_.Close();
        std::fputs("brodenhaim: the display was lost\n", stderr);
        std::fflush(nullptr);
        _exit(pc::kExitBreak);
    }

    bool running_ = false; // the program on the machine has started

    uint32_t TimeOfDay() override { return session_.TimeOfDay(); }

    Session& session() { return session_; }

private:
    void SetWindowIcon()
    {
        constexpr int kScale = 2;
        constexpr int kSize = kIconBaseSize * kScale;
        std::vector<uint8_t> icon = GameIconRgba(kScale);
        if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), kSize, kSize, 32, kSize * 4,
                                                                      SDL_PIXELFORMAT_RGBA32)) {
            SDL_SetWindowIcon(display_.Window(), surface);
            SDL_FreeSurface(surface);
        }
    }

    // The game stands still while the window has no focus: the machine's
    // clock does not move, no frame starts, and the window shows PAUSED
    // over the last picture.
    void PauseWhileUnfocused()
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

    // The text screen (the credits) until a key, a click or the window is
    // closed.
    void ShowTextScreenUntilDismissed()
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
            if (gSignalled) {
                return;
            }
            pacer_.Nap(kKeyWaitNapNs);
        }
    }

    void EnterKeyWait()
    {
        keyWaitSince_ = Now();
        SetCapture(false);
    }

    // A demo's key for the title or the game-over message, once it has been
    // seen for a moment; Esc from the player ends the playback.
    void PlaybackKeyWait()
    {
        if (escPressed_) {
            pc::machine.TypeCode(pc::kEscKey);
        } else if (scriptHasKeys_ && Now() - keyWaitSince_ >= kPlaybackHoldNs) {
            scriptHasKeys_ = session_.KeyWanted();
        }
    }

    void PumpEvents()
    {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            HandleEvent(event);
        }
        // A demo or frame log that cannot be written stops the game: it
        // ends at this wait, with the exit code of a failed output.
        if (session_.Input().Failed() || frameLog_.Failed()) {
            pc::machine.RequestBreak();
        }
        if (gSignalled) {
            pc::machine.RequestBreak();
        }
    }

    void HandleEvent(const SDL_Event& event)
    {
        switch (event.type) {
        case SDL_QUIT:
            pc::machine.RequestBreak();
            break;
        case SDL_KEYDOWN:
            HandleKey(event.key);
            break;
        case SDL_TEXTINPUT:
            HandleText(event.text.text);
            break;
        case SDL_MOUSEMOTION:
            HandleMotion(event.motion);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            HandleButton(event.button);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                display_.Refresh();
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                unfocused_ = true;
                SetCapture(false);
                feed_.ReleaseButtons();
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                unfocused_ = false;
                break;
            case SDL_WINDOWEVENT_CLOSE:
                pc::machine.RequestBreak();
                break;
            default:
                break;
            }
            break;
        default:
            break;
        }
    }

    void HandleKey(const SDL_KeyboardEvent& key)
    {
        const KeyAction action = TranslateKeyDown(key.keysym, key.repeat != 0);
        swallowText_ = action.swallowText;
        switch (action.kind) {
        case KeyAction::Kind::None:
            break;
        case KeyAction::Kind::Type:
            TypeForGame(action.key);
            break;
        case KeyAction::Kind::Break:
            pc::machine.RequestBreak();
            break;
        case KeyAction::Kind::ToggleFullscreen:
            display_.ToggleFullscreen();
            break;
        case KeyAction::Kind::Screenshot:
            SaveScreenshot(pc::machine);
            break;
        case KeyAction::Kind::ReleaseMouse:
            SetCapture(false);
            break;
        }
    }

    void HandleText(const char* text)
    {
        if (swallowText_) {
            swallowText_ = false;
            return;
        }
        for (uint8_t code : TranslateText(text)) {
            TypeForGame(KeyStroke{false, code});
        }
    }

    void TypeForGame(KeyStroke key)
    {
        if (!playback_) {
            feed_.Type(key);
        } else if (!key.extended && key.code == pc::kEscKey) {
            escPressed_ = true;
        }
    }

    void HandleMotion(const SDL_MouseMotionEvent& motion)
    {
        const PictureRect picture = display_.Picture();
        if (captured_) {
            if (picture.w > 0 && picture.h > 0) {
                feed_.MoveBy(motion.xrel * options_.sensitivity * 320 / picture.w,
                             motion.yrel * options_.sensitivity * 200 / picture.h);
            }
            return;
        }
        ShowPointerOutsidePicture(motion.x, motion.y);
        if (!options_.capture && !playback_) {
            feed_.PointAt(WindowToGame(picture, motion.x, motion.y));
        }
    }

    void HandleButton(const SDL_MouseButtonEvent& button)
    {
        const uint16_t bit = ButtonBit(button.button);
        const bool down = button.type == SDL_MOUSEBUTTONDOWN;
        if (bit == 0 || playback_) {
            return;
        }
        if (!down && (swallowedButtons_ & bit) != 0) {
            swallowedButtons_ &= static_cast<uint16_t>(~bit);
            return;
        }
        if (down && (pc::machine.phase == pc::Phase::Title || pc::machine.phase == pc::Phase::GameOver)) {
            // While the game waits for a key (or is about to, at the start)
            // a click is one, as a tap is on the page, and the demo records
            // it as that key.
            feed_.Type(kKeyOfAClick);
            swallowedButtons_ |= bit;
            return;
        }
        if (options_.capture && !captured_) {
            // The click that takes the mouse is the window's, not the game's.
            if (down && pc::machine.phase == pc::Phase::Play) {
                display_.TakeFocus();
                SetCapture(true);
                swallowedButtons_ |= bit;
            }
            return;
        }
        feed_.SetButton(bit, down);
    }

    void SetCapture(bool on)
    {
        if (on == captured_ || !display_.Window()) {
            return;
        }
        if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) != 0 && on) {
            return;
        }
        captured_ = on;
        if (!on) {
            feed_.ReleaseButtons();
            int x = 0;
            int y = 0;
            SDL_GetMouseState(&x, &y);
            ShowPointerOutsidePicture(x, y);
        }
    }

    // The desktop's pointer is hidden over the picture, shown beside it.
    void ShowPointerOutsidePicture(int x, int y)
    {
        const PictureRect r = display_.Picture();
        const bool over = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
        SDL_ShowCursor(over ? SDL_DISABLE : SDL_ENABLE);
    }

    Options options_;
    Display display_;
    Pacer pacer_;
    Session session_;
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

} // namespace

WindowHost& TheHost()
{
    static WindowHost host;
    return host;
}

void RunInWindow(const Options& options)
{
    WindowHost& host = TheHost();
    std::atexit([] { TheHost().LostDisplay(); });
    std::string error;
    int exitCode = 0;
    if (!host.Open(options, error, exitCode)) {
        host.Refused(error, exitCode);
    }
    host.running_ = true;
    pc::Boot(&host, options.memory);
    GameMain();
    pc::Terminate(pc::kExitNormal);
}
