/*
 * Builds whole RGB images in memory for the caller to show, without touching the machine. All
 * drawing ends in Fill, which clips to the image; Text paints characters as small filled squares,
 * and Line and Centred place text on the grid of 8-pixel cells. Text from outside passes through
 * Drawable before it reaches Text, which looks up the shapes without checking the code.
 */
#include "hosts/window/host_screens.h"

#include <cstdio>
#include <cstring>

#include "hosts/common/output/code_page.h"

#include "platform/rom_font.h"

namespace {

void Fill(RgbImage& image, int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    for (int yy = y; yy < y + h; ++yy) {
        for (int xx = x; xx < x + w; ++xx) {
            // Clipping pixel by pixel lets text or a box run over an edge and simply be cut off,
            // without writing outside rgb.
            if (xx >= 0 && xx < image.width && yy >= 0 && yy < image.height) {
                uint8_t* p = &image.rgb[3 * (static_cast<size_t>(yy) * image.width + xx)];
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
        }
    }
}

struct Colour {
    uint8_t r, g, b;
};
constexpr Colour kWhite{255, 255, 255};

// Text (in the code page's codes) in the 8x8 shapes at `scale`, with a
// shadow one scaled pixel down and right.
void Text(RgbImage& image, const std::string& text, int x, int y, int scale, Colour colour = kWhite)
{
    // The whole shadow is drawn before any letter, so one letter's shadow cannot darken its
    // neighbour.
    for (int pass = 0; pass < 2; ++pass) {
        const int offset = pass == 0 ? scale : 0;
        const Colour c = pass == 0 ? Colour{0, 0, 0} : colour;
        for (size_t i = 0; i < text.size(); ++i) {
            // The cast keeps a code above 127 from becoming a negative index where char is signed.
            // Each shape is 8 bytes, one a row, with the top bit leftmost.
            const uint8_t* shape = &pc::kRomFontShapes[static_cast<uint8_t>(text[i]) * 8];
            for (int row = 0; row < 8; ++row) {
                for (int column = 0; column < 8; ++column) {
                    if ((shape[row] & (0x80 >> column)) != 0) {
                        Fill(image, x + offset + (static_cast<int>(i) * 8 + column) * scale,
                             y + offset + row * scale, scale, scale, c.r, c.g, c.b);
                    }
                }
            }
        }
    }
}

} // namespace

RgbImage PausedPicture(const pc::Machine& machine)
{
    RgbImage image = CaptureDisplay(machine);
    // Dimming comes before the box and the word, which keep their full colours. White, 255,
    // becomes 85.
    for (uint8_t& v : image.rgb) {
        v = static_cast<uint8_t>(v / 3);
    }
    const char* word = "PAUSED";
    const int scale = image.width / 160; // 2 on the 320-wide picture
    const int w = static_cast<int>(std::strlen(word)) * 8 * scale;
    const int h = 8 * scale;
    const int x = (image.width - w) / 2;
    const int y = (image.height - h) / 2;
    // The margin is 2 scaled pixels at the left and top and 3 at the right and bottom, where the
    // shadow takes one. On a 320x200 picture the word is 96x16 at (112, 92), and the box 106x26 at
    // (108, 88).
    Fill(image, x - 2 * scale, y - 2 * scale, w + 5 * scale, h + 5 * scale, 24, 24, 48);
    Text(image, word, x, y, scale);
    return image;
}

namespace {

constexpr Colour kBackground{0, 0, 72};
constexpr Colour kTitle{255, 255, 85};
constexpr Colour kPlain{170, 170, 170};
constexpr Colour kMarked{85, 255, 255};
constexpr Colour kBox{0, 0, 160};

RgbImage HallBackground()
{
    RgbImage image{pc::kScreenWidth, pc::kScreenHeight, std::vector<uint8_t>(pc::kScreenWidth * pc::kScreenHeight * 3)};
    Fill(image, 0, 0, pc::kScreenWidth, pc::kScreenHeight, kBackground.r, kBackground.g, kBackground.b);
    const std::string title = "HALL OF FAME";
    // At scale 2 a character is 16 pixels wide: 12 of them take 192, which leaves 64 on each side.
    Text(image, title, (pc::kScreenWidth - static_cast<int>(title.size()) * 16) / 2, 8, 2, kTitle);
    return image;
}

// Text as the shapes can show it: the machine's 8x8 table has the codes
// 0..127 alone, so anything else shows as '?'.
std::string Drawable(const std::string& utf8)
{
    std::string text = PcTextFromUtf8(utf8);
    for (char& c : text) {
        // Without the cast, a signed char would never compare as 128 or more, and such codes would
        // index past the shapes.
        if (static_cast<uint8_t>(c) >= 128) {
            c = '?';
        }
    }
    return text;
}

// A line of text on cell row `row`, from cell column `column`.
void Line(RgbImage& image, const std::string& utf8, int column, int row, Colour colour = kPlain)
{
    Text(image, Drawable(utf8), column * 8, row * 8, 1, colour);
}

void Centred(RgbImage& image, const std::string& utf8, int row, Colour colour = kPlain)
{
    // Counted after conversion, because a UTF-8 character can take several bytes but only one
    // cell. "Press a key" has 11 characters and starts at column 14.
    const int length = static_cast<int>(Drawable(utf8).size());
    Line(image, utf8, (kHallColumns - length) / 2, row, colour);
}

} // namespace

RgbImage NameEntryPicture(const std::string& name, size_t rank, uint32_t score, bool cursor)
{
    RgbImage image = HallBackground();
    Centred(image, "Score " + std::to_string(score) + ": number " + std::to_string(rank) + " of the ten best!", 6,
            kMarked);
    Line(image, "Your name:", 11, 10);
    // The box spans x 76 to 228. A name of 16 letters fills columns 11 to 26, and the cursor after
    // it ends at x 224, still inside.
    Fill(image, 10 * 8 - 4, 12 * 8 - 4, 18 * 8 + 8, 16, kBox.r, kBox.g, kBox.b);
    const std::string shown = Drawable(name);
    Text(image, shown, 11 * 8, 12 * 8, 1, kWhite);
    if (cursor) {
        // The converted name has one byte a cell, so its size gives the cursor's column directly.
        Text(image, "_", (11 + static_cast<int>(shown.size())) * 8, 12 * 8, 1, kTitle);
    }
    Line(image, "Type your name (up to 16 letters)", 3, 17);
    Line(image, "Enter     keep it", 3, 19);
    Line(image, "Esc       keep the name as it was", 3, 20);
    return image;
}

RgbImage HallTablePicture(const std::vector<HallRow>& rows)
{
    RgbImage image = HallBackground();
    // One row is the whole width: mark, rank, name, score, level, day.
    char text[64];
    // The widths match the row format below, so the headings stand over their columns: 1 + 2 + 1 +
    // 16 + 1 + 5 + 1 + 2 + 1 + 10 makes the 40 cells of the screen.
    std::snprintf(text, sizeof text, " %2s %-16s %5s %2s %s", "#", "NAME", "SCORE", "LV", "DATE");
    Text(image, text, 0, 5 * 8, 1, kTitle);
    int line = 7;
    for (const HallRow& row : rows) {
        // Converted before formatting, since %-16s pads by bytes and a multi-byte letter would
        // shift the columns after it.
        const std::string name = Drawable(row.name);
        std::snprintf(text, sizeof text, "%c%2zu %-16s %5u %2u %.10s", row.marked ? '>' : ' ', row.rank,
                      name.c_str(), static_cast<unsigned>(row.score), static_cast<unsigned>(row.level),
                      row.date.c_str());
        Text(image, text, 0, line * 8, 1, row.marked ? kMarked : kPlain);
        line += 1;
    }
    if (rows.empty()) {
        Centred(image, "No finished games yet", 10);
    }
    Centred(image, "Press a key", 22, kTitle);
    return image;
}
