// The model PC's 8x8 character shapes, as the video BIOS hands them out:
// 8 bytes a character, top row first, bit 7 the leftmost pixel. Codes 0..127
// are the BIOS table, drawn in platform/rom_font.txt; 128..255 follow it,
// blank, so that any 8-bit code reads inside.
#pragma once

#include <cstdint>

namespace pc {

constexpr int kRomFontCharacters = 256;
extern const uint8_t kRomFontShapes[kRomFontCharacters * 8];

} // namespace pc
