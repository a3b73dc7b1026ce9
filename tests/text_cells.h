// Reading text back from a 320x200 picture of palette indices: a glyph row r
// is drawn in entry 240 + r, so the shape of the 8x8 cell at (x, y) is the set
// of pixels that hold their row's text colour.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "platform/rom_font.h"

using CellShape = std::array<uint8_t, 8>;

inline CellShape ReadCell(const uint8_t* pixels, int x, int y)
{
    CellShape shape{};
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            if (pixels[(y + r) * 320 + x + c] == 240 + r) {
                shape[r] |= static_cast<uint8_t>(0x80 >> c);
            }
        }
    }
    return shape;
}

inline CellShape ShapeOf(uint8_t ch)
{
    CellShape shape{};
    for (int r = 0; r < 8; ++r) {
        shape[r] = pc::kRomFontShapes[ch * 8 + r];
    }
    return shape;
}

inline int SetPixels(const CellShape& shape)
{
    int n = 0;
    for (uint8_t row : shape) {
        n += std::popcount(row);
    }
    return n;
}

// Expects the characters of `shown` in the cells from (x, y) on, 8 pixels
// apart; returns how many pixels they set.
inline int ExpectText(const uint8_t* pixels, int x, int y, const std::string& shown)
{
    int set = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        CellShape expected = ShapeOf(static_cast<uint8_t>(shown[i]));
        EXPECT_EQ(ReadCell(pixels, x + 8 * static_cast<int>(i), y), expected)
            << "character " << i << " ('" << shown[i] << "') of \"" << shown << "\"";
        set += SetPixels(expected);
    }
    return set;
}

// A background that no text colour (240..247) and no panel pixel matches,
// different from pixel to pixel so that a stray write of any one value shows.
inline uint8_t Backdrop(int offset)
{
    return static_cast<uint8_t>(160 + offset % 73);
}

inline void FillBackdrop(uint8_t* pixels)
{
    for (int i = 0; i < 64000; ++i) {
        pixels[i] = Backdrop(i);
    }
}

inline int ChangedPixels(const uint8_t* pixels)
{
    int n = 0;
    for (int i = 0; i < 64000; ++i) {
        n += pixels[i] != Backdrop(i);
    }
    return n;
}
