// The display backend that keeps nothing drawn (platform/pixel_backend.h):
// no display memory, no block bytes, no DAC. The game's rules never read a
// pixel or a colour back, so a run on it reaches the states, the text screen
// and the exit code of a run on the full model PC; the verifier is built on
// it, and tests/server checks it against the headless host on every demo.
#include "platform/pixel_backend.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace pc {

uint8_t displayMemoryMark;

void ClearDisplayMemory() {}

std::vector<uint8_t> BlockBytes(uint32_t /*bytes*/)
{
    // One byte: the block's own address, never drawn on.
    return std::vector<uint8_t>(1);
}

void ZeroSurface(Surface /*s*/)
{
    NoteOtherCall();
}

void MoveSurface(Surface /*source*/, Surface destination)
{
    NoteOtherCall();
    if (destination.bytes == DisplayMemory().bytes) {
        machine.host->Presented();
    }
}

void MovePicture(FarBytes /*source*/, Surface destination)
{
    NoteOtherCall();
    if (destination.bytes == DisplayMemory().bytes) {
        machine.host->Presented();
    }
}

void OutPort(uint16_t /*port*/, uint8_t /*value*/)
{
    NoteOtherCall();
}

void OutPortBytes(uint16_t /*port*/, FarBytes /*values*/, uint16_t /*index*/, uint16_t /*count*/)
{
    NoteOtherCall();
}

void OutDacEntries(FarBytes /*records*/, uint16_t /*index*/, uint16_t /*count*/)
{
    NoteOtherCall();
}

} // namespace pc
