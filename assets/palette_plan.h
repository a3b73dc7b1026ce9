// The colour plan: what each palette entry is for. The stored palette
// (assets/palette.cpp) is built from it; the pictures, the text, the status
// panel, the window's icon and the art generator name their entries from
// here. Colours are 6-bit DAC levels. Entries the plan does not name are
// black.
#pragma once

#include <cstdint>

namespace palette {

struct Rgb {
    uint8_t red, green, blue;
};

// Entries first .. last, from the brightest colour at `first` down to the
// darkest at `last` in nearly equal steps.
struct Ramp {
    uint8_t first;
    uint8_t last;
    Rgb bright;
    Rgb dark;

    constexpr bool Holds(int entry) const { return entry >= first && entry <= last; }
    // The entry `step` places down from the brightest, kept inside the ramp.
    constexpr uint8_t Step(int step) const
    {
        return static_cast<uint8_t>(first + (step < 0 ? 0 : step > last - first ? last - first : step));
    }
};

// ---------------------------------------------------------------------------
// Entries 0..15: the sixteen colours in the order of the text modes.

constexpr uint8_t kBaseCount = 16;
constexpr Rgb kBaseColours[kBaseCount] = {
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
constexpr uint8_t kBlack = 0;
constexpr uint8_t kDarkCyan = 3;
constexpr uint8_t kGrey = 7;
constexpr uint8_t kLightCyan = 11;
constexpr uint8_t kLightGrey = 15;

// A black entry outside the plan, for pictures that need a second black.
constexpr uint8_t kSecondBlack = 93;

// ---------------------------------------------------------------------------
// Skin tones, and the ramps.

constexpr uint8_t kSkinFirst = 32;
constexpr uint8_t kSkinCount = 5;
constexpr Rgb kSkinTones[kSkinCount] = {{44, 32, 31}, {38, 21, 22}, {33, 13, 15}, {27, 7, 11}, {46, 36, 35}};

constexpr Ramp kBrown{16, 20, {26, 17, 0}, {4, 2, 0}};
constexpr Ramp kVioletGrey{37, 46, {19, 17, 24}, {1, 0, 1}};
constexpr Ramp kAmber{48, 56, {26, 17, 0}, {9, 5, 0}};
constexpr Ramp kGold{64, 71, {34, 26, 0}, {2, 1, 0}};
constexpr Ramp kBlueGrey{80, 91, {19, 21, 28}, {0, 0, 2}};
constexpr Ramp kCrimson{96, 110, {40, 0, 12}, {2, 0, 0}};
constexpr Ramp kLavenderGrey{112, 123, {44, 40, 47}, {2, 2, 2}};
constexpr Ramp kGreen{128, 142, {20, 49, 34}, {0, 1, 1}};
constexpr Ramp kPink{144, 155, {51, 0, 32}, {2, 0, 1}};
constexpr Ramp kPurple{160, 171, {50, 0, 41}, {2, 0, 1}};
constexpr Ramp kSlate{176, 189, {19, 21, 28}, {1, 1, 2}};
constexpr Ramp kBeige{192, 205, {46, 44, 35}, {1, 1, 0}};

constexpr Ramp kRamps[] = {kBrown,         kVioletGrey, kAmber, kGold,   kBlueGrey, kCrimson,
                           kLavenderGrey, kGreen,      kPink,  kPurple, kSlate,    kBeige};

// The entry keyed pictures leave undrawn: a violet-grey shade no picture
// shows.
constexpr uint8_t kKeyColour = 38;

// ---------------------------------------------------------------------------
// Entries the game sets itself.

// Text: glyph row r in entry kTextFirst + r, a red-to-white gradient the
// scene sets after the title.
constexpr uint8_t kTextFirst = 240;
constexpr uint8_t kTextRows = 8;
constexpr Rgb kTextGradient[kTextRows] = {{63, 0, 0},  {63, 10, 0}, {63, 20, 0}, {63, 30, 0},
                                          {63, 40, 0}, {63, 50, 0}, {63, 60, 0}, {63, 63, 63}};

// The throw pose's blue: stored in entry 240, which the text takes over, so
// the pose draws it in a substitute entry that the scene sets to a like blue.
constexpr uint8_t kThrowBlue = kTextFirst;
constexpr Rgb kThrowBlueColour = {12, 12, 40};
constexpr uint8_t kThrowBlueSubstitute = 239;
constexpr Rgb kThrowBlueSubstituteColour = {10, 10, 34};

// The energy bar: one cell an energy unit from kBarFirst, lit in
// BarCellColour; the panel blacks them all, kBarLast included (never lit),
// before it lights them. The stored entries hold an orange-to-yellow ramp
// that the panel and bonus sign pictures are drawn in.
constexpr uint8_t kBarFirst = 248;
constexpr uint8_t kBarLast = 255;
constexpr uint8_t kBarRampCount = 7;
constexpr Rgb kBarRamp[kBarRampCount] = {{49, 5, 0},  {49, 13, 0}, {49, 21, 0}, {49, 28, 0},
                                         {49, 37, 0}, {49, 45, 0}, {45, 50, 0}};
constexpr Rgb kBarLastColour = {46, 46, 46};

constexpr Rgb BarCellColour(uint8_t cell)
{
    return Rgb{63, static_cast<uint8_t>(10 * cell), 0};
}

} // namespace palette
