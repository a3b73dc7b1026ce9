// Placeholder draw operations until the sprite atlas is drawn.
#include "render/sprites.h"

void DrawCan(uint16_t, uint16_t) {}
void DrawRoller(uint16_t, uint16_t, uint8_t) {}
void DrawPlayer(uint16_t, uint16_t, uint8_t) {}
void DrawDrop(int16_t, int16_t) {}
void DrawThrowPose(uint16_t, uint16_t, uint8_t) {}
void DrawBonusSign(uint16_t, uint16_t) {}
void DrawHeart(uint16_t, uint16_t) {}
void DrawMagicSign(uint16_t, uint16_t) {}
void DrawShot(uint16_t, uint16_t, uint8_t) {}
void DrawDrinkFrame(int16_t, int16_t, int16_t) {}
void DrawLogo(uint16_t, uint16_t) {}
void DrawBanner(uint16_t, uint16_t) {}
