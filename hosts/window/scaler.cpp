/*
 * Enlarges a picture of palette indices into 32-bit pixels, drawing all rows or just those flagged
 * in `rows`. For each output row Draw finds the game row under its centre, then converts it or
 * copies the output row last drawn from it, and collects the rows written as bands. The column
 * table stays in the object until the width changes.
 */
#include "hosts/window/scaler.h"

#include <cstddef>
#include <cstring>

// `rows` is indexed by game row and `pitch` is in bytes. The bands count from the top of `target`,
// not of `out`, and the next call overwrites the returned list.
const std::vector<RowBand>& Scaler::Draw(const uint8_t* picture, const uint32_t colours[256], uint8_t* out, int pitch,
                                         const PictureRect& target, const bool* rows)
{
    bands_.clear();
    if (target.w <= 0 || target.h <= 0) {
        return bands_;
    }
    if (columnsFor_ != target.w) {
        columns_.resize(static_cast<size_t>(target.w));
        for (int x = 0; x < target.w; ++x) {
            columns_[static_cast<size_t>(x)] = SourceIndex(x, target.w, pc::kScreenWidth);
        }
        columnsFor_ = target.w;
    }
    const size_t rowBytes = static_cast<size_t>(target.w) * 4;
    uint8_t* previous = nullptr;
    int previousSource = -1;
    for (int y = 0; y < target.h; ++y) {
        const int source = SourceIndex(y, target.h, pc::kScreenHeight);
        if (rows != nullptr && !rows[source]) {
            continue;
        }
        // Touching rows join: at twice the size, flagged game rows 5 and 6 give one band from 10
        // to 14, its end not included.
        if (!bands_.empty() && bands_.back().end == y) {
            bands_.back().end = y + 1;
        } else {
            bands_.push_back(RowBand{y, y + 1});
        }
        uint8_t* row = out + static_cast<std::ptrdiff_t>(target.y + y) * pitch + static_cast<std::ptrdiff_t>(target.x) * 4;
        // previousSource starts at -1, which no game row equals, so `previous` is set before it is
        // read.
        if (source == previousSource) {
            std::memcpy(row, previous, rowBytes);
        } else {
            const uint8_t* in = picture + source * pc::kScreenWidth;
            uint32_t* pixel = reinterpret_cast<uint32_t*>(row);
            if (target.w % pc::kScreenWidth == 0) {
                // A whole multiple: each game pixel is `times` output pixels
                // side by side (the column under an output pixel's centre).
                const int times = target.w / pc::kScreenWidth;
                for (int x = 0; x < pc::kScreenWidth; ++x) {
                    const uint32_t colour = colours[in[x]];
                    for (int k = 0; k < times; ++k) {
                        *pixel++ = colour;
                    }
                }
            } else {
                for (int x = 0; x < target.w; ++x) {
                    pixel[x] = colours[in[columns_[static_cast<size_t>(x)]]];
                }
            }
            previousSource = source;
        }
        previous = row;
    }
    return bands_;
}
