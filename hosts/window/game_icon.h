// The game's icon, drawn from its own pictures: the player, mouth open,
// under a falling drop. For the window and for the desktop's icon files.
#pragma once

#include <cstdint>
#include <vector>

// The icon's own size; larger ones are whole multiples of it.
constexpr int kIconBaseSize = 32;

// The icon at `scale` times kIconBaseSize, 4 bytes a pixel (R, G, B, A),
// transparent around the pictures.
std::vector<uint8_t> GameIconRgba(int scale);
