// The kGamePalette, built at compile time from the colour plan below: single
// entries, and ramps that run from their brightest entry down to their
// darkest in nearly equal steps. Entries the plan does not name stay black.
#include "assets/palette.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
};

struct Ramp {
    uint8_t first;  // entry of the brightest colour
    uint8_t last;   // entry of the darkest colour
    Rgb bright;
    Rgb dark;
};

constexpr Rgb kBaseColours[16] = {
    {0, 0, 0},    // 0 black
    {0, 0, 34},   // 1 blue
    {0, 34, 0},   // 2 green
    {0, 34, 34},  // 3 cyan
    {34, 0, 0},   // 4 red
    {34, 0, 34},  // 5 magenta
    {34, 17, 0},  // 6 brown
    {30, 30, 30}, // 7 grey
    {14, 14, 14}, // 8 dark grey
    {14, 14, 51}, // 9 bright blue
    {14, 51, 14}, // 10 bright green
    {14, 51, 51}, // 11 bright cyan
    {51, 14, 14}, // 12 bright red
    {51, 14, 51}, // 13 bright magenta
    {51, 51, 14}, // 14 yellow
    {46, 46, 46}, // 15 light grey
};

constexpr Rgb kSkinTones[5] = {{44, 32, 31}, {38, 21, 22}, {33, 13, 15}, {27, 7, 11}, {46, 36, 35}};

constexpr Ramp kRamps[] = {
    {16, 20, {26, 17, 0}, {4, 2, 0}},       // brown
    {37, 46, {19, 17, 24}, {1, 0, 1}},      // violet-grey
    {48, 56, {26, 17, 0}, {9, 5, 0}},       // amber
    {64, 71, {34, 26, 0}, {2, 1, 0}},       // gold
    {80, 91, {19, 21, 28}, {0, 0, 2}},      // blue-grey
    {96, 110, {40, 0, 12}, {2, 0, 0}},      // crimson
    {112, 123, {44, 40, 47}, {2, 2, 2}},    // lavender-grey
    {128, 142, {20, 49, 34}, {0, 1, 1}},    // green
    {144, 155, {51, 0, 32}, {2, 0, 1}},     // pink
    {160, 171, {50, 0, 41}, {2, 0, 1}},     // purple
    {176, 189, {19, 21, 28}, {1, 1, 2}},    // slate
    {192, 205, {46, 44, 35}, {1, 1, 0}},    // beige
};

constexpr Rgb kEnergyRamp[7] = {{49, 5, 0},  {49, 13, 0}, {49, 21, 0}, {49, 28, 0},
                                {49, 37, 0}, {49, 45, 0}, {45, 50, 0}};

// Rounded linear interpolation from a (step 0) to b (step n).
constexpr uint8_t Lerp(uint8_t a, uint8_t b, int step, int n)
{
    int num = a * (n - step) + b * step;
    return static_cast<uint8_t>((2 * num + n) / (2 * n));
}

struct Table {
    uint8_t bytes[kGamePaletteBytes];
};

constexpr void Put(Table& t, int entry, Rgb c)
{
    t.bytes[3 * entry] = c.r;
    t.bytes[3 * entry + 1] = c.g;
    t.bytes[3 * entry + 2] = c.b;
}

constexpr Table BuildPalette()
{
    Table t{};
    for (int i = 0; i < 16; ++i) {
        Put(t, i, kBaseColours[i]);
    }
    for (int i = 0; i < 5; ++i) {
        Put(t, 32 + i, kSkinTones[i]);
    }
    for (const Ramp& ramp : kRamps) {
        int n = ramp.last - ramp.first;
        for (int k = 0; k <= n; ++k) {
            Put(t, ramp.first + k,
                Rgb{Lerp(ramp.bright.r, ramp.dark.r, k, n), Lerp(ramp.bright.g, ramp.dark.g, k, n),
                    Lerp(ramp.bright.b, ramp.dark.b, k, n)});
        }
    }
    Put(t, 240, Rgb{12, 12, 40});
    for (int i = 0; i < 7; ++i) {
        Put(t, 248 + i, kEnergyRamp[i]);
    }
    Put(t, 255, Rgb{46, 46, 46});
    return t;
}

PC_FAR_DATA constexpr Table kPalette = BuildPalette();

} // namespace

const pc::FarBytes kGamePalette{kPalette.bytes};
