// The bookkeeping of changes.h.
#include "platform/dos/changes.h"

#include "platform/dos/far.h"

namespace pc::dos {

namespace {

constexpr uint16_t kTileBytes = 40; // eight to a row: a row's tiles are one byte
constexpr uint16_t kTileDwords = kTileBytes / 4;
constexpr uint16_t kRowGroups = kChangeRows / 4; // four rows' tiles in a 32-bit word
constexpr uint8_t kAllTiles = 0xFF;

constexpr uint8_t kNoTwin = 0xFF; // equal to nothing known
constexpr uint8_t kZeroTwin = 0xFE;

constexpr ChangeTables MakeTables()
{
    ChangeTables t{};
    for (uint16_t c = 0; c < kChangeRowBytes; ++c) {
        uint16_t tile = c / kTileBytes;
        t.fromColumn[c] = static_cast<uint8_t>(0xFF << tile);
        t.toColumn[c] = static_cast<uint8_t>((2u << tile) - 1);
    }
    return t;
}

uint8_t twinOf[kChangeSlots];

// Where each surface may differ from its twin, a byte a row.
alignas(4) uint8_t tiles[kChangeSlots][kChangeRows];
alignas(4) uint8_t scratch[kChangeRows];

int8_t SlotOf(uint16_t segment)
{
    for (int8_t i = 0; i < kChangeSlots; ++i) {
        if (trackedSegment[i] == segment) {
            return i;
        }
    }
    return -1;
}

void UpdateMarks()
{
    for (uint8_t i = 0; i < kChangeSlots; ++i) {
        uint8_t n = 0;
        if (trackedSegment[i] != 0) {
            markedBy[i][n++] = tiles[i];
            for (uint8_t j = 0; j < kChangeSlots; ++j) {
                if (j != i && twinOf[j] == i && trackedSegment[j] != 0) {
                    markedBy[i][n++] = tiles[j];
                }
            }
        }
        markedBy[i][n] = nullptr;
    }
}

// The rows' tiles as 32-bit words, four rows each.
uint32_t* Groups(uint8_t* rows)
{
    return reinterpret_cast<uint32_t*>(rows);
}

void FillTiles(uint8_t* rows, uint8_t value)
{
    uint32_t di = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(rows)), cx = kRowGroups;
    asm volatile("rep stosl" : "+D"(di), "+c"(cx) : "a"(value * 0x01010101u) : "memory");
}

// How many of the `count` (at least one) bytes from `p` on equal `value`:
// `repe scasb` over the near segment (ES), a cycle a byte.
uint16_t Leading(const uint8_t* p, uint16_t count, uint8_t value)
{
    uint32_t di = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)), cx = count;
    asm("repe scasb\n\t"
        "je 1f\n\t"
        "incl %1\n" // the byte that differed was taken too: give it back
        "1:"
        : "+D"(di), "+c"(cx)
        : "a"(value), "m"(*reinterpret_cast<const uint8_t(*)[kChangeRows]>(p))
        : "cc");
    return static_cast<uint16_t>(count - cx);
}

void AddTiles(uint8_t* rows, const uint8_t* more)
{
    uint32_t* g = Groups(rows);
    const uint32_t* m = reinterpret_cast<const uint32_t*>(more);
    for (uint16_t i = 0; i < kRowGroups; ++i) {
        g[i] |= m[i];
    }
}

// The surface's bytes are no longer what its twin's are: it has none, and
// the surfaces whose twin it is may differ from it everywhere.
void Forget(int8_t slot)
{
    twinOf[slot] = kNoTwin;
    for (uint8_t j = 0; j < kChangeSlots; ++j) {
        if (twinOf[j] == slot) {
            FillTiles(tiles[j], kAllTiles);
        }
    }
    UpdateMarks();
}

// Copies the tiles of `differ`: the rows without any are passed over by a
// string scan, and rows in a band with the same tiles (the rows of a
// sprite, mostly) go as one block for each run of tiles in them, the block
// a tight loop of a string move a row.
void CopyTiles(uint16_t source, uint16_t destination, const uint8_t* differ)
{
    uint16_t r = Leading(differ, kChangeRows, 0);
    while (r < kChangeRows) {
        uint8_t bits = differ[r];
        uint16_t band = Leading(differ + r, static_cast<uint16_t>(kChangeRows - r), bits);
        uint16_t tile = 0;
        uint32_t left = bits;
        while (left != 0) {
            uint16_t skip = static_cast<uint16_t>(__builtin_ctz(left));
            tile = static_cast<uint16_t>(tile + skip);
            left >>= skip;
            uint16_t length = static_cast<uint16_t>(__builtin_ctz(~left));
            left >>= length;
            MoveFarRows(source, destination, static_cast<uint16_t>(r * kChangeRowBytes + tile * kTileBytes),
                        static_cast<uint16_t>(length * kTileDwords), band);
            tile = static_cast<uint16_t>(tile + length);
        }
        r = static_cast<uint16_t>(r + band);
        if (r < kChangeRows) {
            r = static_cast<uint16_t>(r + Leading(differ + r, static_cast<uint16_t>(kChangeRows - r), 0));
        }
    }
}

