#include "hosts/web/web_host.h"

#include <cstdio>

#include <emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "hosts/common/output/display_image.h"
#include "hosts/common/input/script.h"
#include "hosts/common/record/replay_record.h"
#include "hosts/common/session/session.h"
#include "hosts/common/output/state_json.h"
#include "hosts/web/page_glue.h"
#include "hosts/window/host_screens.h"
#include "game/state.h"
#include "platform/machine.h"

namespace {

constexpr const char* kCanvas = "#screen";
constexpr int64_t kMsNs = 1000000;
// Behind real time by more than this, the host lets the lost time go (a
// hidden tab is woken rarely; a stall) rather than catch up in a burst.
constexpr int64_t kMostBehindNs = 2 * pc::VgaTiming::kFrameNs;
// Running behind, the host still gives the page a turn this often, so that
// input and the canvas are not starved.
constexpr int64_t kYieldEveryNs = 50 * kMsNs;
// A replay at full speed puts a picture on the canvas this often.
constexpr int64_t kShowEveryNs = 16 * kMsNs;

// Keys of the page that reach the game, by the names the scripts use for
// them (which give their codes). F11 and F12 stay the browser's; Tab is the
// game's only while it holds the mouse (WebHost::KeyDown).
struct PageKey {
    const char* page;
    const char* script;
};
constexpr PageKey kPageKeys[] = {
    {"Escape", "esc"},   {"Enter", "enter"},     {"Backspace", "backspace"}, {"Tab", "tab"},
    {"ArrowUp", "up"},   {"ArrowDown", "down"},  {"ArrowLeft", "left"},      {"ArrowRight", "right"},
    {"Home", "home"},    {"End", "end"},         {"PageUp", "pgup"},         {"PageDown", "pgdn"},
    {"Insert", "ins"},   {"Delete", "del"},      {"F1", "f1"},               {"F2", "f2"},
    {"F3", "f3"},        {"F4", "f4"},           {"F5", "f5"},               {"F6", "f6"},
    {"F7", "f7"},        {"F8", "f8"},           {"F9", "f9"},               {"F10", "f10"},
};

WebHost* HostOf(void* userData)
{
    return static_cast<WebHost*>(userData);
}

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* e, void* userData)
{
    return HostOf(userData)->KeyDown(e->key, e->ctrlKey, e->altKey, e->metaKey);
}

EM_BOOL OnMouseMove(int, const EmscriptenMouseEvent* e, void* userData)
{
    HostOf(userData)->PointerMoved(e->targetX, e->targetY, e->movementX, e->movementY);
    return EM_FALSE;
}

EM_BOOL OnMouseDown(int, const EmscriptenMouseEvent* e, void* userData)
{
    HostOf(userData)->MouseDown(e->buttons);
    return EM_TRUE;
}

EM_BOOL OnMouseUp(int, const EmscriptenMouseEvent* e, void* userData)
{
    HostOf(userData)->ButtonsChanged(e->buttons);
    return EM_FALSE;
}

EM_BOOL OnBlur(int, const EmscriptenFocusEvent*, void* userData)
{
    HostOf(userData)->ButtonsChanged(0); // a release outside the page is never seen
    return EM_FALSE;
}

EM_BOOL OnPointerLockChange(int, const EmscriptenPointerlockChangeEvent* e, void* userData)
{
    HostOf(userData)->PointerLockChanged(e->isActive);
    return EM_FALSE;
}

} // namespace

bool WebHost::Open(const Options& options, const std::string& scriptText, std::string& error)
{
    if (!scriptText.empty()) {
        // A replay keeps the digests of its frames, and a line of state a
        // frame when the page asks for it.
        session_.KeepTraces(web_trace() != 0);
        quiet_ = web_quiet() != 0;
        mostFrames_ = quiet_ ? kMostReplayFrames : 0;
        flatOut_ = quiet_ || web_flat_out() != 0;
        scripted_ = true;
    }
    if (!session_.PrepareWithScriptText(options, scriptText, error) || !session_.Open(error)) {
        return false;
    }
    // Every game that reached play goes to the page, which keeps it.
    session_.OnGameEnded([](const FinishedGame& game) {
        if (game.frames == 0) {
            return;
        }
        const auto hex = [](uint64_t v) {
            char text[17];
            std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
            return std::string(text);
        };
        std::string checkpoints;
        for (const ReplayCheckpoint& c : game.checkpoints) {
            checkpoints += std::to_string(c.frame) + ' ' + hex(c.state) + '\n';
        }
        web_game_ended(BRODENHAIM_VERSION, game.input.c_str(), game.result.score, game.result.level, game.frames,
                       game.exitCode, hex(game.result.lastState).c_str(), checkpoints.c_str());
    });
    origin_ = RealNs();
    lastYield_ = origin_;
    return true;
}

