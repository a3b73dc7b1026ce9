// artgen: draws the title picture, the stone logo and the banner plate.
// Usage: artgen ART_DIR
//
// Reads the pixel fonts and the two legend pictures in ART_DIR/src and the
// game's own sprites in ART_DIR, and writes TitlePicture.png,
// LogoPicture.png and BannerPicture.png into ART_DIR. The PNG files are the
// sources the build converts: touch them up in an image editor, or change
// the fonts or this program and draw them again. Light always falls from
// the top left.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "assets/palette_plan.h"
#include "tools/picture_io.h"

namespace {

// ---------------------------------------------------------------------------
// Palette entries: the colour plan of assets/palette_plan.h

using palette::kBlack;
using palette::kDarkCyan;
using palette::kGrey;
using palette::kLightCyan;
using palette::kLightGrey;
using palette::kSecondBlack;

// ---------------------------------------------------------------------------
// Pictures and masks

IndexedPicture NewPicture(int width, int height, uint8_t fill)
{
    IndexedPicture p;
    p.width = width;
    p.height = height;
    p.pixels.assign(static_cast<size_t>(width) * height, fill);
    return p;
}

void Put(IndexedPicture& p, int x, int y, uint8_t v)
{
    if (x >= 0 && y >= 0 && x < p.width && y < p.height) {
        p.pixels[static_cast<size_t>(y) * p.width + x] = v;
    }
}

uint8_t At(const IndexedPicture& p, int x, int y)
{
    return p.pixels[static_cast<size_t>(y) * p.width + x];
}

void FillRect(IndexedPicture& p, int x0, int y0, int x1, int y1, uint8_t v)
{
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            Put(p, x, y, v);
        }
    }
}

// Copies a keyed picture: palette::kKeyColour pixels leave the background.
void Blit(IndexedPicture& p, const IndexedPicture& sprite, int x0, int y0)
{
    for (int y = 0; y < sprite.height; ++y) {
        for (int x = 0; x < sprite.width; ++x) {
            uint8_t v = At(sprite, x, y);
            if (v != palette::kKeyColour) {
                Put(p, x0 + x, y0 + y, v);
            }
        }
    }
}

// Which pixels of a shape are inked.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> on;

    Mask() = default;
    Mask(int w, int h) : width(w), height(h), on(static_cast<size_t>(w) * h, 0) {}
    bool At(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && on[static_cast<size_t>(y) * width + x] != 0;
    }
    void Set(int x, int y)
    {
        if (x >= 0 && y >= 0 && x < width && y < height) {
            on[static_cast<size_t>(y) * width + x] = 1;
        }
    }
};

// Where a pixel lies on its shape, as light from the top left sees it.
enum class Edge { Inside, Lit, Shaded, Both };

Edge EdgeOf(const Mask& m, int x, int y)
{
    bool lit = !m.At(x - 1, y) || !m.At(x, y - 1);
    bool shaded = !m.At(x + 1, y) || !m.At(x, y + 1);
    if (lit && shaded) {
        return Edge::Both;
    }
    return lit ? Edge::Lit : shaded ? Edge::Shaded : Edge::Inside;
}

// ---------------------------------------------------------------------------
// Pixel fonts (assets/art/src/*_font.txt)

struct Glyph {
    int width = 0;
    std::vector<std::string> rows;
    std::string marks; // per row: ' ' fixed, 'u' upper half, 'l' lower half, 'a' even
};

struct Font {
    int height = 0;
    int split = 50; // percent of the extra rows that go to the upper half
    int gap = 1;
    int space = 4;
    std::map<char, Glyph> glyphs;
};

