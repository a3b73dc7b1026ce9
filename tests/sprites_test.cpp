// The sprite atlas: what each picture must hold, and the twelve draw
// operations: their boxes, the key colour and their special rules, drawn
// into the workBuffer of a booted model PC.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "assets/palette.h"
#include "assets/palette_plan.h"
#include "assets/pictures.h"
#include "render/sprites.h"
#include "render/surfaces.h"
#include "test_support.h"

namespace {

// ---------------------------------------------------------------------------
// The pictures

struct Pic {
    const char* name;
    const pc::FarBytes* picture;
    int width;
    int height;

    uint8_t At(int row, int col) const
    {
        return pc::FarByte(*picture, static_cast<uint16_t>(row * width + col));
    }
};

#define PIC(NAME) Pic{#NAME, &k##NAME, k##NAME##Width, k##NAME##Height}

const Pic kCan = PIC(CanSprite);
const Pic kDrop = PIC(DropSprite);
const Pic kPlayer1 = PIC(PlayerSprite1);
const Pic kPlayer2 = PIC(PlayerSprite2);
const Pic kThrow1 = PIC(ThrowSprite1);
const Pic kThrow2 = PIC(ThrowSprite2);
const Pic kDrink1 = PIC(DrinkSprite1);
const Pic kDrink2 = PIC(DrinkSprite2);
const Pic kDrink3 = PIC(DrinkSprite3);
const Pic kRoller1 = PIC(RollerSprite1);
const Pic kRoller2 = PIC(RollerSprite2);
const Pic kShot = PIC(ShotSprite);
const Pic kBonusSign = PIC(BonusSignSprite);
const Pic kHeart = PIC(HeartSprite);
const Pic kMagicSign = PIC(MagicSignSprite);
const Pic kPanel = PIC(PanelSprite);
const Pic kLogo = PIC(LogoPicture);
const Pic kBanner = PIC(BannerPicture);

// Entries that hold a colour of their own in the colour plan (the base
// colours, the skin tones and the ramps), and the black entries 24 and 224
// that the pictures use besides 0.
bool PaletteColour(int v)
{
    if (v < palette::kBaseCount || (v >= palette::kSkinFirst && v < palette::kSkinFirst + palette::kSkinCount)) {
        return true;
    }
    for (const palette::Ramp& ramp : palette::kRamps) {
        if (ramp.Holds(v)) {
            return true;
        }
    }
    return v == 24 || v == 224;
}

int Count(const Pic& p, int value)
{
    int n = 0;
    for (int r = 0; r < p.height; ++r) {
        for (int c = 0; c < p.width; ++c) {
            n += p.At(r, c) == value;
        }
    }
    return n;
}

TEST(SpriteAtlas, PicturesHaveTheirSizesAndOnlyTheirColours)
{
    const struct {
        Pic pic;
        int width;
        int height;
        std::set<int> reserved; // entries of 239..255 that the picture may hold
    } cases[] = {
        {kCan, 39, 35, {}},          {kDrop, 7, 17, {}},           {kPlayer1, 16, 24, {}},
        {kPlayer2, 16, 24, {}},      {kThrow1, 24, 25, {palette::kThrowBlue}}, {kThrow2, 24, 25, {palette::kThrowBlue}},
        {kDrink1, 16, 15, {}},       {kDrink2, 11, 10, {}},        {kDrink3, 11, 10, {}},
        {kRoller1, 19, 19, {}},      {kRoller2, 19, 19, {}},       {kShot, 8, 4, {}},
        {kBonusSign, 22, 10, {248, 249, 250, 251}},                {kHeart, 18, 15, {}},
        {kMagicSign, 37, 10, {}},    {kPanel, 41, 20, {248, 249, 250, 251, 252, 253, 254}},
        {kLogo, 252, 78, {}},        {kBanner, 146, 38, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pic.name);
        EXPECT_EQ(c.pic.width, c.width);
        EXPECT_EQ(c.pic.height, c.height);
        std::set<int> bad;
        for (int r = 0; r < c.pic.height; ++r) {
            for (int col = 0; col < c.pic.width; ++col) {
                int v = c.pic.At(r, col);
                if (!PaletteColour(v) && c.reserved.count(v) == 0) {
                    bad.insert(v);
                }
            }
        }
        EXPECT_TRUE(bad.empty()) << "holds entry " << *bad.begin();
    }
    // Each side of the throw pose has exactly ten pixels of entry 240.
    EXPECT_EQ(Count(kThrow1, palette::kThrowBlue), 10);
    EXPECT_EQ(Count(kThrow2, palette::kThrowBlue), 10);
}

TEST(SpriteAtlas, PanelSpriteKeepsItsLayout)
{
    const int figureColumns[] = {5, 15, 25};
    auto inFigure = [&](int col) {
        for (int first : figureColumns) {
            if (col >= first && col <= first + 8) {
                return true;
            }
        }
        return false;
    };
    for (int r = 0; r <= 13; ++r) {
        for (int c = 0; c < 41; ++c) {
            if (r == 13 || !inFigure(c)) {
                EXPECT_EQ(kPanel.At(r, c), palette::kKeyColour) << "row " << r << " column " << c;
            }
        }
    }
    int figurePixels = 0;
    for (int r = 0; r <= 12; ++r) {
        for (int i = 0; i <= 8; ++i) {
            EXPECT_EQ(kPanel.At(r, 15 + i), kPanel.At(r, 5 + i)) << "figure 2 differs at " << r << "," << i;
            EXPECT_EQ(kPanel.At(r, 25 + i), kPanel.At(r, 5 + i)) << "figure 3 differs at " << r << "," << i;
            figurePixels += kPanel.At(r, 5 + i) != palette::kKeyColour;
        }
    }
    EXPECT_GT(figurePixels, 30);

    const int cellEntries[] = {248, 248, 249, 250, 251, 252, 253, 254};
    for (int r = 14; r <= 19; ++r) {
        for (int c = 0; c < 41; ++c) {
            bool gap = c % 5 == 0;
            bool edge = r == 14 || r == 19;
            int expected = edge ? (gap ? palette::kKeyColour : 152) : (gap ? 152 : cellEntries[c / 5]);
            EXPECT_EQ(kPanel.At(r, c), expected) << "row " << r << " column " << c;
        }
    }
}

// Left-right mirror images, exact or nearly so.
int MirrorMismatches(const Pic& a, const Pic& b, bool shapeOnly)
{
    int n = 0;
    for (int r = 0; r < a.height; ++r) {
        for (int c = 0; c < a.width; ++c) {
            uint8_t u = a.At(r, c);
            uint8_t v = b.At(r, a.width - 1 - c);
            n += shapeOnly ? (u == palette::kKeyColour) != (v == palette::kKeyColour) : u != v;
        }
    }
    return n;
}

TEST(SpriteAtlas, SecondFramesMirrorTheFirst)
{
    EXPECT_EQ(MirrorMismatches(kThrow1, kThrow2, false), 0);
    EXPECT_EQ(MirrorMismatches(kRoller1, kRoller2, false), 0);
    // A roller that is its own mirror image would not seem to roll.
    EXPECT_GT(MirrorMismatches(kRoller1, kRoller1, false), 0);

    // The walk pictures: the outline nearly mirrored, the pictures different.
    int outline = MirrorMismatches(kPlayer1, kPlayer2, true);
    EXPECT_LE(outline, kPlayer1.width * kPlayer1.height / 20);
    EXPECT_GT(MirrorMismatches(kPlayer1, kPlayer2, false), 0);
    EXPECT_GT(MirrorMismatches(kPlayer1, kPlayer1, true), 0) << "picture 1 is symmetric: no sway";
}

TEST(SpriteAtlas, DrinkHeadsCoverTheWalkingHead)
{
    // The drink sequence draws walk picture 1 and then a head picture at
    // columns 2..12, rows 0..9 of it: the walking head must lie inside, and
    // the head pictures must hide every pixel of it.
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < kPlayer1.width; ++c) {
            bool head = kPlayer1.At(r, c) != palette::kKeyColour;
            if (c < 2 || c > 12) {
                EXPECT_FALSE(head) << "head pixel outside the drink box at " << r << "," << c;
            } else if (head) {
                EXPECT_NE(kDrink2.At(r, c - 2), palette::kKeyColour) << r << "," << c;
                EXPECT_NE(kDrink3.At(r, c - 2), palette::kKeyColour) << r << "," << c;
            }
        }
    }
}

