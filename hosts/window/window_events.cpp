// The window host's events: the desktop's keyboard and mouse become the
// game's input (through the input feed), the window's own events are
// answered, and the mouse is captured in play.
#include "hosts/window/window_host_class.h"

#include "hosts/window/screenshot.h"

namespace {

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

} // namespace

void WindowHost::PumpEvents()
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
    if (gWindowSignalled) {
        pc::machine.RequestBreak();
    }
}

void WindowHost::HandleEvent(const SDL_Event& event)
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

void WindowHost::HandleKey(const SDL_KeyboardEvent& key)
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

void WindowHost::HandleText(const char* text)
{
    if (swallowText_) {
        swallowText_ = false;
        return;
    }
    for (uint8_t code : TranslateText(text)) {
        TypeForGame(KeyStroke{false, code});
    }
}

void WindowHost::TypeForGame(KeyStroke key)
{
    if (!playback_) {
        feed_.Type(key);
    } else if (!key.extended && key.code == pc::kEscKey) {
        escPressed_ = true;
    }
}

void WindowHost::HandleMotion(const SDL_MouseMotionEvent& motion)
{
    const PictureRect picture = display_.Picture();
    if (captured_) {
        if (picture.w > 0 && picture.h > 0) {
            feed_.MoveBy(motion.xrel * options_.sensitivity * pc::kScreenWidth / picture.w,
                         motion.yrel * options_.sensitivity * pc::kScreenHeight / picture.h);
        }
        return;
    }
    ShowPointerOutsidePicture(motion.x, motion.y);
    if (!options_.capture && !playback_) {
        feed_.PointAt(WindowToGame(picture, motion.x, motion.y));
    }
}

void WindowHost::HandleButton(const SDL_MouseButtonEvent& button)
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
        // While the game waits for a key (or is about to, at the start) a
        // click is one, as a tap is on the page, and the demo records it as
        // that key.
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

void WindowHost::SetCapture(bool on)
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

void WindowHost::ShowPointerOutsidePicture(int x, int y)
{
    const PictureRect r = display_.Picture();
    const bool over = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
    SDL_ShowCursor(over ? SDL_DISABLE : SDL_ENABLE);
}
