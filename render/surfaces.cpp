#include "render/surfaces.h"

#include "assets/palette.h"

pc::Block workBlock = {};
pc::Block backgroundBlock = {};
pc::Surface workBuffer = {};
pc::Surface backgroundBuffer = {};
pc::Surface screen = pc::DisplayMemory();

void AllocateBuffers()
{
    workBlock = pc::AllocateBlock(pc::kSurfaceBytes);
    backgroundBlock = pc::AllocateBlock(pc::kSurfaceBytes);
    workBuffer = pc::SurfaceOfBlock(workBlock);
    backgroundBuffer = pc::SurfaceOfBlock(backgroundBlock);
}

void FreeBuffers()
{
    pc::ReleaseBlock(workBlock, pc::kSurfaceBytes);
    pc::ReleaseBlock(backgroundBlock, pc::kSurfaceBytes);
}

void ClearSurface(pc::Surface surface)
{
    pc::ZeroSurface(surface);
}

void CopySurface(pc::Surface source, pc::Surface destination)
{
    pc::MoveSurface(source, destination);
}

// Returns just after a vertical retrace has ended: waits for one to begin,
// then for it to end. Called during a retrace it returns at the end of that
// same retrace.
void WaitRetrace()
{
    while ((pc::InPort(pc::kInputStatusPort) & pc::kVerticalRetraceBit) == 0) {
    }
    while ((pc::InPort(pc::kInputStatusPort) & pc::kVerticalRetraceBit) != 0) {
    }
}

void SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue)
{
    const uint8_t record[4] = {index, red, green, blue};
    pc::OutDacEntries(pc::FarBytes{record}, 0, 1);
}

// One index write, then all 768 values: the DAC steps to the next entry
// after every third.
void LoadGamePalette()
{
    pc::OutPort(pc::kDacWriteIndexPort, 0);
    pc::OutPortBytes(pc::kDacDataPort, kGamePalette, 0, kGamePaletteBytes);
}
