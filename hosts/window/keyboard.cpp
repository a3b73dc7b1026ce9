/*
 * A key press reaches the game by one of two routes. TranslateKeyDown takes the press itself and
 * gives a window command, a break, a control code or an extended scan code. Where it gives None, a
 * text event may still follow, and TranslateText turns that text into code page 437. Printable
 * characters come by the text route alone, so the desktop's keyboard layout decides them.
 */
#include "hosts/window/keyboard.h"

#include <iconv.h>

#include <algorithm>

namespace {

// PC scan codes of the letter keys, by their place on the keyboard (SDL's
// scan codes A..Z are the places of a US layout).
constexpr uint8_t kLetterScanCodes[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// Keys without a character: their scan code alone, with Ctrl (0 where the
// BIOS gives nothing different).
struct NavigationKey {
    SDL_Keycode sym;
    SDL_Keycode keypadSym; // the same key on the keypad with Num Lock off
    uint8_t plain;
    uint8_t ctrl;
};
constexpr NavigationKey kNavigationKeys[] = {
    {SDLK_HOME, SDLK_KP_7, 0x47, 0x77},     {SDLK_UP, SDLK_KP_8, 0x48, 0x8D},
    {SDLK_PAGEUP, SDLK_KP_9, 0x49, 0x84},   {SDLK_LEFT, SDLK_KP_4, 0x4B, 0x73},
    {SDLK_RIGHT, SDLK_KP_6, 0x4D, 0x74},    {SDLK_END, SDLK_KP_1, 0x4F, 0x75},
    {SDLK_DOWN, SDLK_KP_2, 0x50, 0x91},     {SDLK_PAGEDOWN, SDLK_KP_3, 0x51, 0x76},
    {SDLK_INSERT, SDLK_KP_0, 0x52, 0x92},   {SDLK_DELETE, SDLK_KP_PERIOD, 0x53, 0x93},
};

// F1..F10: 0x3B.. alone, 0x54.. with Shift, 0x5E.. with Ctrl, 0x68.. with Alt.
int FunctionKeyScanCode(SDL_Keycode sym, Uint16 mod)
{
    if (sym < SDLK_F1 || sym > SDLK_F10) {
        return -1;
    }
    // SDL numbers F1 to F10 in a row, so Shift+F3 has n = 2 and gives 0x56. With several modifiers
    // held, Alt wins over Ctrl and Ctrl over Shift.
    const int n = static_cast<int>(sym - SDLK_F1);
    if (mod & KMOD_ALT) {
        return 0x68 + n;
    }
    if (mod & KMOD_CTRL) {
        return 0x5E + n;
    }
    if (mod & KMOD_SHIFT) {
        return 0x54 + n;
    }
    return 0x3B + n;
}

// Alt with a letter, digit, '-' or '=': 0 and a scan code of its own.
int AltScanCode(SDL_Scancode scancode)
{
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return kLetterScanCodes[scancode - SDL_SCANCODE_A];
    }
    // SDL's digit places run 1 to 9 and then 0, so the 0 key gives 0x78 + 9 = 0x81.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
        return 0x78 + (scancode - SDL_SCANCODE_1); // 1..9 then 0
    }
    if (scancode == SDL_SCANCODE_MINUS) {
        return 0x82;
    }
    if (scancode == SDL_SCANCODE_EQUALS) {
        return 0x83;
    }
    return -1;
}

KeyAction Type(uint8_t code)
{
    KeyAction action;
    action.kind = KeyAction::Kind::Type;
    action.key = KeyStroke{false, code};
    return action;
}

KeyAction TypeExtended(int scanCode)
{
    KeyAction action;
    action.kind = KeyAction::Kind::Type;
    action.key = KeyStroke{true, static_cast<uint8_t>(scanCode)};
    return action;
}

// Holding the key down must not toggle again and again, so an auto-repeated press becomes None.
KeyAction Window(KeyAction::Kind kind, bool repeat)
{
    KeyAction action;
    action.kind = repeat ? KeyAction::Kind::None : kind;
    return action;
}

} // namespace

