// The 320x200 picture scaled up into 32-bit pixels with sharp edges: each
// output pixel shows the game pixel under its centre. Rows that show the
// same game row are copied rather than worked out again.
#pragma once

#include <cstdint>
#include <vector>

#include "hosts/window/layout.h"

class Scaler {
public:
    // Draws the 64000 palette indices of `picture` through `colours` into
    // the rectangle `target` of `out` (`pitch` bytes a row).
    void Draw(const uint8_t* picture, const uint32_t colours[256], uint8_t* out, int pitch,
              const PictureRect& target);

private:
    std::vector<int> columns_; // game column of each output column
    int columnsFor_ = -1;
};
