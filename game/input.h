// The game's readers of the mouse and the keyboard.
#pragma once

#include <cstdint>

// Mouse function 3: stores the x in gameState.mouseX and returns the low
// byte of the button word (bit 0 left, bit 1 right, bit 2 middle).
uint8_t ReadMouse();

// Mouse function 4.
void SetMousePosition(uint16_t x, uint16_t y);

// Reads every waiting key character; the last one read goes to lastKey.
void PollKeys();

// Waits until a key is waiting, then reads and discards all that wait.
void AwaitKeyAndFlush();
