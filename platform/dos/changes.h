// What has changed on each surface since it was copied: the bookkeeping
// that lets MoveSurface copy only the parts of a surface that can differ
// from its destination, so that a frame copies the few sprites it drew
// rather than twice 64000 bytes.
//
// A surface is cut into tiles of 20 bytes, sixteen to a row. Each surface
// remembers the surface it was last made equal to (its twin: the one copied
// onto it, or "all zero" after ZeroSurface) and the tiles where it may have
// come to differ from that twin since, by a write to either of the two.
// MoveSurface(source, destination) then knows where they can differ:
//   - the destination's twin is the source: the destination's tiles;
//   - the source's twin is the destination: the source's tiles;
//   - both have the same twin: the tiles of either;
//   - otherwise everywhere.
// It copies those tiles, and the destination becomes the source's twin.
// Every write to a surface (the row primitives of pc_inline.h, the whole
// surface moves, a video mode switch for the display) marks the tiles it
// covers, so that after each MoveSurface the destination holds exactly the
// bytes a copy of all 64000 would have left. A surface this does not know
// (not the display and not one of the first blocks allocated) is always
// copied whole.
#pragma once

#include <cstdint>

namespace pc::dos {

// The display and the heap blocks that the bookkeeping follows.
void TrackSurface(uint16_t segment);

// A block given back: no longer followed.
void ForgetSurface(uint16_t segment);

// Bytes offset .. offset + count - 1 (count >= 1, all below 64000) of the
// surface at `segment` have been written.
void MarkWritten(uint16_t segment, uint16_t offset, uint16_t count);

// The whole surface has been written with unknown bytes (a picture, a mode
// switch clearing the display).
void MarkAllWritten(uint16_t segment);

// The whole surface has just been set to zero.
void MarkZeroed(uint16_t segment);

// Copies onto `destination` the tiles where it can differ from `source`.
void CopyChanges(uint16_t source, uint16_t destination);

} // namespace pc::dos
