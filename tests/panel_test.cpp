// The status panel (energy bar through the palette, life icons, score) and
// the game-over message, in-process and through the whole program.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "assets/pictures.h"
#include "game/state.h"
#include "hosts/common/output/display_image.h"
#include "game/input.h"
#include "game/main_sequence.h"
#include "platform/machine.h"
#include "render/panel.h"
#include "render/sprites.h"
#include "render/surfaces.h"
#include "render/text.h"
#include "test_support.h"
#include "text_cells.h"

namespace {

using Rgb = std::array<uint8_t, 3>;
// A palette entry with its three channels at zero, which is how the tests recognise an unlit cell.
constexpr Rgb kBlack{0, 0, 0};

class Panel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The machine is booted before anything is drawn. The backdrop then gives the work buffer
        // known contents, so a pixel that a draw changes can be told from one it left alone. Tests
        // that draw several times fill it again themselves.
        BootForTest();
        LoadRomFont();
        FillBackdrop(workBuffer.bytes);
        gameState.energy = kFullEnergy;
        gameState.lives = 3;
        gameState.score = 0;
    }

    // Reads the sprite as rows of kPanelSpriteWidth bytes: i is the column and j the row, so the
    // byte is at j * width + i.
    static uint8_t SpritePixel(int i, int j)
    {
        return pc::FarByte(kPanelSprite, static_cast<uint16_t>(j * kPanelSpriteWidth + i));
    }
};

TEST_F(Panel, EnergyLightsTheBarThroughEntries248To254)
{
    // Energy k + 1 is the first that lights entry 248 + k. With 4, entries 248 to 251 are lit and
    // 252 to 254 are black; 7 lights all seven and 0 none.
    const uint8_t energies[] = {7, 4, 1, 0};
    for (uint8_t energy : energies) {
        SCOPED_TRACE(static_cast<int>(energy));
        for (int e = 239; e <= 255; ++e) {
            // A marker colour that is neither black nor a bar colour. It shows which entries the
            // draw wrote: 239 to 247 must keep it, while 248 to 255 must lose it.
            pc::machine.dac[e] = {1, 2, 3};
        }
        gameState.energy = energy;
        DrawStatusPanel(275, 50);

        for (int k = 0; k < 7; ++k) {
            // Green rises by 10 an entry, from 0 at entry 248 to 60 at entry 254, which stays
            // within the 0 to 63 of a DAC channel.
            Rgb lit{63, static_cast<uint8_t>(10 * k), 0};
            EXPECT_EQ(pc::machine.dac[248 + k], energy > k ? lit : kBlack) << "entry " << 248 + k;
        }
        // Entry 255 goes black whatever the energy is, so it has no lit case.
        EXPECT_EQ(pc::machine.dac[255], kBlack);
        for (int e = 239; e <= 247; ++e) {
            EXPECT_EQ(pc::machine.dac[e], (Rgb{1, 2, 3})) << "entry " << e << " is not the panel's";
        }

        // On screen: the two leftmost cells together, then one more cell
        // for each further unit of energy.
        for (int cell = 0; cell < 8; ++cell) {
            // Energy 1 lights cells 0 and 1, and energy 7 lights all eight. The separate test for
            // zero is needed because cell 0 would otherwise pass cell <= energy and count as lit
            // on an empty bar.
            bool lit = energy > 0 && cell <= energy;
            for (int j = 15; j <= 18; ++j) {
                // Cells are 5 columns apart and 4 of those columns are looked at: cell 0 is
                // columns 1 to 4 and cell 7 is columns 36 to 39 of the sprite.
                for (int i = 1 + 5 * cell; i <= 4 + 5 * cell; ++i) {
                    // The buffer holds palette indices, so the colour on screen has to be looked
                    // up in the DAC.
                    uint8_t v = workBuffer.bytes[(50 + j) * 320 + 275 + i];
                    EXPECT_EQ(pc::machine.dac[v] != kBlack, lit) << "cell " << cell;
                }
            }
        }
    }
}