TEST(SpriteAtlas, ShotIsLightAtItsRoundedLeftEnd)
{
    auto lightness = [](uint8_t v) {
        return pc::FarByte(kGamePalette, static_cast<uint16_t>(3 * v)) +
               pc::FarByte(kGamePalette, static_cast<uint16_t>(3 * v + 1)) +
               pc::FarByte(kGamePalette, static_cast<uint16_t>(3 * v + 2));
    };
    for (int r = 0; r < kShot.height; ++r) {
        EXPECT_EQ(kShot.At(r, 0), palette::kKeyColour) << "row " << r;
        int first = 1;
        while (first < kShot.width && kShot.At(r, first) == palette::kKeyColour) {
            ++first;
        }
        ASSERT_LT(first, kShot.width - 1);
        EXPECT_GT(lightness(kShot.At(r, first)), lightness(kShot.At(r, kShot.width - 1))) << "row " << r;
    }
    // Rounded: the top and bottom rows start later than the middle ones.
    EXPECT_EQ(kShot.At(0, 1), palette::kKeyColour);
    EXPECT_EQ(kShot.At(3, 1), palette::kKeyColour);
    EXPECT_NE(kShot.At(1, 1), palette::kKeyColour);
}

TEST(SpriteAtlas, CanPipeRunsAcrossTheFullWidth)
{
    for (int r = 11; r <= 15; ++r) {
        for (int c = 0; c < kCan.width; ++c) {
            EXPECT_NE(kCan.At(r, c), palette::kKeyColour) << "row " << r << " column " << c;
        }
    }
}