bool LoadFont(const std::string& path, Font& font, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    font = Font{};
    Glyph* glyph = nullptr;
    std::string line;
    int lineNumber = 0;
    auto fail = [&](const std::string& message) {
        error = path + ":" + std::to_string(lineNumber) + ": " + message;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == ';') {
            glyph = nullptr;
            continue;
        }
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "glyph") {
            if (line.size() != 7 || line[5] != ' ') {
                return fail("a glyph line is 'glyph' and one character");
            }
            glyph = &font.glyphs[line[6]];
            *glyph = Glyph{};
            continue;
        }
        if (glyph == nullptr) {
            int* setting = word == "height" ? &font.height
                           : word == "split" ? &font.split
                           : word == "gap"   ? &font.gap
                           : word == "space" ? &font.space
                                             : nullptr;
            if (setting == nullptr || !(words >> *setting)) {
                return fail("unknown line '" + line + "'");
            }
            continue;
        }
        std::string mark = " ";
        words >> mark;
        if (word.find_first_not_of("#.") != std::string::npos || mark.size() != 1 ||
            std::string(" ula").find(mark[0]) == std::string::npos) {
            return fail("a glyph row is # and . with an optional mark u, l or a");
        }
        if (!glyph->rows.empty() && static_cast<int>(word.size()) != glyph->width) {
            return fail("rows of one glyph must have the same width");
        }
        glyph->width = static_cast<int>(word.size());
        glyph->rows.push_back(word);
        glyph->marks += mark;
    }
    if (font.height <= 0) {
        return fail("no height");
    }
    for (const auto& [ch, g] : font.glyphs) {
        bool upper = g.marks.find('u') != std::string::npos;
        bool lower = g.marks.find('l') != std::string::npos;
        bool even = g.marks.find('a') != std::string::npos;
        if (static_cast<int>(g.rows.size()) != font.height || upper != lower || (upper && even)) {
            error = path + ": glyph '" + std::string(1, ch) + "' needs " + std::to_string(font.height) +
                    " rows, and u rows with l rows or else a rows";
            return false;
        }
    }
    return true;
}

// The source row of each row of a glyph drawn `height` rows tall: the
// marked rows are repeated, the extra rows shared out evenly among them.
std::vector<int> StretchedRows(const Font& font, const Glyph& glyph, int height)
{
    int extra = std::max(0, height - font.height);
    bool halves = glyph.marks.find('u') != std::string::npos;
    std::string groups = halves ? "ul" : glyph.marks.find('a') != std::string::npos ? "a" : "";
    std::vector<int> repeats(glyph.rows.size(), 1);
    if (groups.empty()) {
        groups = "*"; // no marks: every row stretches
    }
    int upperShare = (extra * font.split + 50) / 100;
    for (char group : groups) {
        int share = !halves ? extra : group == 'u' ? upperShare : extra - upperShare;
        std::vector<size_t> members;
        for (size_t r = 0; r < glyph.rows.size(); ++r) {
            if (group == '*' || glyph.marks[r] == group) {
                members.push_back(r);
            }
        }
        int n = static_cast<int>(members.size());
        for (int j = 0; j < n; ++j) {
            repeats[members[j]] += (j + 1) * share / n - j * share / n;
        }
    }
    std::vector<int> rows;
    for (size_t r = 0; r < glyph.rows.size(); ++r) {
        rows.insert(rows.end(), repeats[r], static_cast<int>(r));
    }
    return rows;
}

struct TextLayout {
    int height;
    int gap;
    int space;
};

TextLayout DefaultLayout(const Font& font)
{
    return TextLayout{font.height, font.gap, font.space};
}

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "artgen: %s\n", message.c_str());
    std::exit(1);
}

const Glyph& GlyphOf(const Font& font, char ch)
{
    auto it = font.glyphs.find(ch);
    if (it == font.glyphs.end()) {
        Fail(std::string("the font has no glyph '") + ch + "'");
    }
    return it->second;
}

int TextWidth(const Font& font, const std::string& text, const TextLayout& layout)
{
    int width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        width += text[i] == ' ' ? layout.space : GlyphOf(font, text[i]).width;
        if (i + 1 < text.size()) {
            width += layout.gap;
        }
    }
    return width;
}

Mask TextMask(const Font& font, const std::string& text, const TextLayout& layout)
{
    if (layout.height < font.height) {
        Fail("text of " + std::to_string(layout.height) + " rows in a font of " + std::to_string(font.height));
    }
    Mask m(TextWidth(font, text, layout), layout.height);
    int x = 0;
    for (char ch : text) {
        if (ch == ' ') {
            x += layout.space + layout.gap;
            continue;
        }
        const Glyph& g = GlyphOf(font, ch);
        std::vector<int> rows = StretchedRows(font, g, layout.height);
        for (int y = 0; y < layout.height; ++y) {
            for (int c = 0; c < g.width; ++c) {
                if (g.rows[rows[y]][c] == '#') {
                    m.Set(x + c, y);
                }
            }
        }
        x += g.width + layout.gap;
    }
    return m;
}

