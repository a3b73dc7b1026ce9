// The stored kGamePalette: its fixed colours, the ends and the steps of each
// ramp, the black entries and the 6-bit ceiling of 51.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "assets/palette.h"

namespace {

using Rgb = std::array<int, 3>;

Rgb Entry(int i)
{
    return {pc::FarByte(kGamePalette, static_cast<uint16_t>(3 * i)),
            pc::FarByte(kGamePalette, static_cast<uint16_t>(3 * i + 1)),
            pc::FarByte(kGamePalette, static_cast<uint16_t>(3 * i + 2))};
}

TEST(GamePalette, FixedEntriesHoldTheirColours)
{
    const struct {
        int entry;
        Rgb colour;
    } cases[] = {
        {0, {0, 0, 0}},       {7, {30, 30, 30}},    {8, {14, 14, 14}},    {15, {46, 46, 46}},
        {32, {44, 32, 31}},   {33, {38, 21, 22}},   {34, {33, 13, 15}},   {35, {27, 7, 11}},
        {36, {46, 36, 35}},   {240, {12, 12, 40}},  {248, {49, 5, 0}},    {249, {49, 13, 0}},
        {250, {49, 21, 0}},   {251, {49, 28, 0}},   {252, {49, 37, 0}},   {253, {49, 45, 0}},
        {254, {45, 50, 0}},   {255, {46, 46, 46}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Entry(c.entry), c.colour) << "entry " << c.entry;
    }
}

TEST(GamePalette, BaseColoursHaveTheirHues)
{
    // Dark 1..5 and bright 9..13: blue, green, cyan, red, magenta, each
    // bright one lighter than its dark one in every channel it lights.
    const Rgb hues[] = {{0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {1, 0, 1}};
    for (int k = 0; k < 5; ++k) {
        Rgb dark = Entry(1 + k);
        Rgb bright = Entry(9 + k);
        for (int ch = 0; ch < 3; ++ch) {
            SCOPED_TRACE(testing::Message() << "hue " << k << " channel " << ch);
            if (hues[k][ch] == 1) {
                EXPECT_GT(dark[ch], 0);
                EXPECT_GT(bright[ch], dark[ch]);
            } else {
                EXPECT_LT(dark[ch], *std::max_element(dark.begin(), dark.end()));
                EXPECT_LT(bright[ch], *std::max_element(bright.begin(), bright.end()));
            }
        }
    }
    Rgb brown = Entry(6);
    Rgb yellow = Entry(14);
    EXPECT_TRUE(brown[0] > brown[1] && brown[1] > brown[2]);
    EXPECT_TRUE(yellow[0] == yellow[1] && yellow[1] > yellow[2]);
}

TEST(GamePalette, RampsRunFromBrightToDarkInNearlyEqualSteps)
{
    const struct {
        const char* name;
        int first;
        int last;
        Rgb bright;
        Rgb dark;
    } ramps[] = {
        {"brown", 16, 20, {26, 17, 0}, {4, 2, 0}},
        {"violet-grey", 37, 46, {19, 17, 24}, {1, 0, 1}},
        {"amber", 48, 56, {26, 17, 0}, {9, 5, 0}},
        {"gold", 64, 71, {34, 26, 0}, {2, 1, 0}},
        {"blue-grey", 80, 91, {19, 21, 28}, {0, 0, 2}},
        {"crimson", 96, 110, {40, 0, 12}, {2, 0, 0}},
        {"lavender-grey", 112, 123, {44, 40, 47}, {2, 2, 2}},
        {"green", 128, 142, {20, 49, 34}, {0, 1, 1}},
        {"pink", 144, 155, {51, 0, 32}, {2, 0, 1}},
        {"purple", 160, 171, {50, 0, 41}, {2, 0, 1}},
        {"slate", 176, 189, {19, 21, 28}, {1, 1, 2}},
        {"beige", 192, 205, {46, 44, 35}, {1, 1, 0}},
    };
    for (const auto& ramp : ramps) {
        SCOPED_TRACE(ramp.name);
        EXPECT_EQ(Entry(ramp.first), ramp.bright);
        EXPECT_EQ(Entry(ramp.last), ramp.dark);
        for (int ch = 0; ch < 3; ++ch) {
            int smallest = 99;
            int largest = -1;
            for (int e = ramp.first; e < ramp.last; ++e) {
                int step = Entry(e)[ch] - Entry(e + 1)[ch];
                EXPECT_GE(step, 0) << "entry " << e + 1 << " is brighter than " << e;
                smallest = std::min(smallest, step);
                largest = std::max(largest, step);
            }
            EXPECT_LE(largest - smallest, 1) << "channel " << ch << " steps unevenly";
        }
    }
}

TEST(GamePalette, UnnamedEntriesAreBlack)
{
    const struct {
        int first;
        int last;
    } black[] = {{21, 31},   {47, 47},   {57, 63},   {72, 79},   {92, 95},   {111, 111}, {124, 127},
                 {143, 143}, {156, 159}, {172, 175}, {190, 191}, {206, 239}, {241, 247}};
    for (const auto& range : black) {
        for (int e = range.first; e <= range.last; ++e) {
            EXPECT_EQ(Entry(e), (Rgb{0, 0, 0})) << "entry " << e;
        }
    }
}

TEST(GamePalette, NoLevelPassesFiftyOne)
{
    int highest = 0;
    for (uint16_t i = 0; i < kGamePaletteBytes; ++i) {
        highest = std::max<int>(highest, pc::FarByte(kGamePalette, i));
    }
    EXPECT_EQ(highest, 51);
}

} // namespace