TEST(SpriteAtlas, BonusLettersBrightenTowardTheTop)
{
    int previous = 251;
    std::set<int> seen;
    for (int r = 0; r < kBonusSign.height; ++r) {
        std::set<int> entries;
        for (int c = 0; c < kBonusSign.width; ++c) {
            int v = kBonusSign.At(r, c);
            if (v >= 248) {
                entries.insert(v);
            }
        }
        ASSERT_LE(entries.size(), 1u) << "row " << r << " mixes letter colours";
        if (!entries.empty()) {
            EXPECT_LE(*entries.begin(), previous) << "row " << r;
            previous = *entries.begin();
            seen.insert(previous);
        }
    }
    EXPECT_EQ(seen, (std::set<int>{248, 249, 250, 251}));
}

// ---------------------------------------------------------------------------
// The draw operations

// No picture holds 255, so every byte that a draw writes shows.
constexpr uint8_t kBackdrop = 255;

class SpriteDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        BootForTest();
        Fill();
    }

    static void Fill()
    {
        for (uint16_t i = 0; i < pc::kSurfaceBytes; ++i) {
            pc::PokeSurface(workBuffer, i, kBackdrop);
        }
    }

    static std::vector<uint8_t> screen()
    {
        std::vector<uint8_t> s(pc::kSurfaceBytes);
        for (uint16_t i = 0; i < pc::kSurfaceBytes; ++i) {
            s[i] = pc::PeekSurface(workBuffer, i);
        }
        return s;
    }

    static uint8_t At(int x, int y) { return pc::PeekSurface(workBuffer, static_cast<uint16_t>(y * 320 + x)); }
};

// What a picture drawn with its box corner at (x0, y0) leaves on the
// backdrop: byte (r, c) at (y0 + r) * 320 + x0 + c, reckoned in 16 bits, and
// never past the surface.
struct Placement {
    const Pic* pic = nullptr; // nullptr: nothing is drawn
    int x0 = 0;
    int y0 = 0;
    bool keyed = true;
    bool halfTurn = false;
    bool throwColours = false;
    int hiddenUpToY = INT_MIN;
};

