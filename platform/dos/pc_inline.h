// The surface and row primitives of platform/pc.h on real-mode DOS: each
// surface is a segment of its own and far bytes are an address that
// platform/dos/far.h turns into a segment and an offset. Included by
// platform/pc.h only.
//
// Each row primitive is one `rep movsb` (CopyRun) or a lodsb / compare /
// stosb loop (the keyed ones; the mirrored run stores with the direction
// flag set), with the segment registers loaded once before the loop and the
// count cut at 64000 - offset beforehand. Each tells the bookkeeping of
// changes.h which bytes it may have written.
#pragma once

#include "platform/dos/changes.h"
#include "platform/dos/far.h"

namespace pc {

constexpr Surface DisplayMemory()
{
    return Surface{0xA000};
}

constexpr Surface SurfaceOfBlock(Block block)
{
    return Surface{block.segment};
}

inline void PokeSurface(Surface s, uint16_t offset, uint8_t value)
{
    if (offset < kSurfaceBytes) {
        dos::PokeFar(s.segment, offset, value);
        dos::MarkWritten(s.segment, offset, 1);
    }
}

inline uint8_t PeekSurface(Surface s, uint16_t offset)
{
    return offset < kSurfaceBytes ? dos::PeekFar(s.segment, offset) : uint8_t{0};
}

[[gnu::always_inline]] inline uint8_t FarByte(FarBytes bytes, uint16_t index)
{
    dos::FarAddress a = dos::FarOf(dos::LinearOf(bytes.bytes) + index);
    return dos::PeekFar(a.segment, a.offset);
}

// ---------------------------------------------------------------------------
// The row primitives on DOS: the picture's segment goes into FS and the
// surface's into ES once a run, then a string move, or a loop of a load, a
// compare with the key and a store. DS stays the near segment, so nothing
// the compiler placed there moves.

[[gnu::always_inline]] inline void CopyRun(Surface s, uint16_t offset, FarBytes p, uint16_t index, uint16_t count)
{
    uint16_t n = detail::RunInside(offset, count);
    if (n == 0) {
        return;
    }
    dos::FarAddress from = dos::FarOf(dos::LinearOf(p.bytes) + index);
    dos::MoveBytes(from, dos::FarAddress{s.segment, offset}, n);
    dos::MarkWritten(s.segment, offset, n);
}

[[gnu::always_inline]] inline void CopyKeyedRun(Surface s, uint16_t offset, FarBytes p, uint16_t index, uint16_t count, uint8_t key)
{
    uint16_t n = detail::RunInside(offset, count);
    if (n == 0) {
        return;
    }
    dos::FarAddress from = dos::FarOf(dos::LinearOf(p.bytes) + index);
    dos::MoveKeyedBytes(from, dos::FarAddress{s.segment, offset}, n, key, false);
    dos::MarkWritten(s.segment, offset, n);
}

[[gnu::always_inline]] inline void CopyKeyedRunMirrored(Surface s, uint16_t offset, FarBytes p, uint16_t index, uint16_t count,
                                 uint8_t key)
{
    // Positions offset + count - 1 - i: those at 64000 and beyond are the
    // first `skip` of the picture bytes.
    uint16_t n = detail::RunInside(offset, count);
    if (n == 0) {
        return;
    }
    uint16_t skip = static_cast<uint16_t>(count - n);
    dos::FarAddress from = dos::FarOf(dos::LinearOf(p.bytes) + index + skip);
    dos::MoveKeyedBytes(from, dos::FarAddress{s.segment, static_cast<uint16_t>(offset + n - 1)}, n, key, true);
    dos::MarkWritten(s.segment, offset, n);
}

[[gnu::always_inline]] inline void PokeBitRow(Surface s, uint16_t offset, uint8_t bits, uint8_t value)
{
    uint16_t n = detail::RunInside(offset, 8);
    if (n != 0 && bits != 0) {
        dos::PokeBits(dos::FarAddress{s.segment, offset}, bits, n, value);
        dos::MarkWritten(s.segment, offset, n);
    }
}
} // namespace pc
