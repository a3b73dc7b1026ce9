// Drawing a row at a time must put down exactly the bytes that drawing
// pixel by pixel does: the row primitives of pc.h at and past the end of a
// surface, rows whose 16-bit positions wrap past 65535, and every draw
// operation, the panel and the text at such places, each against a plain
// per-pixel reference. The surfaces here are 65536 bytes long, so that a
// write at 64000 or beyond would show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/pictures.h"
#include "game/state.h"
#include "platform/pc.h"
#include "render/panel.h"
#include "render/rows.h"
#include "render/sprites.h"
#include "render/surfaces.h"
#include "render/text.h"
#include "test_support.h"

namespace {

// Fills the bytes from 64000 up, so that a write there shows as a difference from the untouched
// reference.
constexpr uint8_t kGuard = 0xA5;

// A surface of 65536 bytes: a pattern below 64000, guard bytes above.
std::vector<uint8_t> Canvas()
{
    // 65536 bytes hold every 16-bit position, so a stray write lands inside the vector, where the
    // comparison finds it.
    std::vector<uint8_t> bytes(0x10000, kGuard);
    for (size_t i = 0; i < pc::kSurfaceBytes; ++i) {
        // The pattern repeats after 251 bytes and not after 320, so rows differ from each other:
        // byte 0 is 0 and byte 320 is 232. A write in the wrong row is unlikely to go unseen.
        bytes[i] = static_cast<uint8_t>(i * 7 % 251);
    }
    return bytes;
}

// Picture bytes with the key colour in places, 320 of them.
std::vector<uint8_t> RowBytes()
{
    // Longer than a row, because the tests read up to 320 bytes starting at index 3.
    std::vector<uint8_t> bytes(640);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Key-coloured bytes stand at 0, 2, 7, 11, 12 and so on. The uneven gaps give single keyed
        // pixels, pairs, and runs of several lengths between them.
        bytes[i] = i % 5 == 2 || i % 11 == 0 ? palette::kKeyColour : static_cast<uint8_t>(100 + i % 90);
    }
    return bytes;
}

// The one rule for writes in all references: a position of 64000 or more is dropped. The position
// is 32 bits wide so that the caller decides whether it wraps at 65536 before it gets here.
void ReferencePoke(std::vector<uint8_t>& s, uint32_t at, uint8_t v)
{
    if (at < pc::kSurfaceBytes) {
        s[at] = v;
    }
}

// Gives an empty string for equal surfaces, otherwise the first differing byte, which says more
// than a printout of 65536 bytes. It walks the length of got, so want must be at least as long.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want)
{
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != want[i]) {
            return "at byte " + std::to_string(i) + ": " + std::to_string(got[i]) + " instead of " +
                   std::to_string(want[i]);
        }
    }
    return "";
}

// Clustered around the edges. 63680 starts the last row, which a count of 320 fills exactly to
// 63999. 63968 and 63990 let longer runs cross 64000, and from 64000 on nothing may be written.
const uint16_t kOffsets[] = {0, 1, 319, 33000, 63680, 63968, 63990, 63999, 64000, 64001, 65000, 65528, 65535};
// 0 must write nothing. 7 and 8 lie on either side of a whole group of eight, and 320 is a full
// row.
const uint16_t kCounts[] = {0, 1, 7, 8, 41, 320};

TEST(RowPrimitives, WriteWhatPokingEachByteWritesAndNothingFrom64000On)
{
    const std::vector<uint8_t> picture = RowBytes();
    const pc::FarBytes p{picture.data()};
    enum Kind { kOpaque, kKeyed, kMirrored };
    for (Kind kind : {kOpaque, kKeyed, kMirrored}) {
        for (uint16_t offset : kOffsets) {
            for (uint16_t count : kCounts) {
                SCOPED_TRACE("kind " + std::to_string(kind) + ", offset " + std::to_string(offset) + ", count " +
                             std::to_string(count));
                std::vector<uint8_t> got = Canvas();
                // The reference is copied before the draw, so both start from the same bytes.
                std::vector<uint8_t> want = got;
                const pc::Surface s{got.data()};
                // Not zero, so that a primitive which ignored its start index would put down the
                // wrong bytes.
                const uint16_t index = 3;
                if (kind == kOpaque) {
                    pc::CopyRun(s, offset, p, index, count);
                } else if (kind == kKeyed) {
                    pc::CopyKeyedRun(s, offset, p, index, count, palette::kKeyColour);
                } else {
                    pc::CopyKeyedRunMirrored(s, offset, p, index, count, palette::kKeyColour);
                }
                for (uint32_t i = 0; i < count; ++i) {
                    uint8_t v = picture[index + i];
                    if (kind != kOpaque && v == palette::kKeyColour) {
                        continue;
                    }
                    // The sum is not cut to 16 bits, so runs here do not wrap: offset 65535 with
                    // count 320 writes nothing. Mirrored, the first picture byte goes to the right
                    // end. With offset 63990 and count 41 it falls on 64030 and is dropped, and
                    // the byte for i = 31 is the first that can land, at 63999.
                    ReferencePoke(want, kind == kMirrored ? offset + count - 1 - i : offset + i, v);
                }
                EXPECT_EQ(FirstDifference(got, want), "");
            }
        }
    }
}