void WebHost::Listen()
{
    if (quiet_) {
        return; // the page's input is the game's on the canvas, not this replay's
    }
    // Keys reach the game while the canvas has the focus, so that the page's
    // own links and buttons keep theirs (Tab among them) when it has not.
    emscripten_set_keydown_callback(kCanvas, this, EM_TRUE, OnKeyDown);
    emscripten_set_mousemove_callback(kCanvas, this, EM_TRUE, OnMouseMove);
    emscripten_set_mousedown_callback(kCanvas, this, EM_TRUE, OnMouseDown);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnMouseUp);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnBlur);
    emscripten_set_pointerlockchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE,
                                              OnPointerLockChange);
}

int64_t WebHost::RealNs() const
{
    return static_cast<int64_t>(emscripten_get_now() * 1e6);
}

void WebHost::Sleep(unsigned ms)
{
    emscripten_sleep(ms);
    lastYield_ = RealNs();
}

void WebHost::WaitUntil(int64_t deadline)
{
    VirtualClockHost::WaitUntil(deadline);
    if (flatOut_) {
        // Only the page's turns: the replay runs as fast as it can.
        if (RealNs() - lastYield_ > kYieldEveryNs) {
            Sleep(0);
        }
        return;
    }
    int64_t ahead = origin_ + now - RealNs();
    if (ahead < -kMostBehindNs) {
        origin_ -= ahead;
        lostNs_ -= ahead;
        ahead = 0;
    }
    // Timers shorter than a few milliseconds are not kept, so short waits
    // just run on; the next deadline makes up for them.
    if (ahead >= kMsNs) {
        Sleep(static_cast<unsigned>(ahead / kMsNs));
    } else if (RealNs() - lastYield_ > kYieldEveryNs) {
        Sleep(0);
    }
}

void WebHost::AwaitInput()
{
    ShowPhase();
    inKeyWait_ = true;
    if (session_.KeyWanted()) {
        return;
    }
    if (flatOut_) {
        // As headless: a replay with no key left for the game ends.
        pc::Terminate(pc::kExitBreak);
    }
    // Keys come in through the callbacks while the host sleeps, and the
    // first wakes it; the model's clock stands still meanwhile, as it does
    // headless.
    if (!feed_.KeysPending()) {
        web_await_input();
        lastYield_ = RealNs();
        origin_ = lastYield_ - now;
    }
    feed_.DeliverForKeyWait(session_.FramesEnded(), pc::machine);
}

void WebHost::Presented()
{
    if (quiet_ || pc::machine.videoMode != pc::kGraphicsMode) {
        return;
    }
    // A replay as fast as it runs shows a picture as often as a screen
    // can, not every one.
    if (flatOut_) {
        const int64_t real = RealNs();
        if (real - lastShown_ < kShowEveryNs) {
            return;
        }
        lastShown_ = real;
    }
    // Each pixel's index through the DAC, as whole 32-bit pixels (R, G, B,
    // 255 in memory order, the canvas's order on a little-endian machine).
    for (int i = 0; i < 256; ++i) {
        const std::array<uint8_t, 3>& c = pc::machine.dac[i];
        colours_[i] = 0xff000000u | static_cast<uint32_t>(Dac6To8(c[2])) << 16 |
                      static_cast<uint32_t>(Dac6To8(c[1])) << 8 | Dac6To8(c[0]);
    }
    for (int i = 0; i < pc::kSurfaceBytes; ++i) {
        rgba_[i] = colours_[pc::vgaMemory[i]];
    }
    web_show_picture(reinterpret_cast<const uint8_t*>(rgba_.data()));
}

