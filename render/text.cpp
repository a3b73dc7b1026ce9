#include "render/text.h"

pc::Picture RomFont = {};

void LoadRomFont()
{
    RomFont = pc::GetRomFontShapes();
}

// Placeholder until the font is drawn.
void DrawGlyph(uint8_t, uint16_t, uint16_t) {}
void DrawText(PString, uint16_t, uint8_t) {}