std::vector<uint8_t> Expected(const Placement& p)
{
    std::vector<uint8_t> s(pc::kSurfaceBytes, kBackdrop);
    if (p.pic == nullptr) {
        return s;
    }
    for (int r = 0; r < p.pic->height; ++r) {
        for (int c = 0; c < p.pic->width; ++c) {
            int y = p.halfTurn ? p.y0 + p.pic->height - 1 - r : p.y0 + r;
            int x = p.halfTurn ? p.x0 + p.pic->width - 1 - c : p.x0 + c;
            uint8_t v = p.pic->At(r, c);
            if (static_cast<int16_t>(y) <= p.hiddenUpToY) {
                continue;
            }
            if (p.throwColours && v == palette::kThrowBlue) {
                v = palette::kThrowBlueSubstitute;
            }
            if (p.keyed && v == palette::kKeyColour) {
                continue;
            }
            uint16_t offset = static_cast<uint16_t>(y * 320 + x);
            if (offset < pc::kSurfaceBytes) {
                s[offset] = v;
            }
        }
    }
    return s;
}

// The first place where two screens differ, for a readable failure.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want)
{
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != want[i]) {
            return "at x " + std::to_string(i % 320) + ", y " + std::to_string(i / 320) + ": " +
                   std::to_string(got[i]) + " instead of " + std::to_string(want[i]);
        }
    }
    return "";
}

struct DrawCase {
    const char* what;
    void (*draw)();
    Placement expected;
};

const Placement kNothing{};

TEST_F(SpriteDrawing, EachOperationDrawsItsPictureInItsBox)
{
    const DrawCase cases[] = {
        {"can", [] { DrawCan(20, 10); }, {&kCan, 21, 11}},
        {"roller 1", [] { DrawRoller(100, 169, 1); }, {&kRoller1, 101, 170}},
        {"roller 2", [] { DrawRoller(100, 169, 2); }, {&kRoller2, 101, 170}},
        {"roller 0", [] { DrawRoller(100, 169, 0); }, {&kRoller1, 101, 170}},
        {"roller 3", [] { DrawRoller(100, 169, 3); }, {&kRoller1, 101, 170}},
        {"player 1", [] { DrawPlayer(100, 165, 1); }, {&kPlayer1, 100, 165}},
        {"player 2", [] { DrawPlayer(100, 165, 2); }, {&kPlayer2, 100, 165}},
        {"player 0", [] { DrawPlayer(100, 165, 0); }, {&kPlayer1, 100, 165}},
        {"player 3", [] { DrawPlayer(100, 165, 3); }, {&kPlayer1, 100, 165}},
        {"drop", [] { DrawDrop(115, 100); }, {.pic = &kDrop, .x0 = 115, .y0 = 100, .hiddenUpToY = 44}},
        {"throw 1", [] { DrawThrowPose(94, 164, 1); }, {.pic = &kThrow1, .x0 = 95, .y0 = 165, .throwColours = true}},
        {"throw 2", [] { DrawThrowPose(95, 164, 2); }, {.pic = &kThrow2, .x0 = 96, .y0 = 165, .throwColours = true}},
        {"throw 0", [] { DrawThrowPose(95, 164, 0); }, {.pic = &kThrow2, .x0 = 96, .y0 = 165, .throwColours = true}},
        {"throw 3", [] { DrawThrowPose(95, 164, 3); }, {.pic = &kThrow2, .x0 = 96, .y0 = 165, .throwColours = true}},
        {"bonus sign", [] { DrawBonusSign(50, 60); }, {&kBonusSign, 51, 61}},
        {"heart", [] { DrawHeart(200, 90); }, {&kHeart, 201, 91}},
        {"magic sign", [] { DrawMagicSign(120, 30); }, {&kMagicSign, 121, 31}},
        {"shot 1", [] { DrawShot(60, 177, 1); }, {&kShot, 61, 178}},
        {"shot 2", [] { DrawShot(60, 177, 2); }, {.pic = &kShot, .x0 = 61, .y0 = 178, .halfTurn = true}},
        {"shot 0", [] { DrawShot(60, 177, 0); }, kNothing},
        {"shot 3", [] { DrawShot(60, 177, 3); }, kNothing},
        {"drink 1", [] { DrawDrinkFrame(102, 165, 1); }, {&kDrink1, 100, 160}},
        {"drink 2", [] { DrawDrinkFrame(102, 165, 2); }, {&kDrink2, 102, 165}},
        {"drink 3", [] { DrawDrinkFrame(102, 165, 3); }, {&kDrink3, 102, 165}},
        {"drink 4", [] { DrawDrinkFrame(102, 165, 4); }, {&kDrink3, 102, 165}},
        {"drink 0", [] { DrawDrinkFrame(102, 165, 0); }, kNothing},
        {"drink -1", [] { DrawDrinkFrame(102, 165, -1); }, kNothing},
        {"logo", [] { DrawLogo(30, 115); }, {.pic = &kLogo, .x0 = 31, .y0 = 116, .keyed = false}},
        {"banner", [] { DrawBanner(80, 60); }, {.pic = &kBanner, .x0 = 81, .y0 = 61, .keyed = false}},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.what);
        Fill();
        c.draw();
        std::vector<uint8_t> want = Expected(c.expected);
        EXPECT_EQ(FirstDifference(screen(), want), "");
    }
}

