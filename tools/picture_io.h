// Reading and writing the editable sources of the built-in pictures:
// indexed PNG files whose pixel values are game palette indices, and text
// grids for small sprites.
//
// Text grid format (.grid):
//   # a comment
//   width 16
//   height 24
//   colour . 38        (a character and the palette index it stands for)
//   colour k 0
//   pixels
//   ................   (height lines of exactly width characters)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // palette indices, row by row from the top
};

// Loads a .png (8-bit palette PNG: the indices are used as they are) or a
// .grid file.
bool LoadPicture(const std::string& path, IndexedPicture& picture, std::string& error);

// Writes an indexed PNG whose PLTE is the game palette, so that an image
// editor shows the picture in its colours and keeps the indices.
bool SaveIndexedPng(const std::string& path, const IndexedPicture& picture, std::string& error);

// The game palette as 8-bit RGB (768 bytes).
std::vector<uint8_t> GamePaletteRgb8();