void WebHost::FrameStarted(uint32_t frame)
{
    ShowPhase();
    inKeyWait_ = false;
    if (pauseWanted_) {
        PauseUntilResumed();
    }
    session_.FrameStarted(frame);
    if (!session_.HasScript()) {
        feed_.Deliver(frame, pc::machine);
    }
}

void WebHost::Type(KeyStroke key)
{
    if (session_.HasScript()) {
        // A replay's input is its script's; a key of the player's (Esc to
        // end it) goes to the machine as it comes.
        if (key.extended) {
            pc::machine.TypeExtended(key.code);
        } else {
            pc::machine.TypeCode(key.code);
        }
        return;
    }
    feed_.Type(key);
}

void WebHost::FrameEnded(uint32_t frame)
{
    std::string error;
    session_.FrameEnded(frame, error); // in memory: nothing can fail
    web_frame_ended(frame, gameState.score, gameState.lives, static_cast<double>(lostNs_) / kMsNs);
    if (mostFrames_ != 0 && frame >= mostFrames_) {
        pc::Terminate(pc::kExitBreak);
    }
}

void WebHost::Pause()
{
    // Only a game someone plays: a replay plays on by itself.
    if (pc::machine.phase == pc::Phase::Play && !inKeyWait_ && !scripted_) {
        pauseWanted_ = true;
    }
}