Mask TextMask(const Font& font, const std::string& text)
{
    return TextMask(font, text, DefaultLayout(font));
}

// Draws the inked pixels of a mask at (x0, y0) in colours chosen per pixel.
template <typename Colour>
void Paint(IndexedPicture& p, const Mask& m, int x0, int y0, Colour colour)
{
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            if (m.At(x, y)) {
                Put(p, x0 + x, y0 + y, colour(x, y));
            }
        }
    }
}

// Draws a mask's shadow: the shape moved by (dx, dy), where it does not
// cover itself, in colours chosen by the row of the shape.
template <typename Colour>
void Shadow(IndexedPicture& p, const Mask& m, int x0, int y0, int dx, int dy, Colour colour)
{
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            if (m.At(x, y) && !m.At(x + dx, y + dy)) {
                Put(p, x0 + x + dx, y0 + y + dy, colour(y));
            }
        }
    }
}

void Shadow(IndexedPicture& p, const Mask& m, int x0, int y0, int dx, int dy, uint8_t colour)
{
    Shadow(p, m, x0, y0, dx, dy, [colour](int) { return colour; });
}

// Lavender capitals with a rim: bright on the edges that face the light,
// dark on the others, over a tone that changes from row to row.
void PaintRimmed(IndexedPicture& p, const Mask& m, int x0, int y0, const std::vector<int>& rowTone, int rim)
{
    Paint(p, m, x0, y0, [&](int x, int y) {
        int k = rowTone[y];
        switch (EdgeOf(m, x, y)) {
        case Edge::Lit: k -= rim; break;
        case Edge::Shaded: k += rim; break;
        case Edge::Both: k += 1; break;
        case Edge::Inside: break;
        }
        return palette::kLavenderGrey.Step(k);
    });
}

// ---------------------------------------------------------------------------
// The game's sprites, with simple stand-ins while one is missing

IndexedPicture StandIn(int width, int height, uint8_t colour)
{
    IndexedPicture p = NewPicture(width, height, palette::kKeyColour);
    FillRect(p, 1, 1, width - 2, height - 2, colour);
    return p;
}

IndexedPicture LoadSprite(const std::string& dir, const std::string& name, int width, int height,
                          uint8_t standInColour)
{
    for (const char* ext : {".grid", ".png"}) {
        IndexedPicture p;
        std::string error;
        if (LoadPicture(dir + "/" + name + ext, p, error)) {
            return p;
        }
    }
    std::fprintf(stderr, "artgen: %s not found, drawing a stand-in\n", name.c_str());
    return StandIn(width, height, standInColour);
}

struct Fonts {
    Font heading;
    Font display;
    Font small;
    Font narrow;
    Font banner;
};

// ---------------------------------------------------------------------------
// kTitlePicture

constexpr int kHeadingTop = 9;
constexpr int kHeadingLeft = 23;
constexpr int kHeadingRight = 292;
constexpr int kHeadingDepth = 3; // rows of the extruded side under the letters
constexpr int kHeadingSide = 1;  // columns of it right of the letters

// How far a pixel of a shape lies from its edge in one direction: 1 on the
// edge itself, up to `most`.
int Depth(const Mask& m, int x, int y, int dx, int dy, int most)
{
    int d = 1;
    while (d < most && m.At(x + d * dx, y + d * dy)) {
        ++d;
    }
    return d;
}

// A 2x2 ordered dither: a fraction f of four (0..3) sets the pixels whose
// threshold lies below f.
constexpr int kDither[2][2] = {{0, 2}, {3, 1}};

