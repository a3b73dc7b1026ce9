// What the window shows of its own, never drawn into the model's display:
// the paused picture and the hall of fame's two screens.
#pragma once

#include "hosts/common/output/display_image.h"
#include "platform/machine.h"

#include <cstdint>
#include <string>
#include <vector>

// The display's picture, dimmed, with PAUSED across the middle in the
// machine's character shapes at twice their size.
RgbImage PausedPicture(const pc::Machine& machine);

// The hall of fame's screens: 320x200 pictures of 40x25 cells in the
// machine's 8x8 character shapes, shown in the 4:3 frame.
constexpr int kHallColumns = 40;

// A row of the ten best.
struct HallRow {
    size_t rank = 0;
    std::string name; // UTF-8
    uint32_t score = 0;
    uint32_t level = 0;
    std::string date; // as kept: the day is its first ten characters
    bool marked = false; // the game just played
};

// The name asked for a game that entered the ten best: the name as typed so
// far (UTF-8), with the cursor after it when `cursor` is set.
RgbImage NameEntryPicture(const std::string& name, size_t rank, uint32_t score, bool cursor);

// The ten best, the new entry marked.
RgbImage HallTablePicture(const std::vector<HallRow>& rows);