KeyAction TranslateKeyDown(const SDL_Keysym& keysym, bool repeat)
{
    const SDL_Keycode sym = keysym.sym;
    const Uint16 mod = keysym.mod;
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool alt = (mod & KMOD_LALT) != 0; // the right Alt is often AltGr
    const bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;

    // Stands before the Ctrl+letter case, which would type Ctrl+C as code 3. Auto-repeat is not
    // filtered here, so a held Ctrl+C gives a Break for each repeat.
    if (ctrl && (sym == SDLK_c || sym == SDLK_PAUSE || keysym.scancode == SDL_SCANCODE_PAUSE)) {
        KeyAction action;
        action.kind = KeyAction::Kind::Break;
        return action;
    }
    // Has to precede the plain Enter case, or Alt+Enter would type 13.
    if (sym == SDLK_F11 || (enter && (mod & KMOD_ALT))) {
        return Window(KeyAction::Kind::ToggleFullscreen, repeat);
    }
    if (sym == SDLK_F12) {
        return Window(KeyAction::Kind::Screenshot, repeat);
    }
    // Taken before the function keys, where Ctrl+F10 would become 0x5E + 9 = 0x67.
    if (ctrl && sym == SDLK_F10) {
        return Window(KeyAction::Kind::ReleaseMouse, repeat);
    }
    if (sym == SDLK_ESCAPE) {
        return Type(pc::kEscKey);
    }
    if (enter) {
        return Type(ctrl ? 10 : 13);
    }
    if (sym == SDLK_BACKSPACE) {
        return Type(ctrl ? 127 : 8);
    }
    if (sym == SDLK_TAB) {
        return (mod & KMOD_SHIFT) ? TypeExtended(0x0F) : Type(9);
    }
    if (int scan = FunctionKeyScanCode(sym, mod); scan >= 0) {
        return TypeExtended(scan);
    }
    // With Num Lock on, a keypad digit key matches no entry here and is left to the text route;
    // the separate arrow keys match either way.
    const bool numLock = (mod & KMOD_NUM) != 0;
    for (const NavigationKey& key : kNavigationKeys) {
        if (sym == key.sym || (sym == key.keypadSym && !numLock)) {
            return TypeExtended(ctrl && key.ctrl != 0 ? key.ctrl : key.plain);
        }
    }
    if (ctrl && sym >= SDLK_a && sym <= SDLK_z) {
        return Type(static_cast<uint8_t>(sym - SDLK_a + 1));
    }
    if (alt && !ctrl) {
        if (int scan = AltScanCode(keysym.scancode); scan >= 0) {
            KeyAction action = TypeExtended(scan);
            action.swallowText = true;
            return action;
        }
    }
    return KeyAction{};
}

std::vector<uint8_t> TranslateText(const std::string& utf8)
{
    // Beyond ASCII, one character at a time through the C library's
    // converter, so that one it cannot map is dropped alone.
    static const iconv_t converter = iconv_open("CP437", "UTF-8");
    // Without a converter, ASCII still gets through and the rest is dropped.
    const bool canConvert = converter != reinterpret_cast<iconv_t>(-1);
    std::vector<uint8_t> codes;
    size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells the character's length: 0xC3 means two bytes, 0xE2 three. A
        // character cut off by the end of the text is held to the bytes left, so the copy stays
        // within the string and `in`.
        const size_t length = std::min<size_t>(lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4,
                                               utf8.size() - i);
        if (lead < 0x80) {
            if (lead >= 0x20 && lead < 0x7F) {
                codes.push_back(lead);
            }
        } else if (canConvert) {
            char in[4];
            utf8.copy(in, length, i);
            char out[8];
            char* inPtr = in;
            char* outPtr = out;
            size_t inLeft = length;
            size_t outLeft = sizeof out;
            // Puts the converter, shared by all calls, back in its initial state, so a failed
            // character leaves nothing behind for the next one.
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
            // The result must be exactly one byte: 0xC3 0xA9 becomes 0x82.
            if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
                outPtr == out + 1) {
                codes.push_back(static_cast<uint8_t>(out[0]));
            }
        }
        i += length;
    }
    return codes;
}
