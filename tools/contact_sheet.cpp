// contact_sheet: every built-in picture on one sheet, and the game scene.
// Usage: contact_sheet OUTDIR
//
// Writes OUTDIR/pictures.png, each picture of assets/pictures.h at 4x on a
// neutral grey with its name above it (palette::kKeyColour pixels of the keyed
// pictures show the grey; the colours are the stored palette's), and
// OUTDIR/scene.png, the composed scene with a player, a drop, the roller, a
// shot, the bonus items and the status panel drawn by the game's own draw
// operations, in the palette of play, at 5x6 so that it has the shape of a
// 4:3 screen.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/palette.h"
#include "assets/pictures.h"
#include "game/main_sequence.h"
#include "game/state.h"
#include "hosts/common/output/display_image.h"
#include "hosts/common/session/virtual_clock.h"
#include "platform/machine.h"
#include "platform/rom_font.h"
#include "render/panel.h"
#include "render/sprites.h"
#include "render/surfaces.h"
#include "render/text.h"

namespace {

struct Entry {
    const char* name;
    const pc::FarBytes* picture;
    int width;
    int height;
};

// The list comes from the picture sources the build converts.
const Entry kPictures[] = {
#define PICTURE(NAME) {#NAME, &k##NAME, k##NAME##Width, k##NAME##Height},
#include "tools/contact_sheet_pictures.inc"
#undef PICTURE
};

// Pictures that are copied whole, palette::kKeyColour included.
bool IsOpaque(const std::string& name)
{
    return name == "LogoPicture" || name == "BannerPicture" || name == "TitlePicture";
}

constexpr int kScale = 4;
constexpr int kSheetWidth = 1400;
constexpr int kMargin = 16;
constexpr int kGap = 24;
constexpr int kLabelScale = 2;
constexpr int kLabelHeight = 8 * kLabelScale + 6;

struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb kBackground{104, 104, 104};
constexpr Rgb kFrame{80, 80, 80};
constexpr Rgb kLabel{235, 235, 235};

class Canvas {
public:
    Canvas(int width, int height) : image_{width, height, std::vector<uint8_t>(size_t(width) * height * 3)}
    {
        Fill(0, 0, width, height, kBackground);
    }

    void Fill(int x, int y, int w, int h, Rgb c)
    {
        for (int yy = std::max(0, y); yy < std::min(image_.height, y + h); ++yy) {
            for (int xx = std::max(0, x); xx < std::min(image_.width, x + w); ++xx) {
                uint8_t* p = &image_.rgb[3 * (size_t(yy) * image_.width + xx)];
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
            }
        }
    }

    void Text(const std::string& text, int x, int y, Rgb c)
    {
        for (size_t i = 0; i < text.size(); ++i) {
            const uint8_t* shape = &pc::kRomFontShapes[static_cast<uint8_t>(text[i]) * 8];
            for (int row = 0; row < 8; ++row) {
                for (int col = 0; col < 8; ++col) {
                    if ((shape[row] & (0x80 >> col)) != 0) {
                        Fill(x + int(i) * 8 * kLabelScale + col * kLabelScale, y + row * kLabelScale, kLabelScale,
                             kLabelScale, c);
                    }
                }
            }
        }
    }