// Raised capitals lit from the top left: a face that darkens gently from
// top to foot, a two-pixel bevel bright on the edges that face the light
// and dark on the others, and a violet side under and right of each letter,
// with black between the letters.
void DrawHeading(IndexedPicture& p, const Font& font, const std::string& text)
{
    int faceHeight = 92 - kHeadingTop - kHeadingDepth;
    TextLayout layout{faceHeight, font.gap, 0};
    int noSpace = TextWidth(font, text, layout);
    int spaces = static_cast<int>(std::count(text.begin(), text.end(), ' '));
    int width = kHeadingRight - kHeadingLeft + 1 - kHeadingSide;
    layout.space = spaces > 0 ? (width - noSpace) / spaces : 0;
    Mask face = TextMask(font, text, layout);
    // The side, deepest layer first so that the nearer layers cover it: the
    // faces turned down catch a little light, those turned right less, and
    // less still toward the foot of the letters.
    for (int d = kHeadingDepth; d >= 1; --d) {
        int dx = std::min(d, kHeadingSide);
        Paint(p, face, kHeadingLeft + dx, kHeadingTop + d, [&](int x, int y) {
            bool underFace = face.At(x + dx, y + d - 1);
            return underFace ? palette::kVioletGrey.Step(d) : palette::kVioletGrey.Step(3 + d + 2 * y / faceHeight);
        });
    }
    Paint(p, face, kHeadingLeft, kHeadingTop, [&](int x, int y) {
        // Tones 2 to 6 from top to foot, the steps between them dithered.
        int sixteenths = 32 + 64 * y / (faceHeight - 1);
        int tone = sixteenths / 16 + ((sixteenths % 16) * 4 / 16 > kDither[y % 2][x % 2] ? 1 : 0);
        int lit = std::min(Depth(face, x, y, 0, -1, 3), Depth(face, x, y, -1, 0, 3));
        int shaded = std::min(Depth(face, x, y, 0, 1, 3), Depth(face, x, y, 1, 0, 3));
        if (lit == 1 && shaded == 1) {
            return palette::kLavenderGrey.Step(tone + 1);
        }
        if (lit == 1) {
            return palette::kLavenderGrey.Step(0);
        }
        if (shaded == 1) {
            return palette::kLavenderGrey.Step(tone + 5);
        }
        if (lit == 2) {
            return palette::kLavenderGrey.Step(1);
        }
        if (shaded == 2) {
            return palette::kLavenderGrey.Step(tone + 3);
        }
        return palette::kLavenderGrey.Step(tone);
    });
}

// A polished bar, brightest along its middle row, its ends rounded and
// dimmer.
void DrawBar(IndexedPicture& p, int top, int left, int right)
{
    const int tones[5] = {6, 3, 0, 3, 8};
    for (int r = 0; r < 5; ++r) {
        int inset = r == 2 ? 0 : r == 1 || r == 3 ? 1 : 2;
        for (int x = left + inset; x <= right - inset; ++x) {
            int fromEnd = std::min(x - left, right - x);
            int dim = fromEnd < 3 ? 3 - fromEnd : 0;
            Put(p, x, top + r, palette::kLavenderGrey.Step(tones[r] + dim));
        }
    }
}

void DrawLegendText(IndexedPicture& p, const Font& font, const std::string& text, int x, int middle)
{
    Mask m = TextMask(font, text);
    int y0 = middle - m.height / 2;
    Paint(p, m, x, y0, [&](int, int y) { return y < 2 ? kLightGrey : y < 5 ? kLightCyan : kDarkCyan; });
}

// Credit lines: lavender letters that darken downwards, with a shadow.
void DrawCreditLine(IndexedPicture& p, const Font& font, const TextLayout& layout, const std::string& text,
                    int top, int brightest)
{
    Mask m = TextMask(font, text, layout);
    int x0 = (p.width - m.width) / 2;
    Shadow(p, m, x0, top, 1, 1, [&](int y) { return palette::kVioletGrey.Step(7 + 2 * y / std::max(1, m.height - 1)); });
    Paint(p, m, x0, top, [&](int, int y) { return palette::kLavenderGrey.Step(brightest + 5 * y / std::max(1, m.height - 1)); });
}

