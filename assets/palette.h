// The kGamePalette: 256 entries of red, green and blue, 6-bit DAC levels.
#pragma once

#include <cstdint>

#include "platform/pc.h"

constexpr uint16_t kGamePaletteBytes = 768;

// Entry i occupies bytes 3i (red), 3i+1 (green) and 3i+2 (blue).
extern const pc::FarBytes kGamePalette;