TEST_F(SpriteDrawing, EdgesOfThePlayArea)
{
    const DrawCase cases[] = {
        // A new drop at y 44: its top row stays hidden behind the cans, and
        // the rows below still show their own pixels.
        {"drop at 44", [] { DrawDrop(37, 44); }, {.pic = &kDrop, .x0 = 37, .y0 = 44, .hiddenUpToY = 44}},
        {"drop at 29", [] { DrawDrop(37, 29); }, {.pic = &kDrop, .x0 = 37, .y0 = 29, .hiddenUpToY = 44}},
        {"drop at 28", [] { DrawDrop(37, 28); }, kNothing},
        {"drop above the top", [] { DrawDrop(37, -10); }, kNothing},
        // Past column 319 a box goes on at the left edge, one row lower.
        {"roller at 305", [] { DrawRoller(305, 169, 1); }, {&kRoller1, 306, 170}},
        // Rows past the surface are not written; 16 bits later the
        // reckoning comes round to the top rows.
        {"heart below the bottom", [] { DrawHeart(0, 199); }, {&kHeart, 1, 200}},
        {"can far below", [] { DrawCan(0, 300); }, {&kCan, 1, 301}},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.what);
        Fill();
        c.draw();
        EXPECT_EQ(FirstDifference(screen(), Expected(c.expected)), "");
    }
}

TEST_F(SpriteDrawing, DropShowsOnlyBelowTheCans)
{
    DrawDrop(37, 44);
    for (int x = 0; x < 320; ++x) {
        for (int y = 0; y <= 44; ++y) {
            ASSERT_EQ(At(x, y), kBackdrop) << x << "," << y;
        }
    }
    // Row 1 of the picture, not row 0, is the first drawn (at y 45).
    for (int c = 0; c < kDrop.width; ++c) {
        uint8_t v = kDrop.At(1, c);
        EXPECT_EQ(At(37 + c, 45), v == palette::kKeyColour ? kBackdrop : v) << "column " << c;
    }
    EXPECT_NE(screen(), std::vector<uint8_t>(pc::kSurfaceBytes, kBackdrop));
}

TEST_F(SpriteDrawing, RollerPastTheRightEdgeWrapsOneRowLower)
{
    DrawRoller(305, 169, 1);
    // Picture column 18 would be screen column 324: it is column 4 of the
    // next row. The roller's middle row (9) reaches the rim there.
    ASSERT_NE(kRoller1.At(9, 18), palette::kKeyColour);
    EXPECT_EQ(At(4, 170 + 9 + 1), kRoller1.At(9, 18));
    EXPECT_EQ(At(319, 170 + 9), kRoller1.At(9, 13));
}