IndexedPicture DrawTitle(const Fonts& fonts, const std::map<std::string, IndexedPicture>& icons)
{
    IndexedPicture p = NewPicture(320, 200, kBlack);
    DrawHeading(p, fonts.heading, "BRODENHAIM RAIDER");
    DrawBar(p, 94, 26, 291);
    FillRect(p, 0, 100, 319, 156, kSecondBlack);

    // The legend: three rows, the same in both columns; in each column the
    // icons are centred on one line, the equals signs and the texts start
    // at one column.
    struct Column {
        int iconCentre, equals, text;
    };
    const Column left{46, 70, 80};
    const Column right{172, 196, 206};
    const int rowMiddle[3] = {113, 130, 147};
    auto entry = [&](const Column& c, int row, const std::string& icon, int iconMiddle, const std::string& text) {
        const IndexedPicture& pic = icons.at(icon);
        Blit(p, pic, c.iconCentre - pic.width / 2, iconMiddle - pic.height / 2);
        DrawLegendText(p, fonts.small, "=", c.equals, rowMiddle[row]);
        DrawLegendText(p, fonts.small, text, c.text, rowMiddle[row]);
    };
    // The drop hangs from the top of the legend, its round belly beside
    // the text; the player stands on the legend's last row.
    entry(left, 0, "drop", 114, "CATCH THEM");
    entry(left, 1, "heart", rowMiddle[1] + 2, "FULL ENERGY");
    entry(left, 2, "magic", rowMiddle[2], "MAGIC BONUS");
    entry(right, 0, "shot", rowMiddle[0], "AMMUNITION");
    entry(right, 1, "bonus", rowMiddle[1], "+100 POINTS");
    entry(right, 2, "player", 145, "STEER BY MOUSE");

    DrawBar(p, 158, 28, 291);
    DrawCreditLine(p, fonts.small, DefaultLayout(fonts.small), "CODE GRIMWOOD & KOI   GFX BOLANT, SKOLDIX & ZEB",
                   165, 2);
    DrawCreditLine(p, fonts.small, DefaultLayout(fonts.small), "MUSIC TORVAL & WENDARO   TRUMO '96 32K GAME", 175,
                   2);
    TextLayout tall{14, fonts.narrow.gap, fonts.narrow.space};
    DrawCreditLine(p, fonts.narrow, tall, "A VELVET RAKERS PRODUCTION", 184, 0);
    return p;
}

// ---------------------------------------------------------------------------
// kLogoPicture and kBannerPicture

// The rim of a plate, from the outside in, on each of its four sides.
struct Bevel {
    std::vector<uint8_t> top, left, bottom, right;
};

// A plate with a bevelled rim, its corners mitred and rounded off.
void DrawPlate(IndexedPicture& p, const Bevel& bevel, uint8_t face)
{
    int w = p.width;
    int h = p.height;
    int rim = static_cast<int>(bevel.top.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The nearest side wins; on a mitre the top and bottom win.
            const std::pair<int, const std::vector<uint8_t>*> sides[4] = {
                {y, &bevel.top}, {h - 1 - y, &bevel.bottom}, {x, &bevel.left}, {w - 1 - x, &bevel.right}};
            const auto* nearest = &sides[0];
            for (const auto& side : sides) {
                if (side.first < nearest->first) {
                    nearest = &side;
                }
            }
            Put(p, x, y, nearest->first < rim ? (*nearest->second)[nearest->first] : face);
        }
    }
    for (int x : {0, w - 1}) {
        for (int y : {0, h - 1}) {
            Put(p, x, y, kBlack);
        }
    }
}

// Smooth value noise in 0..255, the same for the same arguments.
int Noise(int x, int y, int cell, uint32_t seed)
{
    auto hash = [seed](int i, int j) {
        uint32_t h = static_cast<uint32_t>(i) * 374761393u + static_cast<uint32_t>(j) * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return static_cast<int>((h ^ (h >> 16)) & 255);
    };
    int i = x / cell;
    int j = y / cell;
    int fx = x % cell;
    int fy = y % cell;
    int top = hash(i, j) * (cell - fx) + hash(i + 1, j) * fx;
    int bottom = hash(i, j + 1) * (cell - fx) + hash(i + 1, j + 1) * fx;
    return (top * (cell - fy) + bottom * fy) / (cell * cell);
}

