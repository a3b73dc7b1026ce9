// The title picture, the stone logo and the banner plate: their sizes, the
// colours they may use, the layout of the title, and the title as the game
// shows it.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "assets/palette.h"
#include "assets/palette_plan.h"
#include "assets/pictures.h"
#include "assets/title.h"
#include "hosts/common/output/display_image.h"
#include "test_support.h"

namespace {

struct Picture {
    const char* name;
    pc::FarBytes picture;
    int width;
    int height;
};

const Picture kTitle{"TitlePicture", kTitlePicture, kTitlePictureWidth, kTitlePictureHeight};
const Picture kLogo{"LogoPicture", kLogoPicture, kLogoPictureWidth, kLogoPictureHeight};
const Picture kBanner{"BannerPicture", kBannerPicture, kBannerPictureWidth, kBannerPictureHeight};

uint8_t Pixel(const Picture& p, int x, int y)
{
    return pc::FarByte(p.picture, static_cast<uint16_t>(y * p.width + x));
}

std::set<int> EntriesUsed(const Picture& p)
{
    std::set<int> used;
    for (int i = 0; i < p.width * p.height; ++i) {
        used.insert(pc::FarByte(p.picture, static_cast<uint16_t>(i)));
    }
    return used;
}

bool StoredBlack(int entry)
{
    for (int c = 0; c < 3; ++c) {
        if (pc::FarByte(kGamePalette, static_cast<uint16_t>(3 * entry + c)) != 0) {
            return false;
        }
    }
    return true;
}

bool Background(uint8_t v)
{
    return v == palette::kBlack || v == palette::kSecondBlack;
}

bool Lavender(uint8_t v)
{
    return palette::kLavenderGrey.Holds(v);
}

} // namespace

TEST(LargePictures, HaveTheirSizes)
{
    const struct {
        Picture picture;
        int width, height;
    } cases[] = {{kTitle, 320, 200}, {kLogo, 252, 78}, {kBanner, 146, 38}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.picture.width, c.width) << c.picture.name;
        EXPECT_EQ(c.picture.height, c.height) << c.picture.name;
    }
}

// Every entry a picture uses must show a colour of the stored palette (or
// be one of the black entries kept for backgrounds), and none may lie in
// the ranges the game redefines or never shows.
TEST(LargePictures, UseOnlyEntriesTheyMayShow)
{
    const struct {
        Picture picture;
        std::set<int> blacks;
        std::vector<std::pair<int, int>> forbidden;
    } cases[] = {
        {kTitle, {0, 93}, {{206, 223}, {225, 239}, {241, 247}, {255, 255}}},
        {kLogo, {0, 24, 224}, {{206, 223}, {225, 255}}},
        {kBanner, {0, 24, 224}, {{206, 223}, {225, 255}}},
    };
    for (const auto& c : cases) {
        for (int entry : EntriesUsed(c.picture)) {
            EXPECT_TRUE(!StoredBlack(entry) || c.blacks.count(entry) == 1)
                << c.picture.name << " uses entry " << entry << ", which the palette leaves black";
            for (auto [first, last] : c.forbidden) {
                EXPECT_FALSE(entry >= first && entry <= last) << c.picture.name << " uses entry " << entry;
            }
        }
    }
}

TEST(TitlePicture, UsesAboutSeventyEntriesMostlyLavenderAndVioletGrey)
{
    std::set<int> used = EntriesUsed(kTitle);
    EXPECT_GE(used.size(), 65u);
    EXPECT_LE(used.size(), 75u);
    for (int entry : {0, 93, 240, 248, 249, 250, 251}) {
        EXPECT_EQ(used.count(entry), 1u) << "entry " << entry << " is missing";
    }
    int coloured = 0;
    int greys = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            uint8_t v = Pixel(kTitle, x, y);
            coloured += Background(v) ? 0 : 1;
            greys += Lavender(v) || palette::kVioletGrey.Holds(v) ? 1 : 0;
        }
    }
    EXPECT_GT(greys * 4, coloured * 3) << greys << " of " << coloured << " pixels";
}