TEST_F(SpriteDrawing, ShotTurnedHalfATurnStartsAtTheBottomRight)
{
    DrawShot(60, 177, 2);
    // Byte (k, m) goes to (x + 8 - m, y + 4 - k): the last byte lands at
    // (x + 1, y + 1). The first bytes of row 0 are key; its first drawn one
    // is column 2.
    int last = kShot.At(3, 7);
    ASSERT_NE(last, palette::kKeyColour);
    EXPECT_EQ(At(61, 178), last);
    ASSERT_NE(kShot.At(0, 2), palette::kKeyColour);
    EXPECT_EQ(At(60 + 8 - 2, 177 + 4), kShot.At(0, 2));
    EXPECT_EQ(At(60 + 8, 177 + 4), kBackdrop) << "column 0 is key";
}

TEST_F(SpriteDrawing, ThrowPoseNeverWritesEntry240)
{
    DrawThrowPose(94, 164, 1);
    DrawThrowPose(150, 164, 2);
    int substitutes = 0;
    for (uint8_t v : screen()) {
        EXPECT_NE(v, palette::kThrowBlue);
        substitutes += v == palette::kThrowBlueSubstitute;
    }
    EXPECT_EQ(substitutes, 20);
}

TEST_F(SpriteDrawing, OpaquePicturesCoverTheirWholeBoxKeyedOnesLeaveHoles)
{
    const struct {
        const char* what;
        void (*draw)();
        int x0, y0, width, height;
        bool opaque;
    } cases[] = {
        {"logo", [] { DrawLogo(30, 115); }, 31, 116, kLogo.width, kLogo.height, true},
        {"banner", [] { DrawBanner(80, 60); }, 81, 61, kBanner.width, kBanner.height, true},
        {"can", [] { DrawCan(20, 10); }, 21, 11, kCan.width, kCan.height, false},
        {"heart", [] { DrawHeart(20, 10); }, 21, 11, kHeart.width, kHeart.height, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fill();
        c.draw();
        int untouched = 0;
        for (int y = c.y0; y < c.y0 + c.height; ++y) {
            for (int x = c.x0; x < c.x0 + c.width; ++x) {
                untouched += At(x, y) == kBackdrop;
            }
        }
        if (c.opaque) {
            EXPECT_EQ(untouched, 0);
        } else {
            EXPECT_GT(untouched, 0);
        }
    }
}

TEST_F(SpriteDrawing, RangesThatPassThe16BitLimitDrawNothing)
{
    // The player's ranges are unsigned, the drop's and the drink pictures'
    // signed; a range whose last value would pass the largest value is
    // empty, one that ends on it is drawn (wherever its bytes fall).
    const struct {
        const char* what;
        void (*draw)();
        bool draws;
    } cases[] = {
        {"player x 65520", [] { DrawPlayer(65520, 0, 1); }, true},
        {"player x 65521", [] { DrawPlayer(65521, 0, 1); }, false},
        {"player y 65512", [] { DrawPlayer(100, 65512, 1); }, true},
        {"player y 65513", [] { DrawPlayer(100, 65513, 1); }, false},
        {"drop x 32761", [] { DrawDrop(32761, 100); }, true},
        {"drop x 32762", [] { DrawDrop(32762, 100); }, false},
        {"drop y 32751", [] { DrawDrop(100, 32751); }, true},
        {"drop y 32752", [] { DrawDrop(100, 32752); }, false},
        {"splash x 32754", [] { DrawDrinkFrame(32754, 100, 1); }, true},
        {"splash x 32755", [] { DrawDrinkFrame(32755, 100, 1); }, false},
        {"splash y 32758", [] { DrawDrinkFrame(100, 32758, 1); }, true},
        {"splash y 32759", [] { DrawDrinkFrame(100, 32759, 1); }, false},
        {"head x 32757", [] { DrawDrinkFrame(32757, 100, 3); }, true},
        {"head x 32758", [] { DrawDrinkFrame(32758, 100, 3); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fill();
        c.draw();
        EXPECT_EQ(screen() != std::vector<uint8_t>(pc::kSurfaceBytes, kBackdrop), c.draws);
    }
}

} // namespace
