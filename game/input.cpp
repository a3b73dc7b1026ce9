/*
 * Passes mouse and keyboard input from pc into gameState; when no key is waiting, PollKeys leaves
 * the earlier lastKey in place, so a key counts until another replaces it.
 */
#include "game/input.h"

#include "game/state.h"
#include "platform/pc.h"

uint8_t ReadMouse()
{
    pc::MouseReading reading = pc::MouseGetState();
    gameState.mouseX = reading.x;
    return static_cast<uint8_t>(reading.buttons & 0xFF);
}

void SetMousePosition(uint16_t x, uint16_t y)
{
    pc::MouseSetPosition(x, y);
}

void PollKeys()
{
    while (pc::KeyWaiting()) {
        gameState.lastKey = pc::GetKeyChar();
    }
}

void AwaitKeyAndFlush()
{
    while (!pc::KeyWaiting()) {
    }
    while (pc::KeyWaiting()) {
        pc::GetKeyChar();
    }
}