// A crack in the stone along a polyline: a dark line, lit on its lower side
// where its far wall catches the light.
void Crack(IndexedPicture& p, const std::vector<std::pair<int, int>>& points)
{
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        auto [x0, y0] = points[i];
        auto [x1, y1] = points[i + 1];
        int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int t = 0; t <= steps; ++t) {
            int x = x0 + (x1 - x0) * t / std::max(1, steps);
            int y = y0 + (y1 - y0) * t / std::max(1, steps);
            Put(p, x, y, palette::kSlate.Step(9));
            if (y + 1 < p.height && At(p, x, y + 1) != palette::kSlate.Step(9)) {
                Put(p, x, y + 1, palette::kSlate.Step(0));
            }
        }
    }
}

// A groove cut into the stone from x0 to x1 on row y, ending in small
// diamonds: dark where its upper wall is in shadow, light along its lower
// wall.
void Groove(IndexedPicture& p, int x0, int x1, int y)
{
    for (int x = x0 + 3; x <= x1 - 3; ++x) {
        Put(p, x, y, palette::kSlate.Step(9));
        Put(p, x, y + 1, kGrey);
    }
    for (int cx : {x0, x1}) {
        Put(p, cx, y - 1, palette::kSlate.Step(9));
        Put(p, cx - 1, y, palette::kSlate.Step(9));
        Put(p, cx, y, palette::kSlate.Step(10));
        Put(p, cx + 1, y, kGrey);
        Put(p, cx, y + 1, kGrey);
    }
}

IndexedPicture DrawLogo(const Fonts& fonts)
{
    IndexedPicture p = NewPicture(252, 78, kBlack);
    const uint8_t face = palette::kSlate.Step(2);
    DrawPlate(p,
              Bevel{{kLightGrey, kLightGrey, kGrey, kGrey, palette::kSlate.Step(0)},
                    {kLightGrey, kGrey, kGrey, palette::kSlate.Step(0), palette::kSlate.Step(0)},
                    {palette::kSlate.Step(11), palette::kSlate.Step(9), palette::kSlate.Step(8), palette::kSlate.Step(8), palette::kSlate.Step(5)},
                    {palette::kSlate.Step(10), palette::kSlate.Step(7), palette::kSlate.Step(6), palette::kSlate.Step(6), palette::kSlate.Step(4)}},
              face);
    // Weathered stone: broad, soft patches a shade lighter or darker, with
    // no lone specks.
    auto stone = [](int x, int y) {
        int n = (Noise(x, y, 14, 1) * 3 + Noise(x, y, 6, 2)) / 4;
        return n < 95 ? 3 : n > 160 ? 1 : 2;
    };
    for (int y = 5; y < p.height - 5; ++y) {
        for (int x = 5; x < p.width - 5; ++x) {
            int k = stone(x, y);
            if (k != stone(x - 1, y) && k != stone(x + 1, y) && k != stone(x, y - 1) && k != stone(x, y + 1)) {
                k = stone(x - 1, y);
            }
            Put(p, x, y, palette::kSlate.Step(k));
        }
    }
    Crack(p, {{5, 60}, {9, 63}, {12, 62}, {16, 67}, {18, 72}});
    Crack(p, {{246, 9}, {241, 12}, {238, 11}, {234, 15}});
    TextLayout layout{28, 4, 0};
    Mask top = TextMask(fonts.display, "BRODENHAIM", layout);
    Mask bottom = TextMask(fonts.display, "RAIDER", layout);
    int topX = (p.width - top.width) / 2;
    int bottomX = (p.width - bottom.width) / 2;
    Groove(p, topX, bottomX - 9, 55);
    Groove(p, bottomX + bottom.width + 8, topX + top.width - 1, 55);
    std::vector<int> tones(28);
    for (int y = 0; y < 28; ++y) {
        tones[y] = 1 + 4 * y / 27;
    }
    for (auto [m, x0, y0] : {std::tuple{&top, topX, 8}, std::tuple{&bottom, bottomX, 42}}) {
        Shadow(p, *m, x0, y0, 1, 1, palette::kSlate.Step(8));
        Shadow(p, *m, x0, y0, 2, 2, palette::kSlate.Step(6));
        PaintRimmed(p, *m, x0, y0, tones, 2);
    }
    return p;
}

