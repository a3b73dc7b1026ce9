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

// Decodes one UTF-8 sequence at text[i] and steps over it; false when the
// bytes there are not one (cut short, overlong, a surrogate, past U+10FFFF).
bool NextUtf8CodePoint(const std::string& text, size_t& i, uint32_t& cp);

// The code of the printable character (32..126, 128..254) that shows
// Unicode character `cp`; 0 when the code page has none.
uint8_t PcCodeFor(uint32_t cp);

// UTF-8 text in the code page's codes, '?' for what it cannot show.
std::string PcTextFromUtf8(const std::string& utf8);
