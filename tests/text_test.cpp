// Text in the 8x8 character shapes: placement, the row gradient, the digit
// zero drawn as the letter o, the bottom edge; and the shapes themselves.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/rom_font.h"
#include "render/surfaces.h"
#include "render/text.h"
#include "test_support.h"
#include "text_cells.h"

namespace {

class Text : public ::testing::Test {
protected:
    void SetUp() override
    {
        BootForTest();
        LoadRomFont();
        FillBackdrop(workBuffer.bytes);
    }
};

TEST_F(Text, CharactersStandEightPixelsApartAndEveryZeroIsTheLetterO)
{
    struct Case {
        PString text;
        uint16_t x;
        uint8_t y;
        const char* shown;
    };
    const Case cases[] = {
        {MakePString("100"), 280, 85, "1oo"},
        {MakePString("0"), 0, 0, "o"},
        {MakePString("GAME OVER!"), 115, 100, "GAME OVER!"}, // capital O stays
        {MakePString("a0O00z"), 9, 192, "aoOooz"},
        {MakePString("score"), 276, 75, "score"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        FillBackdrop(workBuffer.bytes);
        DrawText(c.text, c.x, c.y);
        int set = ExpectText(workBuffer.bytes, c.x, c.y, c.shown);
        // Only the strokes were written: clear bits and everything around
        // the string keep what they had.
        EXPECT_EQ(ChangedPixels(workBuffer.bytes), set);
    }
}

TEST_F(Text, EmptyStringAndSpaceDrawNothing)
{
    DrawText(PString{}, 100, 100);
    DrawText(MakePString(" "), 100, 100);
    DrawText(MakePString("   "), 0, 255);
    EXPECT_EQ(ChangedPixels(workBuffer.bytes), 0);
}

TEST_F(Text, RowsFromY200OnAreSkipped)
{
    // Character 8 has strokes in all eight rows; at x 312 its cell is the
    // last of the row, so the bottom-right pixel is reached too.
    struct Case {
        uint8_t y;
        int rowsDrawn;
    };
    const Case cases[] = {{192, 8}, {196, 4}, {199, 1}, {200, 0}, {201, 0}, {255, 0}};
    const CellShape shape = ShapeOf(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.y));
        FillBackdrop(workBuffer.bytes);
        DrawText(MakePString("\x08"), 312, c.y);
        int expected = 0;
        for (int r = 0; r < c.rowsDrawn; ++r) {
            for (int col = 0; col < 8; ++col) {
                int offset = (c.y + r) * 320 + 312 + col;
                bool set = (shape[r] & (0x80 >> col)) != 0;
                EXPECT_EQ(workBuffer.bytes[offset], set ? 240 + r : Backdrop(offset)) << r << "," << col;
                expected += set;
            }
        }
        // Nothing wraps to the top of the surface or lands anywhere else.
        EXPECT_EQ(ChangedPixels(workBuffer.bytes), expected);
    }
}

TEST(RomFont, PrintableCharactersAreDistinctAndKeepTheirSpacing)
{
    std::set<CellShape> seen;
    for (int ch = 33; ch <= 126; ++ch) {
        SCOPED_TRACE(ch);
        CellShape shape = ShapeOf(static_cast<uint8_t>(ch));
        EXPECT_GT(SetPixels(shape), 0);
        EXPECT_TRUE(seen.insert(shape).second) << "the same shape as an earlier character";
        if (ch != '_') {
            // Column 7 is the gap to the next character.
            for (uint8_t row : shape) {
                EXPECT_EQ(row & 0x01, 0);
            }
        }
    }
    EXPECT_EQ(SetPixels(ShapeOf(' ')), 0);
    EXPECT_NE(ShapeOf('0'), ShapeOf('o'));
    EXPECT_NE(ShapeOf('0'), ShapeOf('O'));
    for (int ch = 128; ch <= 255; ++ch) {
        EXPECT_EQ(SetPixels(ShapeOf(static_cast<uint8_t>(ch))), 0) << ch;
    }
}

} // namespace
