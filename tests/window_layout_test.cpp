// Where the window puts the picture, how it scales it, and which game pixel
// the desktop pointer is over.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "hosts/window/layout.h"
#include "hosts/window/scaler.h"

namespace {

// The smaller of w / 320 and h / 240 decides, rounded down and never below 1. So 1366x728 gives 3
// (728 / 240), while nine lines less, 1366x719, drops to 2. A 300x200 area still gets 1, although
// not even one multiple fits there.
TEST(WindowLayout, StartsAtTheLargestWholeMultipleOf320x240ThatFits)
{
    struct Case {
        int w, h, scale;
    };
    const Case cases[] = {
        {1280, 984, 4}, {1920, 1040, 4}, {3840, 2120, 8}, {1366, 728, 3},
        {1366, 719, 2}, {800, 560, 2},   {639, 1000, 1},  {300, 200, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LargestScaleThatFits(c.w, c.h), c.scale) << c.w << "x" << c.h;
    }
}

// The leftover space is split in two and fractions are dropped. For 1000x700 at 4:3 the width is
// 700 * 4 / 3 = 933, and (1000 - 933) / 2 puts x at 33. An empty window must give an empty
// rectangle.
TEST(WindowLayout, PictureKeepsItsShapeAndStaysCentred)
{
    struct Case {
        int w, h;
        PictureShape shape;
        PictureRect expected;
    };
    // The first flag picks the 4:3 shape over square game pixels (320x200 as it is); the second
    // allows whole multiples only. At 1000x700 the two together give 2x, 640x480, instead of
    // 933x700.
    const PictureShape monitor{true, false};
    const PictureShape square{false, false};
    const PictureShape monitorWhole{true, true};
    const PictureShape squareWhole{false, true};
    const Case cases[] = {
        {960, 720, monitor, {0, 0, 960, 720}},
        {1280, 1024, monitor, {0, 32, 1280, 960}},
        {1920, 1080, monitor, {240, 0, 1440, 1080}},
        {1000, 700, monitor, {33, 0, 933, 700}},
        {960, 720, square, {0, 60, 960, 600}},
        {1000, 700, monitorWhole, {180, 110, 640, 480}},
        {1920, 1080, squareWhole, {160, 40, 1600, 1000}},
        {300, 200, monitorWhole, {17, 0, 266, 200}}, // smaller than one: fitted
        {0, 0, monitor, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const PictureRect r = FitPicture(c.w, c.h, c.shape);
        EXPECT_EQ(r.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.expected.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.expected.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.expected.h) << c.w << "x" << c.h;
    }
}

// Shared by the pointer and scaler tests, so both are held to the same mix of whole and uneven
// scales, with and without an offset.
const PictureRect kTargets[] = {
    {0, 0, 960, 720},   // 3x, 4:3: game rows alternate between 3 and 4 lines
    {33, 0, 933, 700},  // an odd size after a resize
    {0, 32, 1280, 960}, // fullscreen on 1280x1024
    {5, 7, 320, 200},   // 1x with square pixels
    {2, 3, 640, 400},
};

// Ties WindowToGame to SourceIndex, one axis at a time: if the two rounded differently, a click
// near a block's edge would land on the neighbour of the pixel seen there.
TEST(WindowLayout, PointerIsOverThePixelDrawnUnderIt)
{
    for (const PictureRect& r : kTargets) {
        for (int x = r.x; x < r.x + r.w; ++x) {
            ASSERT_EQ(WindowToGame(r, x, r.y).x, SourceIndex(x - r.x, r.w, 320)) << x;
        }
        for (int y = r.y; y < r.y + r.h; ++y) {
            ASSERT_EQ(WindowToGame(r, r.x, y).y, SourceIndex(y - r.y, r.h, 200)) << y;
        }
        // Beside the picture the values leave the driver's range, to be clamped.
        EXPECT_LT(WindowToGame(r, r.x - 1, r.y - 1).x, 0);
        // Needs rounding down: at 720 lines, -1 * 200 / 720 in plain integer division is 0, which
        // would pass for the first game row.
        EXPECT_LT(WindowToGame(r, r.x - 1, r.y - 1).y, 0);
        EXPECT_GE(WindowToGame(r, r.x + r.w, r.y + r.h).x, 320);
        EXPECT_GE(WindowToGame(r, r.x + r.w, r.y + r.h).y, 200);
    }
}

// Scales a picture into a buffer a little larger than the target, which is
// filled with a guard value first.
struct Scaled {
    // Row length of the whole buffer in pixels, margins included, not the width of the picture.
    int width = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// Differs from every colour the tests draw (0x00AB00nn), so a pixel still holding it was not
// written.
constexpr uint32_t kGuard = 0xDEADBEEFu;

Scaled Scale(const std::vector<uint8_t>& picture, const PictureRect& r)
{
    uint32_t colours[256];
    for (uint32_t i = 0; i < 256; ++i) {
        // The low byte is the palette index itself, so masking an output pixel with 0xFF tells
        // which picture value was drawn there.
        colours[i] = 0x00AB0000u | i;
    }
    Scaled s;
    // Leaves 3 columns to the right and, below, 2 rows of guard; the target's own offset gives the
    // margin at the left and top.
    s.width = r.x + r.w + 3;
    s.pixels.assign(static_cast<size_t>(s.width * (r.y + r.h + 2)), kGuard);
    Scaler scaler;
    // The pitch is in bytes, hence four per pixel.
    scaler.Draw(picture.data(), colours, reinterpret_cast<uint8_t*>(s.pixels.data()), s.width * 4, r);
    return s;
}

std::vector<uint8_t> Pattern(int (*value)(int x, int y))
{
    std::vector<uint8_t> picture(64000);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            // The cast keeps the value modulo 256, so in a column pattern x = 256 is stored as 0
            // again.
            picture[static_cast<size_t>(y * 320 + x)] = static_cast<uint8_t>(value(x, y));
        }
    }
    return picture;
}

// Along one line of output pixels: the game pixel shown never goes back,
// steps by one, and every block is as wide as the scale allows (its floor
// or its ceiling). `gameIndexAt` gives the game index modulo 256.
void ExpectEvenBlocks(int size, int gameSize, const std::function<int(int)>& gameIndexAt)
{
    int previous = gameIndexAt(0);
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    ASSERT_EQ(previous, 0);
    int run = 0;
    int blocks = 1;
    // For 700 lines from 200 game rows the blocks are 3 or 4 lines high; at an exact multiple both
    // bounds are equal.
    const int least = size / gameSize;
    const int most = (size + gameSize - 1) / gameSize;
    for (int i = 0; i < size; ++i) {
        const int g = gameIndexAt(i);
        if (g != previous) {
            ASSERT_EQ(g, (previous + 1) % 256) << "at " << i;
            ASSERT_GE(run, least) << "at " << i;
            ASSERT_LE(run, most) << "at " << i;
            previous = g;
            run = 0;
            ++blocks;
        }
        ++run;
    }
    // With steps of one from 0, this count proves that the last game pixel is reached; the modulo
    // 256 values alone could not tell 63 from 319.
    ASSERT_EQ(blocks, gameSize);
}

TEST(WindowScaler, EachGamePixelBecomesAnEvenBlockInsideTheTargetOnly)
{
    const std::vector<uint8_t> columns = Pattern([](int x, int) { return x; });
    const std::vector<uint8_t> rows = Pattern([](int, int y) { return y; });
    // Neighbours differ by 7 across and 13 down, so being one pixel off on either axis shows.
    const std::vector<uint8_t> mixed = Pattern([](int x, int y) { return x * 7 + y * 13; });
    for (const PictureRect& r : kTargets) {
        SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << "+" << r.x << "+" << r.y);
        const Scaled byColumn = Scale(columns, r);
        for (size_t i = 0; i < byColumn.pixels.size(); ++i) {
            const int x = static_cast<int>(i) % byColumn.width;
            const int y = static_cast<int>(i) / byColumn.width;
            const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
            // Checks both directions: nothing inside the target is left undrawn, and nothing
            // outside it is touched.
            ASSERT_EQ(byColumn.pixels[i] == kGuard, !inside) << "at " << x << "," << y;
        }
        for (int y = r.y; y < r.y + r.h; y += 37) {
            ExpectEvenBlocks(r.w, 320, [&](int i) { return static_cast<int>(byColumn.At(r.x + i, y) & 0xFF); });
        }
        const Scaled byRow = Scale(rows, r);
        for (int x = r.x; x < r.x + r.w; x += 41) {
            ExpectEvenBlocks(r.h, 200, [&](int i) { return static_cast<int>(byRow.At(x, r.y + i) & 0xFF); });
        }
        // The centre of each game pixel shows that pixel.
        const Scaled byBoth = Scale(mixed, r);
        for (int gy = 0; gy < 200; gy += 3) {
            for (int gx = 0; gx < 320; gx += 5) {
                // This is (gx + 0.5) * w / 320 in integers: at 960 wide, gx = 1 gives 3 * 960 /
                // 640 = 4, the middle of columns 3 to 5.
                const int x = r.x + static_cast<int>((2 * gx + 1) * int64_t{r.w} / 640);
                const int y = r.y + static_cast<int>((2 * gy + 1) * int64_t{r.h} / 400);
                ASSERT_EQ(byBoth.At(x, y) & 0xFF, mixed[static_cast<size_t>(gy * 320 + gx)]) << gx << "," << gy;
            }
        }
    }
}