TEST_F(Panel, SpareLivesShowAsThatManyIcons)
{
    // One draw: the lives count set beforehand, the number of icons that must show, and the
    // sprite's top left corner. A count of -1, which a lost game ends with, must look the same as
    // 0.
    struct Case {
        int16_t lives;
        int icons;
        int16_t x;
        int16_t y;
    };
    const Case cases[] = {
        {3, 3, 275, 50}, {2, 2, 275, 50}, {1, 1, 275, 50}, {0, 0, 275, 50}, {-1, 0, 275, 50},
        {2, 2, 0, 0},     // the sprite follows its position; the text does not
        {1, 1, 100, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lives " << c.lives << " at " << c.x << "," << c.y);
        // Without a fresh backdrop, the icons of the case before would still stand where this one
        // must show none.
        FillBackdrop(workBuffer.bytes);
        gameState.lives = c.lives;
        DrawStatusPanel(c.x, c.y);

        int drawn = 0;
        std::array<int, 3> iconPixels{};
        for (int j = 0; j < kPanelSpriteHeight; ++j) {
            for (int i = 0; i < kPanelSpriteWidth; ++i) {
                int offset = (c.y + j) * 320 + c.x + i;
                uint8_t v = SpritePixel(i, j);
                // Icon k stands in columns 5 + 10k to 13 + 10k of rows 0..12.
                int icon = (i - 5) / 10;
                // The division alone cannot tell column 4 from column 5, as both give icon 0,
                // hence i >= 5. The remainder drops the gap between icons: column 14 gives 9 and
                // is out, column 15 gives 0 and begins icon 1. Rows 0 to 13 are covered.
                bool inIcon = j <= 13 && i >= 5 && (i - 5) % 10 <= 8 && icon < 3;
                // With 2 lives, icon 2 (columns 25 to 33) is hidden while icons 0 and 1 show.
                bool hidden = inIcon && icon >= c.icons;
                bool shows = v != palette::kKeyColour && !hidden;
                // A key-coloured or hidden pixel must still hold the backdrop, so hiding an icon
                // means leaving its pixels alone and not painting over them.
                EXPECT_EQ(workBuffer.bytes[offset], shows ? v : Backdrop(offset)) << i << "," << j;
                drawn += shows;
                if (shows && inIcon) {
                    ++iconPixels[icon];
                }
            }
        }
        for (int k = 0; k < c.icons; ++k) {
            // Guards the comparison above, which would also pass if the icon columns of the sprite
            // were nothing but key colour.
            EXPECT_GT(iconPixels[k], 20) << "icon " << k;
        }
        int text = ExpectText(workBuffer.bytes, 276, 75, "score") + ExpectText(workBuffer.bytes, 280, 85, "o");
        // The total proves that nothing was drawn elsewhere. The sum holds as long as the sprite
        // and the text share no pixel, since a shared one would be counted twice.
        EXPECT_EQ(ChangedPixels(workBuffer.bytes), drawn + text);
    }
}

TEST_F(Panel, ScoreIsItsUnsignedDigitsUnderTheLabel)
{
    struct Case {
        uint16_t score;
        const char* shown;
    };
    // The last two scores have the top bit set and would print as -32768 and -1 if taken as
    // signed. A zero digit is expected in the shape of the letter o, so 100 is looked up as "1oo".
    const Case cases[] = {{0, "o"}, {7, "7"}, {100, "1oo"}, {32768, "32768"}, {65535, "65535"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        FillBackdrop(workBuffer.bytes);
        gameState.score = c.score;
        DrawStatusPanel(275, 50);
        ExpectText(workBuffer.bytes, 276, 75, "score");
        int set = ExpectText(workBuffer.bytes, 280, 85, c.shown);
        // Everything from column 280 on in rows 85..92 is the number's: five
        // digits end at column 319.
        int numberArea = 0;
        for (int y = 85; y <= 92; ++y) {
            for (int x = 280; x < 320; ++x) {
                numberArea += workBuffer.bytes[y * 320 + x] != Backdrop(y * 320 + x);
            }
            // The row after them starts untouched.
            EXPECT_EQ(workBuffer.bytes[(y + 1) * 320], Backdrop((y + 1) * 320));
        }
        // Catches pixels in the number's area that do not belong to the expected digits, such as a
        // leading zero or a sign.
        EXPECT_EQ(numberArea, set);
    }
}

// A host that, when the game waits for a key, notes what the screen shows
// and then types the key.
class KeyAtMessageHost : public TestHost {
public:
    // Later calls are just counted. The snapshot has to be taken during the first wait, because
    // what follows the message may change the screen.
    void AwaitInput() override
    {
        ++awaits;
        if (awaits == 1) {
            screenWhileWaiting.assign(pc::vgaMemory, pc::vgaMemory + 64000);
            for (uint8_t code : key) {
                pc::machine.TypeCode(code);
            }
        }
    }

    // The codes of one key press. It is a list because some keys send two codes, a 0 and then a
    // second one.
    std::vector<uint8_t> key;
    int awaits = 0;
    std::vector<uint8_t> screenWhileWaiting;
};

TEST_F(Panel, GameOverStaysOnTheScreenUntilAKeyAndTheKeyIsFlushed)
{
    // The two-code key checks that both codes are taken: reading one would end the wait but leave
    // 0x48 in the queue.
    const std::vector<uint8_t> keys[] = {{pc::kEscKey}, {'a'}, {0, 0x48}};
    for (const std::vector<uint8_t>& key : keys) {
        SCOPED_TRACE(static_cast<int>(key.back()));
        // A pass leaves a finished game and a changed screen behind, so the next key starts again
        // from a booted machine.
        BootForTest();
        LoadRomFont();
        KeyAtMessageHost host;
        host.key = key;
        pc::machine.host = &host;
        FillBackdrop(workBuffer.bytes);
        // The last frame's key polling already took this Esc: it does not
        // dismiss the message.
        pc::machine.TypeCode(pc::kEscKey);
        PollKeys();
        gameState.gameOver = 1;

        EndGame();

        ASSERT_GE(host.awaits, 1) << "the message did not wait for a key";
        // The two functions below read the snapshot through a bare pointer, so its size has to be
        // certain before they run.
        ASSERT_EQ(host.screenWhileWaiting.size(), 64000u);
        int set = ExpectText(host.screenWhileWaiting.data(), 115, 100, "GAME OVER!");
        // As many pixels differ from the backdrop as the message sets. The rest of the screen is
        // therefore the backdrop that was put into the work buffer.
        EXPECT_EQ(ChangedPixels(host.screenWhileWaiting.data()), set) << "the screen is the workBuffer";
        EXPECT_EQ(host.waits, 0) << "shown at once, without a retrace wait";
        EXPECT_EQ(pc::machine.keys.count, 0u) << "the key left something behind";
        pc::machine.host = nullptr;
    }
}

// The screen as PNG: back to text-colour indices (row r of a glyph in the
// colour of entry 240 + r), everything else 0.
std::vector<uint8_t> TextColoursOfPng(const std::string& path)
{
    // libpng's simplified reader needs a zeroed structure with the version filled in before the
    // first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> rgb;
    if (png_image_begin_read_from_file(&image, path.c_str()) != 0) {
        // The format must be chosen before PNG_IMAGE_SIZE is used, since the size depends on it:
        // three bytes a pixel here.
        image.format = PNG_FORMAT_RGB;
        rgb.resize(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
    }
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 200u);
    std::vector<uint8_t> indices(64000, 0);
    // If the file could not be read, rgb is still empty. The size checks above have then already
    // failed, and the caller gets an all-zero screen instead of a read past the end.
    if (rgb.size() != 64000 * 3) {
        return indices;
    }
    for (int i = 0; i < 64000; ++i) {
        for (int r = 0; r < 8; ++r) {
            // Rows 0 to 6 are (63, 10r, 0) and row 7 is white. A pixel of (63, 20, 0) becomes
            // index 242. Lit energy bar entries have the same colours as rows 0 to 6, so bar
            // pixels come back as text indices as well.
            Rgb text{63, static_cast<uint8_t>(r < 7 ? 10 * r : 63), static_cast<uint8_t>(r < 7 ? 0 : 63)};
            if (rgb[3 * i] == Dac6To8(text[0]) && rgb[3 * i + 1] == Dac6To8(text[1]) &&
                rgb[3 * i + 2] == Dac6To8(text[2])) {
                indices[i] = static_cast<uint8_t>(240 + r);
            }
        }
    }
    return indices;
}

TEST(GameOverFlow, ALostGameShowsTheMessageUntilAKeyThenTheCredits)
{
    // With no input every drop is missed: the run reaches the message.
    std::string dir = TempDir("gameover");
    // This run finds the frame in which the game is lost. The second run uses the same seed and
    // the same key, so it is lost in that frame too.
    RunResult first = RunGame({"--headless", "--control", "--seed", "5"}, "run\nkey space\nrun 100000\nquit\n");
    std::vector<std::string> replies = Lines(first.out);
    // Every command line gives one reply line, so a reply's index is the position of its command
    // in the script.
    ASSERT_EQ(replies.size(), 4u) << first.out << first.err;
    const std::string prefix = "ok frame=";
    ASSERT_EQ(replies[2].rfind(prefix, 0), 0u) << replies[2];
    int lastFrame = std::stoi(replies[2].substr(prefix.size()));
    // Rebuilding the whole line shows that nothing else stood between the frame number and the
    // phase.
    ASSERT_EQ(replies[2], prefix + std::to_string(lastFrame) + " phase=gameover");

    // Again, with Esc read in the last frame: it neither spares the message
    // nor dismisses it. Asking for more frames changes nothing; the arrow
    // key (two codes) does.
    const std::string atLastFrame = prefix + std::to_string(lastFrame);
    // Stops one frame short of the end so that Esc is waiting when the last frame reads its keys.
    // The first single run plays that frame and the second reaches the message.
    std::string script = "run\nkey space\nrun " + std::to_string(lastFrame - 1) + "\nkey esc\nrun\nrun\nscreen " +
                         dir + "/over.png\nrun 5\nstate\nkey up\nrun\ntext\n";
    RunResult run = RunGame({"--headless", "--control", "--seed", "5"}, script);
    EXPECT_EQ(run.exitCode, pc::kExitNormal) << run.err;
    replies = Lines(run.out);
    ASSERT_EQ(replies.size(), 12u) << run.out << run.err;
    EXPECT_EQ(replies[4], atLastFrame + " phase=play");
    EXPECT_EQ(replies[5], atLastFrame + " phase=gameover");
    EXPECT_EQ(replies[7], atLastFrame + " phase=gameover");
    // The JSON follows the three characters "ok " of the reply.
    nlohmann::json state = nlohmann::json::parse(replies[8].substr(3));
    EXPECT_EQ(state["lives"], -1);
    EXPECT_EQ(state["gameOver"], 1);
    // The last frame did read Esc, so the message standing afterwards is not due to the key having
    // been missed.
    EXPECT_EQ(state["lastKey"], pc::kEscKey);
    EXPECT_EQ(replies[10], atLastFrame + " phase=ended exit=0");

    std::vector<uint8_t> screen = TextColoursOfPng(dir + "/over.png");
    ExpectText(screen.data(), 115, 100, "GAME OVER!");

    nlohmann::json text = nlohmann::json::parse(replies[11].substr(3));
    EXPECT_EQ(text["rows"][0], "BRODENHAIM RAIDER - SWiG TO WiN! v.0.666 BETA!");
    EXPECT_EQ(text["rows"][8], "         KOI      - CODE/ANSi ARTiST");
    std::filesystem::remove_all(dir);
}

} // namespace
