// The window host: the model PC in a desktop window, in real time. The
// window shows the display, the desktop's mouse and keyboard become the
// mouse driver's and the keyboard buffer's input, and the model's clock is
// the real one.
#include "hosts/window/window_host.h"
#include "hosts/window/window_host_class.h"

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

volatile std::sig_atomic_t gWindowSignalled = 0;

namespace {

void OnSignal(int)
{
    gWindowSignalled = 1;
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

} // namespace

bool WindowHost::Open(const Options& options, std::string& error, int& exitCode)
{
    options_ = options;
    session_.PlanOutput("--frame-log", options.frameLog);
    exitCode = kExitBadInput;
    if (!session_.Prepare(options, error)) {
        exitCode = session_.RefusalExitCode();
        return false;
    }
    playback_ = session_.HasScript();
    if (options.keep && !playback_) {
        // Kept at the game's end, in one transaction, before the credits
        // screen waits for its key.
        session_.OnGameEnded([this](const FinishedGame& game) { kept_ = KeepGame(game, DefaultStorePath()); });
    }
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

void WindowHost::Refused(const std::string& message, int exitCode)
{
    std::fprintf(stderr, "brodenhaim: %s\n", message.c_str());
    ended_ = true;
    display_.Close();
    std::fflush(nullptr);
    std::exit(exitCode);
}

void WindowHost::WaitUntil(int64_t deadline)
{
    do {
        PumpEvents();
        if (pc::machine.breakRequested) {
            return;
        }
    } while (!pacer_.WaitTowards(deadline + pausedNs_, kEventIntervalNs));
}

void WindowHost::AwaitInput()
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

void WindowHost::Presented()
{
    display_.Show(pc::machine);
    frameLog_.PictureShown(pacer_.Now());
}

void WindowHost::FrameStarted(uint32_t frame)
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

void WindowHost::ProgramEnding(int exitCode)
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
        if (ShowTextScreenUntilDismissed() && kept_.kept && kept_.rank >= 1 && kept_.rank <= kHallOfFameSize) {
            ShowHallOfFame();
        }
    }
    display_.Close();
    if (!recorded || !logged) {
        std::fflush(nullptr);
        std::exit(kExitOutputFailed);
    }
}

void WindowHost::LostDisplay()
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

void WindowHost::SetWindowIcon()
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

void WindowHost::EnterKeyWait()
{
    keyWaitSince_ = Now();
    SetCapture(false);
}

void WindowHost::PlaybackKeyWait()
{
    if (escPressed_) {
        pc::machine.TypeCode(pc::kEscKey);
    } else if (scriptHasKeys_ && Now() - keyWaitSince_ >= kPlaybackHoldNs) {
        scriptHasKeys_ = session_.KeyWanted();
    }
}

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