bool AnyTile(const uint8_t* rows)
{
    return Leading(rows, kChangeRows, 0) != kChangeRows;
}

} // namespace

constinit const ChangeTables changeTables = MakeTables();
uint16_t trackedSegment[kChangeSlots];
uint8_t* markedBy[kChangeSlots][kChangeSlots + 1];

void TrackSurface(uint16_t segment)
{
    if (segment == 0 || SlotOf(segment) >= 0) {
        return;
    }
    int8_t free = SlotOf(0);
    if (free < 0) {
        return;
    }
    trackedSegment[free] = segment;
    Forget(free);
}

void ForgetSurface(uint16_t segment)
{
    int8_t slot = SlotOf(segment);
    if (slot >= 0) {
        Forget(slot);
        trackedSegment[slot] = 0;
        UpdateMarks();
    }
}

void MarkWrittenRows(uint8_t* const* into, uint16_t row, uint16_t column, uint16_t count)
{
    uint32_t last = uint32_t{column} + count - 1;
    for (;; ++row, column = 0, last -= kChangeRowBytes) {
        uint16_t end = static_cast<uint16_t>(last < kChangeRowBytes ? last : kChangeRowBytes - 1);
        uint8_t bits = static_cast<uint8_t>(changeTables.fromColumn[column] & changeTables.toColumn[end]);
        for (uint8_t* const* list = into; *list != nullptr; ++list) {
            (*list)[row] = static_cast<uint8_t>((*list)[row] | bits);
        }
        if (last < kChangeRowBytes) {
            return;
        }
    }
}

void MarkAllWritten(uint16_t segment)
{
    int8_t slot = SlotOf(segment);
    if (slot >= 0) {
        Forget(slot);
    }
}

void MarkZeroed(uint16_t segment)
{
    int8_t slot = SlotOf(segment);
    if (slot >= 0) {
        Forget(slot);
        twinOf[slot] = kZeroTwin;
        FillTiles(tiles[slot], 0);
    }
}

void CopyChanges(uint16_t source, uint16_t destination)
{
    if (source == destination) {
        return;
    }
    int8_t from = SlotOf(source);
    int8_t to = SlotOf(destination);
    const uint8_t* differ = nullptr; // null: everywhere
    if (from >= 0 && to >= 0) {
        if (twinOf[to] == from) {
            differ = tiles[to];
        } else if (twinOf[from] == to) {
            differ = tiles[from];
        } else if (twinOf[to] == twinOf[from] && twinOf[to] != kNoTwin) {
            FillTiles(scratch, 0);
            AddTiles(scratch, tiles[to]);
            AddTiles(scratch, tiles[from]);
            differ = scratch;
        }
    }
    if (differ == nullptr) {
        MoveFar(FarAddress{source, 0}, FarAddress{destination, 0}, kChangeRows * kChangeRowBytes / 4);
        if (to >= 0) {
            Forget(to);
        }
    } else if (!AnyTile(differ)) {
        return; // equal already: every twin stays right
    } else {
        CopyTiles(source, destination, differ);
        // The destination changed where it was copied: the surfaces whose
        // twin it is may differ there now.
        for (uint8_t j = 0; j < kChangeSlots; ++j) {
            if (twinOf[j] == to && j != to && j != from) {
                AddTiles(tiles[j], differ);
            }
        }
    }
    if (to < 0) {
        return;
    }
    // Equal now. If the source's twin was the destination, the destination's
    // twin being the source says the same from now on (MoveSurface looks
    // both ways), and writes to the destination need marking once only.
    if (from >= 0 && twinOf[from] == to) {
        twinOf[from] = kNoTwin;
    }
    twinOf[to] = from >= 0 ? static_cast<uint8_t>(from) : kNoTwin;
    FillTiles(tiles[to], 0);
    UpdateMarks();
}

} // namespace pc::dos