// A full drawing serves as the reference for a partial one. Bands count output rows from the
// picture's top, not the window's, and `end` is one past the last: at 640x400 they are 0-4,
// 200-202 and 398-400.
TEST(WindowScaler, ChangedRowsAloneAreDrawnAndReportedAsBands)
{
    const std::vector<uint8_t> mixed = Pattern([](int x, int y) { return x * 7 + y * 13; });
    uint32_t colours[256];
    for (uint32_t i = 0; i < 256; ++i) {
        colours[i] = 0x00AB0000u | i;
    }
    // Game rows 0, 1 (neighbours: one band), 100 and 199 changed.
    bool changed[200] = {};
    changed[0] = changed[1] = changed[100] = changed[199] = true;
    for (const PictureRect& r : kTargets) {
        SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << "+" << r.x << "+" << r.y);
        const Scaled whole = Scale(mixed, r);
        Scaled part;
        part.width = whole.width;
        part.pixels.assign(whole.pixels.size(), kGuard);
        Scaler scaler;
        const std::vector<RowBand> bands =
            scaler.Draw(mixed.data(), colours, reinterpret_cast<uint8_t*>(part.pixels.data()), part.width * 4, r, changed);
        std::vector<bool> inBand(static_cast<size_t>(r.h), false);
        // Starts below 0 so that the first band may begin at row 0. The strict comparison also
        // rejects bands that touch, which should have been joined.
        int previousEnd = -1;
        for (const RowBand& band : bands) {
            ASSERT_LT(previousEnd, band.first) << "bands in order, apart";
            for (int y = band.first; y < band.end; ++y) {
                inBand[static_cast<size_t>(y)] = true;
            }
            previousEnd = band.end;
        }
        EXPECT_EQ(bands.size(), 3u);
        for (int y = 0; y < r.h; ++y) {
            const bool shown = changed[SourceIndex(y, r.h, 200)];
            ASSERT_EQ(inBand[static_cast<size_t>(y)], shown) << "output row " << y;
            for (int x = r.x; x < r.x + r.w; x += 7) {
                // Rows not marked as changed must keep the guard even though the picture holds
                // data for them.
                ASSERT_EQ(part.At(x, r.y + y), shown ? whole.At(x, r.y + y) : kGuard) << x << "," << y;
            }
        }
    }
}

} // namespace
