// The stored kGamePalette against its colour plan: every named entry holds
// its colour, each ramp runs from its bright end to its dark end in nearly
// equal steps, the base colours have their hues, every entry the plan does
// not name is black, and no level passes 51.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "assets/palette.h"
#include "assets/palette_plan.h"

namespace {

using Rgb = std::array<int, 3>;

// Reads one colour as red, green and blue levels. Entries lie three bytes apart, so entry 2 comes
// from offsets 6, 7 and 8, and the last one, 255, ends at offset 767.
Rgb Entry(int i)
{
    return {pc::FarByte(kGamePalette, static_cast<uint16_t>(3 * i)),
            pc::FarByte(kGamePalette, static_cast<uint16_t>(3 * i + 1)),
            pc::FarByte(kGamePalette, static_cast<uint16_t>(3 * i + 2))};
}

// Puts a plan colour into the same int array that Entry returns, so the two compare directly in
// EXPECT_EQ.
Rgb Of(palette::Rgb c)
{
    return {c.red, c.green, c.blue};
}

// Every single entry the plan names, with its colour.
std::vector<std::pair<int, palette::Rgb>> SingleEntries()
{
    // Nothing here removes duplicates: an index pushed twice stays twice in the list, which is
    // what lets the naming test below notice an overlap.
    std::vector<std::pair<int, palette::Rgb>> entries;
    for (int i = 0; i < palette::kBaseCount; ++i) {
        entries.push_back({i, palette::kBaseColours[i]});
    }
    for (int i = 0; i < palette::kSkinCount; ++i) {
        entries.push_back({palette::kSkinFirst + i, palette::kSkinTones[i]});
    }
    entries.push_back({palette::kThrowBlue, palette::kThrowBlueColour});
    for (int i = 0; i < palette::kBarRampCount; ++i) {
        entries.push_back({palette::kBarFirst + i, palette::kBarRamp[i]});
    }
    entries.push_back({palette::kBarLast, palette::kBarLastColour});
    return entries;
}

TEST(GamePalette, EveryEntryOfThePlanHoldsItsColour)
{
    for (const auto& [entry, colour] : SingleEntries()) {
        EXPECT_EQ(Entry(entry), Of(colour)) << "entry " << entry;
    }
    // Only the two ends of a ramp are compared with the plan; the entries between them are held by
    // the step test.
    for (const palette::Ramp& ramp : palette::kRamps) {
        EXPECT_EQ(Entry(ramp.first), Of(ramp.bright)) << "ramp from " << int{ramp.first};
        EXPECT_EQ(Entry(ramp.last), Of(ramp.dark)) << "ramp from " << int{ramp.first};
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
                // An unlit channel need not be zero. It only has to stay below the strongest
                // channel of its colour, so a bright blue may carry some red and green.
                EXPECT_LT(dark[ch], *std::max_element(dark.begin(), dark.end()));
                EXPECT_LT(bright[ch], *std::max_element(bright.begin(), bright.end()));
            }
        }
    }
    Rgb brown = Entry(6);
    Rgb yellow = Entry(14);
    EXPECT_TRUE(brown[0] > brown[1] && brown[1] > brown[2]);
    EXPECT_TRUE(yellow[0] == yellow[1] && yellow[1] > yellow[2]);
    EXPECT_EQ(Entry(palette::kBlack), (Rgb{0, 0, 0}));
}

TEST(GamePalette, RampsRunFromBrightToDarkInNearlyEqualSteps)
{
    for (const palette::Ramp& ramp : palette::kRamps) {
        SCOPED_TRACE(testing::Message() << "ramp " << int{ramp.first} << ".." << int{ramp.last});
        // This has to stop the test: with first equal to last the step loop would not run, and
        // largest - smallest would be -1 - 99 = -100, which passes the evenness check.
        ASSERT_LT(ramp.first, ramp.last);
        for (int ch = 0; ch < 3; ++ch) {
            int smallest = 99;
            int largest = -1;
            for (int e = ramp.first; e < ramp.last; ++e) {
                // A positive step means the next entry is darker. Zero is allowed, since a channel
                // may stay level along a ramp.
                int step = Entry(e)[ch] - Entry(e + 1)[ch];
                EXPECT_GE(step, 0) << "entry " << e + 1 << " is brighter than " << e;
                smallest = std::min(smallest, step);
                largest = std::max(largest, step);
            }
            // Whole levels cannot always divide evenly. A fall of 51 over seven steps passes as
            // five steps of 7 and two of 8.
            EXPECT_LE(largest - smallest, 1) << "channel " << ch << " steps unevenly";
        }
    }
}

TEST(GamePalette, EntriesThePlanDoesNotNameAreBlackAndNoneIsNamedTwice)
{
    std::set<int> named;
    // insert reports false in second when the index is already present, so overlaps between ramps
    // and single entries fail here too.
    auto name = [&](int entry) { EXPECT_TRUE(named.insert(entry).second) << "entry " << entry << " named twice"; };
    for (const auto& single : SingleEntries()) {
        name(single.first);
    }
    for (const palette::Ramp& ramp : palette::kRamps) {
        for (int e = ramp.first; e <= ramp.last; ++e) {
            name(e);
        }
    }
    for (int e = 0; e < 256; ++e) {
        if (named.count(e) == 0) {
            EXPECT_EQ(Entry(e), (Rgb{0, 0, 0})) << "entry " << e;
        }
    }
    // Being absent from the set means the loop above has already required this entry to be black.
    EXPECT_EQ(named.count(palette::kSecondBlack), 0u);
    EXPECT_TRUE(palette::kVioletGrey.Holds(palette::kKeyColour)) << "the key colour is a shade of the plan";
}

TEST(GamePalette, NoLevelPassesFiftyOne)
{
    int highest = 0;
    for (uint16_t i = 0; i < kGamePaletteBytes; ++i) {
        highest = std::max<int>(highest, pc::FarByte(kGamePalette, i));
    }
    // Equality also demands that some level reaches 51, so a palette that is too dark throughout
    // fails as well.
    EXPECT_EQ(highest, 51);
}

} // namespace
