// The 320x200 picture scaled up into 32-bit pixels with sharp edges: each
// output pixel shows the game pixel under its centre. Rows that show the
// same game row are copied rather than worked out again, and only the rows
// of game rows that changed need be drawn at all.
#pragma once

#include <cstdint>
#include <vector>

#include "hosts/window/layout.h"

// Output rows first .. end - 1 of a target rectangle, counted from its top.
struct RowBand {
    int first = 0;
    int end = 0;
};

class Scaler {
public:
    // Draws the 64000 palette indices of `picture` through `colours` into
    // the rectangle `target` of `out` (`pitch` bytes a row): every output
    // row, or with `rows` (200 flags) only those showing a flagged game row.
    // Returns the bands of output rows drawn.
    const std::vector<RowBand>& Draw(const uint8_t* picture, const uint32_t colours[256], uint8_t* out, int pitch,
                                     const PictureRect& target, const bool* rows = nullptr);

private:
    std::vector<int> columns_; // game column of each output column
    int columnsFor_ = -1;
    std::vector<RowBand> bands_;
};