TEST(RowPrimitives, BitRowWritesTheSetBitsOnly)
{
    for (uint16_t offset : kOffsets) {
        // 0xA5 is 10100101 in binary and sets columns 0, 2, 5 and 7. 0x80 and 0x01 set just the
        // leftmost and the rightmost column.
        for (uint8_t bits : {0x00, 0x80, 0x01, 0xA5, 0xFF}) {
            SCOPED_TRACE("offset " + std::to_string(offset) + ", bits " + std::to_string(bits));
            std::vector<uint8_t> got = Canvas();
            std::vector<uint8_t> want = got;
            pc::PokeBitRow(pc::Surface{got.data()}, offset, bits, 241);
            for (uint32_t c = 0; c < 8; ++c) {
                // The highest bit is the leftmost pixel, so the mask moves right as the column
                // grows.
                if ((bits & (0x80 >> c)) != 0) {
                    ReferencePoke(want, offset + c, 241);
                }
            }
            EXPECT_EQ(FirstDifference(got, want), "");
        }
    }
}

TEST(RowPrimitives, RowsWhosePositionsWrapPast65535GoOnAtZero)
{
    const std::vector<uint8_t> picture = RowBytes();
    const pc::FarBytes p{picture.data()};
    const RowKind kinds[] = {RowKind::kOpaque, RowKind::kKeyed, RowKind::kKeyedMirrored};
    // 63990 passes the end of the surface first and wraps only with the longest count. The others
    // start where nothing may be written until the position has wrapped.
    const uint16_t starts[] = {63990, 64000, 65500, 65520, 65535};
    for (RowKind kind : kinds) {
        for (uint16_t start : starts) {
            for (uint16_t count : {uint16_t{16}, uint16_t{41}, uint16_t{320}}) {
                SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + ", start " + std::to_string(start) +
                             ", count " + std::to_string(count));
                std::vector<uint8_t> got = Canvas();
                std::vector<uint8_t> want = got;
                DrawRow(pc::Surface{got.data()}, start, p, 0, count, kind);
                for (uint16_t i = 0; i < count; ++i) {
                    uint8_t v = picture[i];
                    if (kind != RowKind::kOpaque && v == palette::kKeyColour) {
                        continue;
                    }
                    // Unlike the primitives above, DrawRow wraps. With start 65520 and count 41,
                    // pixels 0 to 15 fall on 65520 to 65535 and are dropped, while pixels 16 to 40
                    // land on 0 to 24. The cast to 16 bits does this in the reference.
                    uint16_t at = kind == RowKind::kKeyedMirrored ? static_cast<uint16_t>(start + count - 1 - i)
                                                                  : static_cast<uint16_t>(start + i);
                    ReferencePoke(want, at, v);
                }
                EXPECT_EQ(FirstDifference(got, want), "");
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The draw operations at awkward places, drawn into a 65536-byte WorkBuffer.

class AwkwardPlaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        BootForTest();
        LoadRomFont();
        // Saved after booting, so that TearDown puts back the surface in use at this point.
        saved_ = workBuffer;
        canvas_ = Canvas();
        workBuffer = pc::Surface{canvas_.data()};
    }
    // canvas_ goes away with the fixture, and the global workBuffer must not go on pointing into
    // it.
    void TearDown() override { workBuffer = saved_; }

    pc::Surface saved_{};
    std::vector<uint8_t> canvas_;
};

// What the reference needs to draw one picture. The sizes are int, so sums with a position are
// formed in full before they are cut to 16 bits.
struct Picture {
    const pc::FarBytes* picture;
    int width;
    int height;
};

// The sprite loop pixel by pixel: picture byte (r, c) at 16-bit position
// row * 320 + column of its box.
void ReferenceSprite(std::vector<uint8_t>& s, Picture pic, uint16_t x0, uint16_t y0, bool keyed, bool throwColours,
                     bool halfTurn, bool belowCans)
{
    // Moves on for every picture byte, including those skipped below, so the picture and the
    // position stay in step.
    uint16_t index = 0;
    for (int r = 0; r < pic.height; ++r) {
        // A half turn reverses rows and columns together: the first picture byte goes to the
        // bottom right corner of the box.
        uint16_t row = static_cast<uint16_t>(halfTurn ? y0 + pic.height - 1 - r : y0 + r);
        for (int c = 0; c < pic.width; ++c) {
            uint8_t v = pc::FarByte(*pic.picture, index++);
            // The row is compared as a signed number. Rows from 32768 up count as negative and are
            // skipped along with rows 0 to 44.
            if (belowCans && static_cast<int16_t>(row) <= 44) {
                continue;
            }
            // The colour is changed before the key test, which therefore looks at the new value.
            if (throwColours && v == 240) {
                v = 239;
            }
            if (keyed && v == palette::kKeyColour) {
                continue;
            }
            uint16_t column = static_cast<uint16_t>(halfTurn ? x0 + pic.width - 1 - c : x0 + c);
            // The whole position wraps and not the row or the column by itself. Row 204 with
            // column 250 is 65530 and is dropped, while column 256 of the same row gives 65536,
            // which is byte 0 of the surface.
            ReferencePoke(s, static_cast<uint16_t>(row * 320 + column), v);
        }
    }
}

// Places where rows run past column 319, past the 64000 bytes, wrap in 16
// bits (y 204 and below: 204 * 320 passes 65535) or sit at the ends of the
// 16-bit ranges.
const uint16_t kPlaces[][2] = {
    {0, 0},         {310, 10},     {300, 198},  {100, 199},   {5, 200},      {10, 204},     {250, 204},
    {319, 204},     {65530, 5},    {65535, 0},  {0, 65535},   {65535, 65535}, {32760, 32760}, {32765, 100},
    {100, 32765},   {200, 65500},  {65300, 180}, {40000, 40000},
};

TEST_F(AwkwardPlaces, EveryDrawOperationMatchesThePixelLoop)
{
    const Picture can{&kCanSprite, kCanSpriteWidth, kCanSpriteHeight};
    const Picture roller1{&kRollerSprite1, kRollerSprite1Width, kRollerSprite1Height};
    const Picture roller2{&kRollerSprite2, kRollerSprite2Width, kRollerSprite2Height};
    const Picture player1{&kPlayerSprite1, kPlayerSprite1Width, kPlayerSprite1Height};
    const Picture drop{&kDropSprite, kDropSpriteWidth, kDropSpriteHeight};
    const Picture throw1{&kThrowSprite1, kThrowSprite1Width, kThrowSprite1Height};
    const Picture throw2{&kThrowSprite2, kThrowSprite2Width, kThrowSprite2Height};
    const Picture shot{&kShotSprite, kShotSpriteWidth, kShotSpriteHeight};
    const Picture heart{&kHeartSprite, kHeartSpriteWidth, kHeartSpriteHeight};
    const Picture drink1{&kDrinkSprite1, kDrinkSprite1Width, kDrinkSprite1Height};
    const Picture drink2{&kDrinkSprite2, kDrinkSprite2Width, kDrinkSprite2Height};
    const Picture logo{&kLogoPicture, kLogoPictureWidth, kLogoPictureHeight};
    const Picture banner{&kBannerPicture, kBannerPictureWidth, kBannerPictureHeight};

    // Ranges that pass the 16-bit limit draw nothing for the player
    // (unsigned), the drop and the drink pictures (signed).
    auto unsignedFits = [](Picture p, uint16_t x, uint16_t y) {
        // A last column or row past 65535 wraps to a smaller number than the first. At x = 65530 a
        // width of 10 gives 3, so the picture does not fit.
        return static_cast<uint16_t>(x + p.width - 1) >= x && static_cast<uint16_t>(y + p.height - 1) >= y;
    };
    auto signedFits = [](Picture p, uint16_t x, uint16_t y) {
        // The same test with the limit at 32767. Here 65530 is -6, and a width of 10 ends at 3,
        // which fits. From 32760 the same width wraps to -32767 and does not.
        int16_t sx = static_cast<int16_t>(x);
        int16_t sy = static_cast<int16_t>(y);
        return static_cast<int16_t>(sx + p.width - 1) >= sx && static_cast<int16_t>(sy + p.height - 1) >= sy;
    };

    for (const auto& place : kPlaces) {
        const uint16_t x = place[0];
        const uint16_t y = place[1];
        // Cases with x1 and y1 expect the picture one pixel right of and below the position given.
        // The sum wraps like the rest, so 65535 becomes 0.
        const auto x1 = static_cast<uint16_t>(x + 1);
        const auto y1 = static_cast<uint16_t>(y + 1);
        // x0 and y0 are where the picture must appear, which may differ from the arguments of
        // draw. If drawn is false, the surface must stay untouched. The flags are passed on to
        // ReferenceSprite in this order.
        const struct {
            const char* what;
            void (*draw)(uint16_t, uint16_t);
            Picture pic;
            uint16_t x0, y0;
            bool drawn, keyed, throwColours, halfTurn, belowCans;
        } cases[] = {
            {"can", [](uint16_t a, uint16_t b) { DrawCan(a, b); }, can, x1, y1, true, true, false, false, false},
            {"roller 1", [](uint16_t a, uint16_t b) { DrawRoller(a, b, 1); }, roller1, x1, y1, true, true, false, false,
             false},
            {"roller 2", [](uint16_t a, uint16_t b) { DrawRoller(a, b, 2); }, roller2, x1, y1, true, true, false, false,
             false},
            {"player", [](uint16_t a, uint16_t b) { DrawPlayer(a, b, 1); }, player1, x, y, unsignedFits(player1, x, y),
             true, false, false, false},
            {"drop",
             [](uint16_t a, uint16_t b) { DrawDrop(static_cast<int16_t>(a), static_cast<int16_t>(b)); }, drop, x, y,
             signedFits(drop, x, y), true, false, false, true},
            {"throw 1", [](uint16_t a, uint16_t b) { DrawThrowPose(a, b, 1); }, throw1, x1, y1, true, true, true,
             false, false},
            {"throw 2", [](uint16_t a, uint16_t b) { DrawThrowPose(a, b, 2); }, throw2, x1, y1, true, true, true,
             false, false},
            {"shot 1", [](uint16_t a, uint16_t b) { DrawShot(a, b, 1); }, shot, x1, y1, true, true, false, false,
             false},
            {"shot 2", [](uint16_t a, uint16_t b) { DrawShot(a, b, 2); }, shot, x1, y1, true, true, false, true,
             false},
            {"heart", [](uint16_t a, uint16_t b) { DrawHeart(a, b); }, heart, x1, y1, true, true, false, false, false},
            {"drink 1",
             [](uint16_t a, uint16_t b) {
                 // Frame 1 appears 2 columns left of and 5 rows above the position it is given.
                 // Adding those here brings it to x, y, so it can be checked in the same way as
                 // frame 2.
                 DrawDrinkFrame(static_cast<int16_t>(a + 2), static_cast<int16_t>(b + 5), 1);
             },
             drink1, x, y, signedFits(drink1, x, y), true, false, false, false},
            {"drink 2",
             [](uint16_t a, uint16_t b) { DrawDrinkFrame(static_cast<int16_t>(a), static_cast<int16_t>(b), 2); },
             drink2, x, y, signedFits(drink2, x, y), true, false, false, false},
            {"logo", [](uint16_t a, uint16_t b) { DrawLogo(a, b); }, logo, x1, y1, true, false, false, false, false},
            {"banner", [](uint16_t a, uint16_t b) { DrawBanner(a, b); }, banner, x1, y1, true, false, false, false,
             false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(x) + "," + std::to_string(y));
            canvas_ = Canvas();
            // Assigning a new vector may replace its storage, so the surface has to be pointed at
            // it again.
            workBuffer = pc::Surface{canvas_.data()};
            std::vector<uint8_t> want = canvas_;
            c.draw(x, y);
            if (c.drawn) {
                ReferenceSprite(want, c.pic, c.x0, c.y0, c.keyed, c.throwColours, c.halfTurn, c.belowCans);
            }
            EXPECT_EQ(FirstDifference(canvas_, want), "");
        }
    }
}

// The panel pixel by pixel: keyed, and in rows y .. y + 13 (signed) the
// columns right of the bound that the lives count sets are hidden.
void ReferencePanel(std::vector<uint8_t>& s, int16_t x, int16_t y, int16_t lives)
{
    uint16_t index = 0;
    for (int16_t j = 0; j < static_cast<int16_t>(kPanelSpriteHeight); ++j) {
        auto row = static_cast<int16_t>(y + j);
        for (int16_t i = 0; i < static_cast<int16_t>(kPanelSpriteWidth); ++i) {
            auto column = static_cast<int16_t>(x + i);
            uint8_t v = pc::FarByte(kPanelSprite, index++);
            // The last column that still shows. 23 keeps the icons in columns 5 to 13 and 15 to
            // 23, 13 keeps the first one, and 1 hides all three. Any count below 1 is treated
            // alike.
            int16_t from = lives == 2 ? 23 : lives == 1 ? 13 : 1;
            // Both bounds wrap as signed 16-bit numbers and take part in the result. At y = 32760
            // the bound y + 14 becomes -32762, so rows 32760 to 32767 hide nothing, while the next
            // six, which have wrapped to -32768 and up, do.
            bool hidden = row < static_cast<int16_t>(y + 14) && lives < 3 && column > static_cast<int16_t>(x + from);
            if (!hidden && v != palette::kKeyColour) {
                ReferencePoke(s, static_cast<uint16_t>(row * 320 + column), v);
            }
        }
    }
}

TEST_F(AwkwardPlaces, PanelMatchesThePixelLoop)
{
    // Besides ordinary places, these put the panel across the left and right edges, above the top,
    // and near both ends of the signed range, where its columns, rows or hiding bounds wrap.
    const int16_t places[][2] = {
        {275, 50},   {300, 190},   {-5, 10},     {-30000, 204}, {250, 204},    {32720, 50},
        {32727, 50}, {32728, 50},  {32767, 100}, {100, 32748},  {100, 32749},  {32760, 32760},
        {-32768, 0}, {275, -32768}, {0, -1},     {319, 204},
    };
    for (const auto& place : places) {
        // 3 hides nothing, and -1 must look like 0.
        for (int16_t lives : {3, 2, 1, 0, -1}) {
            SCOPED_TRACE(std::to_string(place[0]) + "," + std::to_string(place[1]) + " lives " +
                         std::to_string(lives));
            canvas_ = Canvas();
            workBuffer = pc::Surface{canvas_.data()};
            gameState.lives = lives;
            gameState.score = 0;
            std::vector<uint8_t> want = canvas_;
            DrawStatusPanel(place[0], place[1]);
            ReferencePanel(want, place[0], place[1], lives);
            // The label and the score over it, drawn onto the reference too.
            const std::vector<uint8_t> got = canvas_;
            // Copied into the existing storage, so workBuffer still points at it and the text
            // below goes on top of the reference panel. The text comes last, as it must win
            // wherever it overlaps the panel.
            std::copy(want.begin(), want.end(), canvas_.begin());
            // The text stays at its fixed place wherever the panel is put. It is drawn by the real
            // text code, so this test compares the panel; the glyph shapes have their own test.
            DrawText(MakePString("score"), 276, 75);
            DrawText(MakePString("0"), 280, 85);
            EXPECT_EQ(FirstDifference(got, canvas_), "");
        }
    }
}

TEST_F(AwkwardPlaces, GlyphsMatchThePixelLoop)
{
    // These cut a glyph off at the right and bottom edges. Columns such as 65530 act as -6 once
    // the position has wrapped.
    const uint16_t places[][2] = {{0, 0}, {312, 192}, {319, 199}, {316, 198}, {65530, 150}, {65535, 199},
                                  {65528, 195}, {40000, 10}, {100, 196}};
    for (const auto& place : places) {
        for (uint8_t ch : {uint8_t{'A'}, uint8_t{'#'}, uint8_t{'W'}, uint8_t{8}}) {
            SCOPED_TRACE(std::to_string(place[0]) + "," + std::to_string(place[1]) + " char " + std::to_string(ch));
            canvas_ = Canvas();
            workBuffer = pc::Surface{canvas_.data()};
            std::vector<uint8_t> want = canvas_;
            DrawGlyph(ch, place[0], place[1]);
            for (uint8_t r = 0; r < 8; ++r) {
                // The font has 8 bytes a character, one for each row: 'A' is 65, so its shape is
                // at bytes 520 to 527.
                uint8_t shape = pc::FarByte(romFont, static_cast<uint16_t>(8 * ch + r));
                auto row = static_cast<uint16_t>(place[1] + r);
                for (uint8_t c = 0; c < 8; ++c) {
                    // The row test is needed on top of the 64000 limit. At 65528, 195 the glyph's
                    // row 5 is screen row 200, and 200 * 320 + 65528 wraps to 63992, which is
                    // inside the surface but must not be written.
                    if ((shape & (0x80 >> c)) != 0 && row < 200) {
                        // The colour depends on the row within the glyph and not on the character:
                        // 240 at the top to 247 at the bottom.
                        ReferencePoke(want, static_cast<uint16_t>(row * 320 + place[0] + c),
                                      static_cast<uint8_t>(240 + r));
                    }
                }
            }
            EXPECT_EQ(FirstDifference(canvas_, want), "");
        }
    }
}

} // namespace
