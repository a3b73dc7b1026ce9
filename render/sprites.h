// The draw operations of the sprite atlas. Each copies one built-in picture
// into the workBuffer; keyed pictures leave pixels of the palette::kKeyColour undrawn.
#pragma once

#include <cstdint>

#include "assets/palette_plan.h"

void DrawCan(uint16_t x, uint16_t y);
void DrawRoller(uint16_t x, uint16_t y, uint8_t frame);
void DrawPlayer(uint16_t x, uint16_t y, uint8_t frame);
void DrawDrop(int16_t x, int16_t y);
void DrawThrowPose(uint16_t x, uint16_t y, uint8_t side);
void DrawBonusSign(uint16_t x, uint16_t y);
void DrawHeart(uint16_t x, uint16_t y);
void DrawMagicSign(uint16_t x, uint16_t y);
void DrawShot(uint16_t x, uint16_t y, uint8_t side);
void DrawDrinkFrame(int16_t x, int16_t y, int16_t frame);
void DrawLogo(uint16_t x, uint16_t y);
void DrawBanner(uint16_t x, uint16_t y);
