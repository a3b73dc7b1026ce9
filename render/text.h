// Text in the video BIOS's 8x8 character shapes, drawn with a row gradient:
// glyph row r in palette entry 240 + r.
#pragma once

#include <cstdint>

#include "platform/pc.h"
#include "platform/pstring.h"

// The BIOS character shapes, read in place at every glyph.
extern pc::FarBytes romFont;

void LoadRomFont();
void DrawGlyph(uint8_t ch, uint16_t x, uint16_t y);
void DrawText(PString text, uint16_t x, uint8_t y);
