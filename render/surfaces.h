// The three 320x200 surfaces, their allocation, clearing and copying, the
// wait for the vertical retrace and the DAC palette writes.
#pragma once

#include <cstdint>

#include "platform/pc.h"

// The heap blocks behind the two off-screen surfaces, kept to give them back,
// and the surface addresses that all drawing uses.
extern pc::Block workBlock;
extern pc::Block backgroundBlock;
extern pc::Surface workBuffer;
extern pc::Surface backgroundBuffer;

// The display memory, fixed for the whole run.
extern pc::Surface screen;

void AllocateBuffers();
void FreeBuffers();
void ClearSurface(pc::Surface surface);
void CopySurface(pc::Surface source, pc::Surface destination);
void WaitRetrace();
void SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void LoadGamePalette();
