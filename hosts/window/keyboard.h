// Keys of the desktop keyboard as a DOS program reads them: character codes
// (in the PC's code page), and 0 followed by the PC scan code for keys that
// have no character. A few keys belong to the window itself.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/input/script.h"

struct KeyAction {
    enum class Kind {
        None,             // nothing for the game (its character comes as text)
        Type,             // `key` reaches the game
        Break,            // Ctrl+C or Ctrl+Break
        ToggleFullscreen, // Alt+Enter, F11
        Screenshot,       // F12
        ReleaseMouse,     // Ctrl+F10: the desktop gets the mouse back
    };
    Kind kind = Kind::None;
    KeyStroke key;
    // The text event that the desktop sends for this key press is not a
    // character of its own (Alt+letter gives 0 and a scan code instead).
    bool swallowText = false;
};

// A key press (`repeat` for the keyboard's auto-repeat).
KeyAction TranslateKeyDown(const SDL_Keysym& keysym, bool repeat);

// Typed text (UTF-8) as character codes of the PC code page 437; characters
// that it does not have are dropped, as are control characters (those come
// as key presses).
std::vector<uint8_t> TranslateText(const std::string& utf8);
