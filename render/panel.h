// The status panel (spare lives, energy bar, score) and the game-over message.
#pragma once

#include <cstdint>

void DrawStatusPanel(int16_t x, int16_t y);
void ShowGameOver();