IndexedPicture DrawBanner(const Fonts& fonts)
{
    IndexedPicture p = NewPicture(146, 38, kBlack);
    DrawPlate(p,
              Bevel{{palette::kLavenderGrey.Step(4), palette::kVioletGrey.Step(1), palette::kVioletGrey.Step(9)},
                    {palette::kLavenderGrey.Step(5), palette::kVioletGrey.Step(2), palette::kVioletGrey.Step(9)},
                    {palette::kVioletGrey.Step(9), palette::kVioletGrey.Step(8), palette::kVioletGrey.Step(4)},
                    {palette::kVioletGrey.Step(9), palette::kVioletGrey.Step(7), palette::kVioletGrey.Step(4)}},
              palette::kVioletGrey.Step(6));
    // A rivet in each corner.
    for (int x : {5, p.width - 7}) {
        for (int y : {5, p.height - 7}) {
            Put(p, x, y, palette::kLavenderGrey.Step(2));
            Put(p, x + 1, y, palette::kLavenderGrey.Step(5));
            Put(p, x, y + 1, palette::kLavenderGrey.Step(5));
            Put(p, x + 1, y + 1, palette::kVioletGrey.Step(9));
        }
    }
    const char* lines[2] = {"CATCH THE DROPS", "WATCH THE ROLLER"};
    for (int i = 0; i < 2; ++i) {
        Mask m = TextMask(fonts.banner, lines[i]);
        int x0 = (p.width - m.width) / 2;
        int y0 = 6 + i * 14;
        Shadow(p, m, x0, y0, 1, 1, kBlack);
        Paint(p, m, x0, y0, [&](int x, int y) {
            int k = y < 3 ? 0 : y < 7 ? 1 : 3;
            return palette::kLavenderGrey.Step(EdgeOf(m, x, y) == Edge::Shaded ? k + 2 : k);
        });
    }
    return p;
}

bool Save(const std::string& dir, const std::string& name, const IndexedPicture& p)
{
    std::string error;
    if (!SaveIndexedPng(dir + "/" + name + ".png", p, error)) {
        std::fprintf(stderr, "artgen: %s\n", error.c_str());
        return false;
    }
    std::set<uint8_t> used(p.pixels.begin(), p.pixels.end());
    std::printf("%s.png: %dx%d, %zu palette entries\n", name.c_str(), p.width, p.height, used.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: artgen ART_DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    Fonts fonts;
    std::string error;
    for (auto [font, name] : {std::pair{&fonts.heading, "heading"}, std::pair{&fonts.display, "display"}, std::pair{&fonts.small, "small"},
                              std::pair{&fonts.narrow, "narrow"}, std::pair{&fonts.banner, "banner"}}) {
        if (!LoadFont(dir + "/src/" + name + "_font.txt", *font, error)) {
            std::fprintf(stderr, "artgen: %s\n", error.c_str());
            return 1;
        }
    }
    std::map<std::string, IndexedPicture> icons;
    for (auto [key, file] : {std::pair{"heart", "legend_heart.grid"}, std::pair{"player", "legend_player.grid"}}) {
        if (!LoadPicture(dir + "/src/" + file, icons[key], error)) {
            std::fprintf(stderr, "artgen: %s\n", error.c_str());
            return 1;
        }
    }
    icons["drop"] = LoadSprite(dir, "DropSprite", 7, 17, 50);
    icons["shot"] = LoadSprite(dir, "ShotSprite", 8, 4, kGrey);
    icons["bonus"] = LoadSprite(dir, "BonusSignSprite", 22, 10, 250);
    icons["magic"] = LoadSprite(dir, "MagicSignSprite", 37, 10, 164);
    bool ok = Save(dir, "TitlePicture", DrawTitle(fonts, icons)) && Save(dir, "LogoPicture", DrawLogo(fonts)) &&
              Save(dir, "BannerPicture", DrawBanner(fonts));
    return ok ? 0 : 1;
}