    RgbImage& Image() { return image_; }

private:
    RgbImage image_;
};

Rgb PaletteColour(const uint8_t* dac6, uint8_t index)
{
    return Rgb{Dac6To8(dac6[3 * index]), Dac6To8(dac6[3 * index + 1]), Dac6To8(dac6[3 * index + 2])};
}

bool Save(const std::string& path, const RgbImage& image)
{
    std::string error;
    if (!WritePng(path, image, error)) {
        std::fprintf(stderr, "contact_sheet: %s\n", error.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

// Every picture at 4x, laid out in rows.
bool WriteSheet(const std::string& path)
{
    uint8_t stored[kGamePaletteBytes];
    for (uint16_t i = 0; i < kGamePaletteBytes; ++i) {
        stored[i] = pc::FarByte(kGamePalette, i);
    }
    struct Place {
        const Entry* entry;
        int x, y;
    };
    std::vector<Place> places;
    int x = kMargin;
    int y = kMargin;
    int rowHeight = 0;
    for (const Entry& e : kPictures) {
        int w = std::max(e.width * kScale, int(std::strlen(e.name)) * 8 * kLabelScale);
        int h = kLabelHeight + e.height * kScale;
        if (x > kMargin && x + w > kSheetWidth - kMargin) {
            x = kMargin;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        places.push_back({&e, x, y});
        x += w + kGap;
        rowHeight = std::max(rowHeight, h);
    }
    int width = kSheetWidth;
    for (const Place& p : places) {
        width = std::max(width, p.x + p.entry->width * kScale + kMargin);
    }
    Canvas canvas(width, y + rowHeight + kMargin);
    for (const Place& p : places) {
        const Entry& e = *p.entry;
        bool opaque = IsOpaque(e.name);
        canvas.Text(e.name, p.x, p.y, kLabel);
        int top = p.y + kLabelHeight;
        canvas.Fill(p.x - 1, top - 1, e.width * kScale + 2, e.height * kScale + 2, kFrame);
        canvas.Fill(p.x, top, e.width * kScale, e.height * kScale, kBackground);
        for (int r = 0; r < e.height; ++r) {
            for (int c = 0; c < e.width; ++c) {
                uint8_t v = pc::FarByte(*e.picture, static_cast<uint16_t>(r * e.width + c));
                if (!opaque && v == palette::kKeyColour) {
                    continue;
                }
                canvas.Fill(p.x + c * kScale, top + r * kScale, kScale, kScale, PaletteColour(stored, v));
            }
        }
    }
    return Save(path, canvas.Image());
}

// A host that never has to wait: the sheet runs no frames.
class SheetHost : public VirtualClockHost {
public:
    void AwaitInput() override { pc::machine.TypeCode(' '); }
    uint32_t TimeOfDay() override { return 0; }
};

// The scene as the game composes it, with the moving things of a frame.
bool WriteScene(const std::string& path)
{
    static SheetHost host;
    pc::Boot(&host, pc::kDefaultHeapBytes);
    gameState = GameState{};
    SetStartOfGame();
    PlacePlayer();
    gameState.score = 120;
    LoadRomFont();
    AllocateBuffers();
    LoadGamePalette();
    ClearSurface(workBuffer);
    ComposeScene();

    DrawBonusSign(58, 128);
    DrawHeart(206, 96);
    DrawMagicSign(226, 150);
    DrawRoller(34, 169, 1);
    DrawPlayer(130, 165, 1);
    DrawThrowPose(234, 164, 2);
    DrawShot(120, 177, 1);
    DrawShot(262, 177, 2);
    DrawStatusPanel(275, 50);
    DrawDrop(154, 102);

    const uint8_t* screen = workBuffer.bytes;
    constexpr int kScaleX = 5;
    constexpr int kScaleY = 6;
    Canvas canvas(320 * kScaleX, 200 * kScaleY);
    for (int r = 0; r < 200; ++r) {
        for (int c = 0; c < 320; ++c) {
            const auto& colour = pc::machine.dac[screen[r * 320 + c]];
            canvas.Fill(c * kScaleX, r * kScaleY, kScaleX, kScaleY,
                        Rgb{Dac6To8(colour[0]), Dac6To8(colour[1]), Dac6To8(colour[2])});
        }
    }
    return Save(path, canvas.Image());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: contact_sheet OUTDIR\n");
        return 2;
    }
    std::string dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "contact_sheet: cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    bool ok = WriteSheet(dir + "/pictures.png");
    ok = WriteScene(dir + "/scene.png") && ok;
    return ok ? 0 : 1;
}