// The game stands still while the page is not looked at, as the window's
// does: the model's clock does not move, no frame starts, and the page shows
// PAUSED over the dimmed picture until a key, a click or a tap on it. The
// game never sees any of it.
void WebHost::PauseUntilResumed()
{
    const RgbImage paused = PausedPicture(pc::machine);
    std::vector<uint32_t> picture(pc::kSurfaceBytes);
    for (size_t i = 0; i < picture.size(); ++i) {
        const uint8_t* c = &paused.rgb[3 * i];
        picture[i] = 0xff000000u | static_cast<uint32_t>(c[2]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[0];
    }
    web_show_picture(reinterpret_cast<const uint8_t*>(picture.data()));
    web_set_phase("paused");
    const int64_t from = RealNs();
    while (pauseWanted_) {
        web_await_input();
    }
    origin_ += RealNs() - from;
    lastYield_ = RealNs();
    web_set_phase(PhaseName(pc::machine.phase));
    web_show_picture(reinterpret_cast<const uint8_t*>(rgba_.data()));
}

bool WebHost::Resumed()
{
    if (!pauseWanted_) {
        return false;
    }
    pauseWanted_ = false;
    web_input_arrived();
    return true;
}

void WebHost::ProgramEnding(int exitCode)
{
    if (ended_) {
        return;
    }
    ended_ = true;
    ShowPhase();
    std::vector<uint8_t> cells;
    cells.reserve(pc::machine.textScreen.size() * 2);
    for (const pc::TextCell& cell : pc::machine.textScreen) {
        cells.push_back(cell.character);
        cells.push_back(cell.attribute);
    }
    std::string error;
    session_.ProgramEnding(exitCode, error);
    if (session_.HasScript()) {
        web_digests(session_.DigestTrace().c_str());
    }
    web_program_ended(exitCode, cells.data(), pc::machine.cursorRow, pc::machine.cursorColumn,
                      StateJson().c_str(), session_.StateTrace().c_str());
}

std::string WebHost::StateJson() const
{
    return GameStateJson(session_.FramesEnded()).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void WebHost::ShowPhase()
{
    if (phaseShown_ != pc::machine.phase) {
        phaseShown_ = pc::machine.phase;
        web_set_phase(PhaseName(pc::machine.phase));
    }
}

bool WebHost::KeyDown(const char* key, bool ctrl, bool alt, bool meta)
{
    // Shortcuts stay the browser's; AltGr (Ctrl and Alt) still types.
    if (meta || ctrl != alt) {
        return false;
    }
    // Tab leaves the picture for the page's controls, unless the game holds
    // the mouse (and then Esc lets it go first). The browser's own word on
    // the capture, not the last change reported: a key pressed just after
    // the capture ended may come before the report of it.
    const bool locked = PointerLocked();
    if (std::strcmp(key, "Tab") == 0 && !locked) {
        return false;
    }
    if (Resumed()) {
        return true;
    }
    // Esc while the game holds the mouse only lets it go; the next Esc is
    // the game's.
    if (std::strcmp(key, "Escape") == 0 && locked) {
        emscripten_exit_pointerlock();
        return true;
    }
    const unsigned char first = static_cast<unsigned char>(key[0]);
    if (first >= 32 && first < 127 && key[1] == '\0') {
        Type(KeyStroke{false, first});
        web_input_arrived();
        return true;
    }
    for (const PageKey& k : kPageKeys) {
        if (std::strcmp(key, k.page) == 0) {
            InputCommand command;
            std::string error;
            if (ParseInputCommand({"key", k.script}, command, error)) {
                for (const KeyStroke& stroke : command.keys) {
                    Type(stroke);
                }
            }
            web_input_arrived();
            return true;
        }
    }
    return false;
}

void WebHost::MouseDown(unsigned short buttons)
{
    if (Resumed()) {
        return;
    }
    // The click that takes the mouse is not the game's.
    if (!locked_ && emscripten_request_pointerlock(kCanvas, EM_TRUE) != EMSCRIPTEN_RESULT_NOT_SUPPORTED) {
        return;
    }
    ButtonsChanged(buttons);
}

bool WebHost::CanvasSize(double& width, double& height) const
{
    return emscripten_get_element_css_size(kCanvas, &width, &height) == EMSCRIPTEN_RESULT_SUCCESS && width > 0 &&
           height > 0;
}

void WebHost::PointAt(double canvasX, double canvasY)
{
    double width = 0;
    double height = 0;
    if (CanvasSize(width, height)) {
        // Floored, so that a place left of or above the picture is below 0
        // and clamps to its edge.
        feed_.PointAt(GamePoint{static_cast<int>(std::floor(canvasX * double{pc::kScreenWidth} / width)),
                                static_cast<int>(std::floor(canvasY * double{pc::kScreenHeight} / height))});
    }
}

void WebHost::Tap()
{
    if (Resumed()) {
        return;
    }
    if (inKeyWait_ && pc::machine.phase != pc::Phase::Ended) {
        Type(kKeyOfAClick);
        web_input_arrived();
    }
}

void WebHost::PointerMoved(long targetX, long targetY, long movementX, long movementY)
{
    double width = 0;
    double height = 0;
    if (!CanvasSize(width, height)) {
        return;
    }
    if (pauseWanted_) {
        return;
    }
    if (!locked_) {
        // Outside the picture (a drag that left it) the pointer keeps its
        // last place inside.
        if (targetX >= 0 && targetY >= 0 && targetX < width && targetY < height) {
            PointAt(static_cast<double>(targetX), static_cast<double>(targetY));
        }
        return;
    }
    // Motion below a game pixel is kept, counted in CSS pixels times the
    // game's width, so slow moves add up exactly.
    motionX_ += movementX * double{pc::kScreenWidth};
    motionY_ += movementY * double{pc::kScreenHeight};
    const int dx = static_cast<int>(motionX_ / width);
    const int dy = static_cast<int>(motionY_ / height);
    motionX_ -= dx * width;
    motionY_ -= dy * height;
    feed_.MoveBy(dx, dy);
}

void WebHost::ButtonsChanged(unsigned short buttons)
{
    // The page numbers the buttons as the mouse driver does: 1 left, 2
    // right, 4 middle.
    for (uint16_t bit : {uint16_t{1}, uint16_t{2}, uint16_t{4}}) {
        feed_.SetButton(bit, (buttons & bit) != 0);
    }
}

bool WebHost::PointerLocked() const
{
    EmscriptenPointerlockChangeEvent status{};
    return emscripten_get_pointerlock_status(&status) == EMSCRIPTEN_RESULT_SUCCESS && status.isActive;
}

void WebHost::PointerLockChanged(bool locked)
{
    locked_ = locked;
    motionX_ = 0;
    motionY_ = 0;
}
