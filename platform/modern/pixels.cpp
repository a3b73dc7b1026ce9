// The display backend of the model PC that keeps every byte: display memory,
// heap blocks and the DAC as on the PC (platform/pixel_backend.h).
#include <cstring>

#include "platform/pixel_backend.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace pc {

uint8_t vgaMemory[65536];

void ClearDisplayMemory()
{
    std::memset(vgaMemory, 0, sizeof vgaMemory);
}

std::vector<uint8_t> BlockBytes(uint32_t bytes)
{
    // What a fresh block holds before the program writes it.
    return std::vector<uint8_t>(bytes, uint8_t{0xCC});
}

// ---------------------------------------------------------------------------
// Surfaces

void ZeroSurface(Surface s)
{
    NoteOtherCall();
    std::memset(s.bytes, 0, kSurfaceBytes);
}

void MoveSurface(Surface source, Surface destination)
{
    NoteOtherCall();
    std::memcpy(destination.bytes, source.bytes, kSurfaceBytes);
    if (destination.bytes == vgaMemory) {
        machine.host->Presented();
    }
}

void MovePicture(FarBytes source, Surface destination)
{
    NoteOtherCall();
    std::memcpy(destination.bytes, source.bytes, kSurfaceBytes);
    if (destination.bytes == vgaMemory) {
        machine.host->Presented();
    }
}

// ---------------------------------------------------------------------------
// Ports: the DAC

void OutPort(uint16_t port, uint8_t value)
{
    NoteOtherCall();
    if (port == kDacWriteIndexPort) {
        machine.dacWriteIndex = value;
        machine.dacComponent = 0;
    } else if (port == kDacDataPort) {
        machine.dac[machine.dacWriteIndex][machine.dacComponent] = value & 0x3F;
        if (++machine.dacComponent == 3) {
            machine.dacComponent = 0;
            ++machine.dacWriteIndex; // wraps from 255 to 0
        }
    }
}

void OutPortBytes(uint16_t port, FarBytes values, uint16_t index, uint16_t count)
{
    NoteOtherCall();
    const uint8_t* v = values.bytes + index;
    if (port != kDacDataPort) {
        for (uint16_t i = 0; i < count; ++i) {
            OutPort(port, v[i]);
        }
        return;
    }
    // The DAC data port, as `count` single writes would step it: whole
    // entries at once while the string lines up with them.
    uint16_t i = 0;
    for (; i < count && machine.dacComponent != 0; ++i) {
        OutPort(port, v[i]);
    }
    for (; count - i >= 3; i = static_cast<uint16_t>(i + 3)) {
        auto& entry = machine.dac[machine.dacWriteIndex++]; // wraps from 255 to 0
        entry = {static_cast<uint8_t>(v[i] & 0x3F), static_cast<uint8_t>(v[i + 1] & 0x3F),
                 static_cast<uint8_t>(v[i + 2] & 0x3F)};
    }
    for (; i < count; ++i) {
        OutPort(port, v[i]);
    }
}

void OutDacEntries(FarBytes records, uint16_t index, uint16_t count)
{
    NoteOtherCall();
    const uint8_t* r = records.bytes + index;
    for (uint16_t i = 0; i < count; ++i, r += 4) {
        // The index write starts a fresh entry; its three values fill it
        // and step the index on (wrapping from 255 to 0).
        machine.dac[r[0]] = {static_cast<uint8_t>(r[1] & 0x3F), static_cast<uint8_t>(r[2] & 0x3F),
                             static_cast<uint8_t>(r[3] & 0x3F)};
        machine.dacWriteIndex = static_cast<uint8_t>(r[0] + 1);
        machine.dacComponent = 0;
    }
}

} // namespace pc