// The bands of the title, top to bottom, with black rows between them.
TEST(TitlePicture, KeepsItsBands)
{
    auto blackRow = [](int y) {
        for (int x = 0; x < 320; ++x) {
            if (!Background(Pixel(kTitle, x, y))) {
                return false;
            }
        }
        return true;
    };
    for (auto [first, last] : {std::pair{0, 8}, {92, 93}, {99, 105}, {155, 157}, {163, 164}, {199, 199}}) {
        for (int y = first; y <= last; ++y) {
            EXPECT_TRUE(blackRow(y)) << "row " << y;
        }
    }
    // The heading fills rows 9 to 91 and columns 23 to 292.
    int left = 320, right = -1, top = 200, bottom = -1;
    for (int y = 0; y < 94; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (!Background(Pixel(kTitle, x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    EXPECT_EQ(left, 23);
    EXPECT_EQ(right, 292);
    EXPECT_EQ(top, 9);
    EXPECT_EQ(bottom, 91);
    // The legend's reserved entries (the player's 240, the BONUS sign's
    // 248..251) stay within the legend.
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            uint8_t v = Pixel(kTitle, x, y);
            if (v == 240 || (v >= 248 && v <= 251)) {
                ASSERT_TRUE(y >= 106 && y <= 154) << "entry " << int{v} << " at " << x << "," << y;
            }
        }
    }
}

// The legend shows the game's own drop, shot, BONUS sign and magic sign,
// pixel for pixel: the title is drawn again whenever they change.
TEST(TitlePicture, LegendShowsTheGamesOwnSprites)
{
    const Picture sprites[] = {
        {"DropSprite", kDropSprite, kDropSpriteWidth, kDropSpriteHeight},
        {"ShotSprite", kShotSprite, kShotSpriteWidth, kShotSpriteHeight},
        {"BonusSignSprite", kBonusSignSprite, kBonusSignSpriteWidth, kBonusSignSpriteHeight},
        {"MagicSignSprite", kMagicSignSprite, kMagicSignSpriteWidth, kMagicSignSpriteHeight},
    };
    auto shownAt = [](const Picture& sprite, int x0, int y0) {
        for (int y = 0; y < sprite.height; ++y) {
            for (int x = 0; x < sprite.width; ++x) {
                uint8_t v = Pixel(sprite, x, y);
                if (v != 38 && Pixel(kTitle, x0 + x, y0 + y) != v) {
                    return false;
                }
            }
        }
        return true;
    };
    for (const Picture& sprite : sprites) {
        int found = 0;
        for (int y0 = 106; y0 + sprite.height <= 155; ++y0) {
            for (int x0 = 0; x0 + sprite.width <= 320; ++x0) {
                found += shownAt(sprite, x0, y0) ? 1 : 0;
            }
        }
        EXPECT_EQ(found, 1) << sprite.name;
    }
}

// Two columns of three entries: the texts of an entry stand on the same
// rows in both columns, and in each column every entry's equals sign (its
// first light-cyan pixel) starts at the same column.
TEST(TitlePicture, LegendEntriesLineUp)
{
    struct Band {
        int top, bottom;
        int first[2]; // leftmost light-cyan column in the left and right half
    };
    std::vector<Band> bands;
    for (int y = 106; y <= 154; ++y) {
        int first[2] = {-1, -1};
        for (int x = 319; x >= 0; --x) {
            if (Pixel(kTitle, x, y) == 11) {
                first[x < 160 ? 0 : 1] = x;
            }
        }
        if (first[0] < 0 && first[1] < 0) {
            continue;
        }
        if (bands.empty() || bands.back().bottom < y - 1) {
            bands.push_back({y, y, {first[0], first[1]}});
        }
        Band& band = bands.back();
        band.bottom = y;
        for (int c = 0; c < 2; ++c) {
            EXPECT_GE(first[c], 0) << "row " << y << ": one column has no text";
            if (band.first[c] < 0 || (first[c] >= 0 && first[c] < band.first[c])) {
                band.first[c] = first[c];
            }
        }
    }
    ASSERT_EQ(bands.size(), 3u);
    for (const Band& band : bands) {
        EXPECT_EQ(band.first[0], bands[0].first[0]) << "rows " << band.top << ".." << band.bottom;
        EXPECT_EQ(band.first[1], bands[0].first[1]) << "rows " << band.top << ".." << band.bottom;
    }
}

TEST(TitlePicture, BarsAreLavenderAndBrightestAlongTheirMiddleRow)
{
    const struct {
        int top, left, right;
    } bars[] = {{94, 26, 291}, {158, 28, 291}};
    for (const auto& bar : bars) {
        for (int x = 0; x < 320; ++x) {
            uint8_t middle = Pixel(kTitle, x, bar.top + 2);
            bool inside = x >= bar.left && x <= bar.right;
            EXPECT_EQ(Lavender(middle), inside) << "bar at row " << bar.top << ", column " << x;
            for (int r = 0; r < 5; ++r) {
                uint8_t v = Pixel(kTitle, x, bar.top + r);
                if (r != 2 && !Background(v)) {
                    EXPECT_TRUE(Lavender(v) && inside && v > middle)
                        << "bar at row " << bar.top << ", column " << x << ", row " << r;
                }
            }
        }
    }
}

TEST(TitlePicture, CreditLinesAreCentred)
{
    struct Line {
        int top, bottom, left, right;
    };
    std::vector<Line> lines; // runs of inked rows under the second bar
    for (int y = 165; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (Background(Pixel(kTitle, x, y))) {
                continue;
            }
            if (lines.empty() || lines.back().bottom < y - 1) {
                lines.push_back({y, y, x, x});
            }
            Line& line = lines.back();
            line.bottom = y;
            line.left = std::min(line.left, x);
            line.right = std::max(line.right, x);
        }
    }
    ASSERT_EQ(lines.size(), 3u);
    for (const Line& line : lines) {
        // The shadow adds a column on the right.
        EXPECT_LE(std::abs(line.left - (320 - line.right)), 1) << "rows " << line.top << ".." << line.bottom;
    }
    EXPECT_GT(lines[2].bottom - lines[2].top, lines[0].bottom - lines[0].top) << "the last line is taller";
}

// The game shows the title byte for byte through the stored palette.
TEST(TitlePicture, IsTheFirstPictureTheGameShows)
{
    std::string dir = TempDir("title");
    WriteFile(dir + "/s.txt", "0 key space\n");
    RunResult run = RunGame(
        {"--headless", "--seed", "1", "--script", dir + "/s.txt", "--frames", dir + "/frames", "--max-frames", "1"});
    EXPECT_EQ(run.exitCode, pc::kExitBreak) << "--max-frames ends the run: " << run.err;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, (dir + "/frames/000001.png").c_str()), 0);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
    ASSERT_EQ(image.width, 320u);
    ASSERT_EQ(image.height, 200u);
    int wrong = 0;
    for (int i = 0; i < 64000; ++i) {
        uint8_t v = pc::FarByte(kTitlePicture, static_cast<uint16_t>(i));
        for (int c = 0; c < 3; ++c) {
            uint8_t dac = pc::FarByte(kGamePalette, static_cast<uint16_t>(3 * v + c));
            wrong += rgb[3 * i + c] == Dac6To8(dac) ? 0 : 1;
        }
    }
    EXPECT_EQ(wrong, 0);
    std::filesystem::remove_all(dir);
}
