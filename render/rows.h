// One row of a picture onto a surface, at byte positions worked out in 16
// bits. The positions of a row are consecutive (a row past column 319 goes
// on one row lower), so a row is one run of pc.h, unless its 16-bit
// positions wrap past 65535 back to 0: such a row is drawn pixel by pixel,
// exactly as the positions fall.
#pragma once

#include <cstdint>

#include "platform/pc.h"
#include "render/sprites.h"

enum class RowKind : uint8_t {
    kOpaque,        // every byte written
    kKeyed,         // bytes of palette::kKeyColour not written
    kKeyedMirrored, // keyed, picture byte index + i at start + count - 1 - i
};

// Picture bytes index .. index + count - 1 onto positions start,
// start + 1, ... (mod 65536) of the surface; positions of 64000 and beyond
// are not written.
//
// A row wholly inside the surface is one run; so the run primitives, inlined
// into a draw whose width is a constant, become straight code for it. A row
// that crosses the end of the surface or wraps is drawn pixel by pixel.
[[gnu::always_inline]] inline void DrawRow(pc::Surface s, uint16_t start, pc::FarBytes p, uint16_t index,
                                           uint16_t count, RowKind kind)
{
    if (uint32_t{start} + count <= pc::kSurfaceBytes) {
        switch (kind) {
        case RowKind::kOpaque:
            pc::CopyRun(s, start, p, index, count);
            return;
        case RowKind::kKeyed:
            pc::CopyKeyedRun(s, start, p, index, count, palette::kKeyColour);
            return;
        case RowKind::kKeyedMirrored:
            pc::CopyKeyedRunMirrored(s, start, p, index, count, palette::kKeyColour);
            return;
        }
    }
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t v = pc::FarByte(p, static_cast<uint16_t>(index + i));
        if (kind != RowKind::kOpaque && v == palette::kKeyColour) {
            continue;
        }
        uint16_t at = kind == RowKind::kKeyedMirrored ? static_cast<uint16_t>(start + count - 1 - i)
                                                      : static_cast<uint16_t>(start + i);
        pc::PokeSurface(s, at, v);
    }
}
