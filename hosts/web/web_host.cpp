#include "hosts/web/web_host.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "hosts/common/output/display_image.h"
#include "hosts/common/input/script.h"
#include "hosts/common/session/session.h"
#include "hosts/common/output/state_json.h"
#include "hosts/web/page_glue.h"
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
// How long one wait for input sleeps before the program asks again.
constexpr unsigned kInputPollMs = 10;

// Keys of the page that reach the game, by the names the scripts use for
// them (which give their codes). F11 and F12 stay the browser's.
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
    EmscriptenPointerlockChangeEvent status{};
    if (emscripten_get_pointerlock_status(&status) == EMSCRIPTEN_RESULT_SUCCESS && !status.isActive) {
        emscripten_request_pointerlock(kCanvas, EM_TRUE);
    }
    HostOf(userData)->ButtonsChanged(e->buttons);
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
        // A replay keeps a line of state and the digests of its frames.
        session_.KeepTraces();
        flatOut_ = web_flat_out() != 0;
    }
    if (!session_.PrepareWithScriptText(options, scriptText, error) || !session_.Open(error)) {
        return false;
    }
    origin_ = RealNs();
    lastYield_ = origin_;
    return true;
}

void WebHost::Listen()
{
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
    // Keys come in through the callbacks while the host sleeps; the model's
    // clock stands still meanwhile, as it does headless.
    Sleep(kInputPollMs);
    origin_ = RealNs() - now;
}

void WebHost::Presented()
{
    if (pc::machine.videoMode != pc::kGraphicsMode) {
        return;
    }
    DisplayToRgba(pc::machine, rgba_.data());
    web_show_picture(rgba_.data());
}

void WebHost::FrameStarted(uint32_t frame)
{
    ShowPhase();
    inKeyWait_ = false;
    session_.FrameStarted(frame);
}

void WebHost::FrameEnded(uint32_t frame)
{
    std::string error;
    session_.FrameEnded(frame, error); // in memory: nothing can fail
    web_frame_ended(frame, static_cast<double>(lostNs_) / kMsNs);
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
    const unsigned char first = static_cast<unsigned char>(key[0]);
    if (first >= 32 && first < 127 && key[1] == '\0') {
        pc::machine.TypeCode(first);
        return true;
    }
    for (const PageKey& k : kPageKeys) {
        if (std::strcmp(key, k.page) == 0) {
            InputCommand command;
            std::string error;
            if (ParseInputCommand({"key", k.script}, command, error)) {
                ApplyInputCommand(command, pc::machine);
            }
            return true;
        }
    }
    return false;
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
        pc::machine.SetPointer(static_cast<int>(std::floor(canvasX * 320.0 / width)),
                               static_cast<int>(std::floor(canvasY * 200.0 / height)));
    }
}

void WebHost::Tap()
{
    if (inKeyWait_ && pc::machine.phase != pc::Phase::Ended) {
        pc::machine.TypeCode(kKeyOfAClick.code);
    }
}

void WebHost::PointerMoved(long targetX, long targetY, long movementX, long movementY)
{
    double width = 0;
    double height = 0;
    if (!CanvasSize(width, height)) {
        return;
    }
    if (!locked_) {
        PointAt(static_cast<double>(targetX), static_cast<double>(targetY));
        return;
    }
    // Motion below a game pixel is kept, counted in CSS pixels times the
    // game's width, so slow moves add up exactly.
    motionX_ += movementX * 320.0;
    motionY_ += movementY * 200.0;
    const int dx = static_cast<int>(motionX_ / width);
    const int dy = static_cast<int>(motionY_ / height);
    motionX_ -= dx * width;
    motionY_ -= dy * height;
    pc::machine.MovePointer(dx, dy);
}

void WebHost::ButtonsChanged(unsigned short buttons)
{
    // The page numbers the buttons as the mouse driver does: 1 left, 2
    // right, 4 middle.
    pc::machine.SetButtons(static_cast<uint16_t>(buttons & 7));
}

void WebHost::PointerLockChanged(bool locked)
{
    locked_ = locked;
    motionX_ = 0;
    motionY_ = 0;
}
