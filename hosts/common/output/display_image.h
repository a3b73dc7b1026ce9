// What the model's display shows, as an RGB picture, and PNG files of it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // width * height * 3
};

// A picture of palette indices and its palette (8-bit colours).
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::array<uint8_t, 3>> palette;
    std::vector<uint8_t> pixels; // width * height
};

// A 6-bit DAC level as an 8-bit colour value.
constexpr uint8_t Dac6To8(uint8_t v)
{
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// The 320x200 mode: display memory through the DAC. Text mode: 80x25 cells
// of the 8x8 shapes, 640x200, in the sixteen text colours.
RgbImage CaptureDisplay(const pc::Machine& machine);
IndexedImage CaptureDisplayIndexed(const pc::Machine& machine);
RgbImage ToRgb(const IndexedImage& image);

// The 320x200 picture through the DAC, 4 bytes a pixel (R, G, B, 255).
void DisplayToRgba(const pc::Machine& machine, uint8_t* rgba);

// PNG files. The file at `path` is replaced only once the whole picture is
// written (see WriteWholeFile); on failure it stays as it was.
bool WritePng(const std::string& path, const RgbImage& image, std::string& error);
// A palette PNG, encoded for speed (every picture of a run may be written).
bool WritePng(const std::string& path, const IndexedImage& image, std::string& error);
