// The characters of the PC's code page as the text screen shows them:
// every code 0..255 has its glyph (code 1 a smiling face, 176 a light
// shade, 219 a full block); 0 and 255 show blank.
#pragma once

#include <cstdint>
#include <string>

// The Unicode character that looks like code `code` on the text screen.
char16_t PcCodePoint(uint8_t code);

// The same as UTF-8.
std::string PcCharacterUtf8(uint8_t code);
