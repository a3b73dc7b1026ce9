// Placeholder: blank shapes of the right layout until the font is drawn.
#include "platform/rom_font.h"

namespace pc {

const uint8_t kRomFontShapes[kRomFontCharacters * 8] = {};

} // namespace pc
