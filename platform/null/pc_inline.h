// The surface and row primitives of platform/pc.h for a build that keeps no
// pixels (the verifier): every primitive that draws does nothing, and
// display memory is one byte that only marks where it is. Included by
// platform/pc.h only, when BRODENHAIM_NULL_DISPLAY is defined.
//
// PeekSurface has no body here: the rules never read a pixel back, and a
// core that did would not build against this backend (an inline function
// used but never defined is an error with warnings as errors).
#pragma once

namespace pc {

extern uint8_t displayMemoryMark;

constexpr Surface DisplayMemory()
{
    return Surface{&displayMemoryMark};
}

constexpr Surface SurfaceOfBlock(Block block)
{
    return Surface{block.bytes};
}

inline void PokeSurface(Surface /*s*/, uint16_t /*offset*/, uint8_t /*value*/) {}

inline uint8_t FarByte(FarBytes bytes, uint16_t index)
{
    return bytes.bytes[index];
}

inline void CopyRun(Surface /*s*/, uint16_t /*offset*/, FarBytes /*p*/, uint16_t /*index*/, uint16_t /*count*/) {}

inline void CopyKeyedRun(Surface /*s*/, uint16_t /*offset*/, FarBytes /*p*/, uint16_t /*index*/,
                         uint16_t /*count*/, uint8_t /*key*/)
{
}

inline void CopyKeyedRunMirrored(Surface /*s*/, uint16_t /*offset*/, FarBytes /*p*/, uint16_t /*index*/,
                                 uint16_t /*count*/, uint8_t /*key*/)
{
}

inline void PokeBitRow(Surface /*s*/, uint16_t /*offset*/, uint8_t /*bits*/, uint8_t /*value*/) {}

} // namespace pc
