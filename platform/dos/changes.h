// What has changed on each surface since it was copied: the bookkeeping
// that lets MoveSurface copy only the parts of a surface that can differ
// from its destination, so that a frame copies the few sprites it drew
// rather than twice 64000 bytes.
//
// A surface is cut into tiles of 40 bytes, eight to a row, one bit each.
// Each surface remembers the surface it was last made equal to (its twin:
// the one copied onto it, or "all zero" after ZeroSurface) and the tiles
// where it may have come to differ from that twin since, by a write to
// either of the two. MoveSurface(source, destination) then knows where they
// can differ:
//   - the destination's twin is the source: the destination's tiles;
//   - the source's twin is the destination: the source's tiles;
//   - both have the same twin: the tiles of either;
//   - otherwise everywhere.
// It copies those tiles, and the destination becomes the source's twin.
// Every write to a surface (the row primitives of pc_inline.h, the whole
// surface moves, a video mode switch for the display) marks the tiles it
// covers, on the surface itself and on the surfaces whose twin it is, so
// that after each MoveSurface the destination holds exactly the bytes a
// copy of all 64000 would have left. A surface this does not know (not the
// display and not one of the first two blocks allocated) is copied whole.
//
// The marking runs once for every row a sprite draws, so it is inline and
// short: a segment compared with the three followed, a division for the
// row, two table entries for the tiles, and an OR into each list of tiles.
#pragma once

#include <cstdint>

namespace pc::dos {

constexpr uint16_t kChangeRowBytes = 320;
constexpr uint16_t kChangeRows = 200;
constexpr uint8_t kChangeSlots = 3; // the display and two blocks

// For each column, the tiles from its own to the row's end, and from the
// row's start to its own.
struct ChangeTables {
    uint8_t fromColumn[kChangeRowBytes];
    uint8_t toColumn[kChangeRowBytes];
};
extern const ChangeTables changeTables;

// The segments followed (0: a free place) and, for each, the tile lists a
// write to it marks, ended by a null.
extern uint16_t trackedSegment[kChangeSlots];
extern uint8_t* markedBy[kChangeSlots][kChangeSlots + 1];

// The display and the heap blocks that the bookkeeping follows.
void TrackSurface(uint16_t segment);

// A block given back: no longer followed.
void ForgetSurface(uint16_t segment);

// A run that goes on past the end of its row.
void MarkWrittenRows(uint8_t* const* into, uint16_t row, uint16_t column, uint16_t count);

// Bytes offset .. offset + count - 1 (count >= 1, all below 64000) of the
// surface at `segment` have been written.
[[gnu::always_inline]] inline void MarkWritten(uint16_t segment, uint16_t offset, uint16_t count)
{
    uint8_t* const* into;
    if (segment == trackedSegment[1]) {
        into = markedBy[1];
    } else if (segment == trackedSegment[2]) {
        into = markedBy[2];
    } else if (segment == trackedSegment[0]) {
        into = markedBy[0];
    } else {
        return;
    }
    uint16_t row = offset / kChangeRowBytes;
    uint16_t column = offset % kChangeRowBytes;
    uint16_t last = static_cast<uint16_t>(column + count - 1);
    if (last >= kChangeRowBytes) {
        MarkWrittenRows(into, row, column, count);
        return;
    }
    uint8_t bits = static_cast<uint8_t>(changeTables.fromColumn[column] & changeTables.toColumn[last]);
    for (; *into != nullptr; ++into) {
        (*into)[row] = static_cast<uint8_t>((*into)[row] | bits);
    }
}

// The whole surface has been written with unknown bytes (a picture, a mode
// switch clearing the display).
void MarkAllWritten(uint16_t segment);

// The whole surface has just been set to zero.
void MarkZeroed(uint16_t segment);

// Copies onto `destination` the tiles where it can differ from `source`.
void CopyChanges(uint16_t source, uint16_t destination);

} // namespace pc::dos
