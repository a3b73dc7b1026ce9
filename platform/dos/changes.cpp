// The bookkeeping of changes.h.
#include "platform/dos/changes.h"

#include "platform/dos/far.h"

namespace pc::dos {

namespace {

constexpr uint16_t kRowBytes = 320;
constexpr uint16_t kRows = 200;
constexpr uint16_t kTileBytes = 20; // sixteen to a row: a row's tiles are one 16-bit word
constexpr uint16_t kTileDwords = kTileBytes / 4;
constexpr uint16_t kAllTiles = 0xFFFF;

constexpr uint8_t kSlots = 3;     // the display and two blocks
constexpr uint8_t kNoTwin = 0xFF; // equal to nothing known
constexpr uint8_t kZeroTwin = 0xFE;

struct Tracked {
    uint16_t segment; // 0: slot free
    uint8_t twin;
    uint16_t tiles[kRows]; // where it may differ from its twin
};

Tracked slots[kSlots];

// For each slot, the slots whose tiles a write to it marks: its own and
// those of the surfaces whose twin it is.
uint8_t marks[kSlots];

int8_t SlotOf(uint16_t segment)
{
    for (int8_t i = 0; i < kSlots; ++i) {
        if (slots[i].segment == segment) {
            return i;
        }
    }
    return -1;
}

void UpdateMarks()
{
    for (uint8_t i = 0; i < kSlots; ++i) {
        marks[i] = static_cast<uint8_t>(1u << i);
        for (uint8_t j = 0; j < kSlots; ++j) {
            if (slots[j].twin == i) {
                marks[i] = static_cast<uint8_t>(marks[i] | (1u << j));
            }
        }
    }
}

void FillTiles(uint16_t* tiles, uint16_t value)
{
    for (uint16_t r = 0; r < kRows; ++r) {
        tiles[r] = value;
    }
}

// The surface's bytes are no longer what its twin's are: it has none, and
// the surfaces whose twin it is may differ from it everywhere.
void Forget(int8_t slot)
{
    slots[slot].twin = kNoTwin;
    for (uint8_t j = 0; j < kSlots; ++j) {
        if (slots[j].twin == slot) {
            FillTiles(slots[j].tiles, kAllTiles);
        }
    }
    UpdateMarks();
}

// Marks the tiles `bits` of row `row` for every slot in `which`.
inline void MarkRow(uint8_t which, uint16_t row, uint16_t bits)
{
    for (uint8_t j = 0; j < kSlots; ++j) {
        if ((which & (1u << j)) != 0) {
            slots[j].tiles[row] = static_cast<uint16_t>(slots[j].tiles[row] | bits);
        }
    }
}

// The tiles first .. last of a row (0..15 each), as bits.
inline uint16_t TileBits(uint16_t firstColumn, uint16_t lastColumn)
{
    uint32_t high = 2u << (lastColumn / kTileBytes);
    uint32_t low = 1u << (firstColumn / kTileBytes);
    return static_cast<uint16_t>(high - low);
}

uint16_t scratch[kRows];

} // namespace

void TrackSurface(uint16_t segment)
{
    if (SlotOf(segment) >= 0) {
        return;
    }
    int8_t free = SlotOf(0);
    if (free < 0) {
        return;
    }
    slots[free].segment = segment;
    slots[free].twin = kNoTwin;
    FillTiles(slots[free].tiles, kAllTiles);
    UpdateMarks();
}

void ForgetSurface(uint16_t segment)
{
    int8_t slot = SlotOf(segment);
    if (slot >= 0) {
        Forget(slot);
        slots[slot].segment = 0;
    }
}

void MarkWritten(uint16_t segment, uint16_t offset, uint16_t count)
{
    int8_t slot = SlotOf(segment);
    if (slot < 0) {
        return;
    }
    uint8_t which = marks[slot];
    uint16_t row = offset / kRowBytes;
    uint16_t column = offset % kRowBytes;
    uint32_t last = uint32_t{column} + count - 1;
    // A run past column 319 goes on in the rows below.
    while (last >= kRowBytes) {
        MarkRow(which, row, TileBits(column, kRowBytes - 1));
        last -= kRowBytes;
        column = 0;
        ++row;
    }
    MarkRow(which, row, TileBits(column, static_cast<uint16_t>(last)));
}

void MarkAllWritten(uint16_t segment)
{
    int8_t slot = SlotOf(segment);
    if (slot >= 0) {
        FillTiles(slots[slot].tiles, kAllTiles);
        Forget(slot);
    }
}

void MarkZeroed(uint16_t segment)
{
    int8_t slot = SlotOf(segment);
    if (slot >= 0) {
        Forget(slot);
        slots[slot].twin = kZeroTwin;
        FillTiles(slots[slot].tiles, 0);
        UpdateMarks();
    }
}

void CopyChanges(uint16_t source, uint16_t destination)
{
    if (source == destination) {
        return;
    }
    int8_t from = SlotOf(source);
    int8_t to = SlotOf(destination);
    uint16_t* differ = scratch;
    if (from < 0 || to < 0) {
        FillTiles(differ, kAllTiles);
    } else {
        const Tracked& s = slots[from];
        const Tracked& d = slots[to];
        bool mine = d.twin == from;
        bool theirs = s.twin == to;
        bool shared = d.twin == s.twin && d.twin != kNoTwin;
        for (uint16_t r = 0; r < kRows; ++r) {
            differ[r] = mine ? d.tiles[r]
                        : theirs ? s.tiles[r]
                        : shared ? static_cast<uint16_t>(d.tiles[r] | s.tiles[r])
                                 : kAllTiles;
        }
    }

    // The tiles in runs: a run that ends a row and one that starts the next
    // are one stretch of memory, moved at once.
    bool any = false;
    uint16_t runStart = 0;
    uint16_t runDwords = 0;
    for (uint16_t r = 0; r < kRows; ++r) {
        uint16_t bits = differ[r];
        uint16_t tile = 0;
        while (bits != 0) {
            uint16_t skip = static_cast<uint16_t>(__builtin_ctz(bits));
            tile = static_cast<uint16_t>(tile + skip);
            bits = static_cast<uint16_t>(bits >> skip);
            uint16_t length = static_cast<uint16_t>(__builtin_ctz(static_cast<uint32_t>(~bits)));
            bits = static_cast<uint16_t>(length >= 16 ? 0 : bits >> length);
            uint16_t at = static_cast<uint16_t>(r * kRowBytes + tile * kTileBytes);
            if (runDwords != 0 && static_cast<uint16_t>(runStart + 4 * runDwords) == at) {
                runDwords = static_cast<uint16_t>(runDwords + length * kTileDwords);
            } else {
                if (runDwords != 0) {
                    MoveFar(FarAddress{source, runStart}, FarAddress{destination, runStart}, runDwords);
                }
                runStart = at;
                runDwords = static_cast<uint16_t>(length * kTileDwords);
            }
            tile = static_cast<uint16_t>(tile + length);
            any = true;
        }
    }
    if (runDwords != 0) {
        MoveFar(FarAddress{source, runStart}, FarAddress{destination, runStart}, runDwords);
    }
    if (to < 0 || !any) {
        return; // nothing known to follow, or nothing changed: every twin stays right
    }

    // The destination changed where it was copied: the surfaces whose twin
    // it is may differ there now (the source, if one, is equal to it).
    for (uint8_t j = 0; j < kSlots; ++j) {
        if (slots[j].twin == to && j != to) {
            if (j == from) {
                FillTiles(slots[j].tiles, 0);
            } else {
                for (uint16_t r = 0; r < kRows; ++r) {
                    slots[j].tiles[r] = static_cast<uint16_t>(slots[j].tiles[r] | differ[r]);
                }
            }
        }
    }
    slots[to].twin = from < 0 ? kNoTwin : static_cast<uint8_t>(from);
    FillTiles(slots[to].tiles, 0);
    UpdateMarks();
}

} // namespace pc::dos
