/*
 * Takes the program from start-up through one game to the credits, with gameState carrying values
 * between the steps. Buffers, random seed, banner position and pointer are set before the title,
 * because building the scene draws into those buffers, reads the pointer and picks a random first
 * drop. The finished scene is kept in backgroundBuffer, from which the frame loop starts every
 * frame.
 */
#include "game/main_sequence.h"

#include "assets/palette_plan.h"
#include "assets/title.h"
#include "game/frame_loop.h"
#include "game/random.h"
#include "game/rules.h"
#include "game/state.h"
#include "game/input.h"
#include "platform/pc.h"
#include "platform/pstring.h"
#include "render/panel.h"
#include "render/sprites.h"
#include "render/surfaces.h"
#include "render/text.h"

namespace {

constexpr uint16_t kCanY = 10;
constexpr uint16_t kFirstCanX = 20;
constexpr uint16_t kCanSpacing = 39;
constexpr uint16_t kLogoX = 30;
constexpr uint16_t kLogoY = 115;
// Steps by 39 like the cans, so column k lies 17 to the right of its can's x: 37 against 20 for k
// 0, 271 against 254 for k 6. Change both together.
constexpr uint16_t kColumnX[kDropColumns] = {37, 76, 115, 154, 193, 232, 271};

// The game is over when lives reaches -1, so 3 lets the energy run out four times.
constexpr int16_t kStartLives = 3;
constexpr uint16_t kPlayerY = 165;
constexpr uint16_t kPlayerStartX = 100;
constexpr uint16_t kBannerX = 80;
constexpr uint16_t kBannerY = 60;
constexpr uint16_t kRollerY = 169;

constexpr PString kCredits[] = {
    MakePString("BRODENHAIM RAIDER - SWiG TO WiN! v.0.666 BETA!"),
    MakePString("TRUMO '96 32K GAME CONTRIBUTION - THE VELVET RAKERS"),
    MakePString("VRK iS:  TORVAL   - MUSiC/TOOLS"),
    MakePString("         GRiMWOOD - CODE/MUSiC"),
    MakePString("         BOLANT   - GFX/DESiGN"),
    MakePString("         SKOLDiX  - GFX"),
    MakePString("         ZEB      - GFX/3D OBJECTS"),
    MakePString("         WENDARO  - MUSiC/GFX"),
    MakePString("         KOI      - CODE/ANSi ARTiST"),
};

void WriteLine(const PString& s)
{
    pc::WriteTextLine(s.chars, s.length);
}

} // namespace

void ShowTitle()
{
    pc::SetVideoMode(pc::kGraphicsMode);
    LoadGamePalette();
    pc::MovePicture(kTitlePicture, screen);
    pc::GetKeyChar(); // any key starts the game; the character is dropped
}

void ComposeScene()
{
    // The text gradient, then the throw pose's substitute blue.
    for (uint8_t r = 0; r < palette::kTextRows; ++r) {
        const palette::Rgb& c = palette::kTextGradient[r];
        // Rows 0..7 fill entries 240..247, ending just below the energy bar's first entry, 248.
        SetPaletteEntry(static_cast<uint8_t>(palette::kTextFirst + r), c.red, c.green, c.blue);
    }
    const palette::Rgb& blue = palette::kThrowBlueSubstituteColour;
    SetPaletteEntry(palette::kThrowBlueSubstitute, blue.red, blue.green, blue.blue);
    DrawBanner(gameState.bannerX, gameState.bannerY);
    DrawLogo(kLogoX, kLogoY);
    for (uint16_t k = 0; k < kDropColumns; ++k) { // a can over each column
        DrawCan(static_cast<uint16_t>(kFirstCanX + kCanSpacing * k), kCanY);
    }
}

void WriteCredits()
{
    for (const PString& line : kCredits) {
        WriteLine(line);
    }
    WriteLine(PString{});
}

void SetStartOfGame()
{
    gameState.energy = kFullEnergy;
    gameState.lives = kStartLives;
    gameState.gameOver = 0;
}

void PlacePlayer()
{
    gameState.playerY = kPlayerY;
    gameState.playerX = kPlayerStartX;
    gameState.bannerX = kBannerX;
    gameState.bannerY = kBannerY;
    // BuildScene reads the pointer back after the title, so play starts at x 100 unless the mouse
    // has moved meanwhile.
    SetMousePosition(gameState.playerX, gameState.playerY);
    gameState.walkFrame = 1;
    gameState.leftShotActive = 0;
    gameState.rightShotActive = 0;
}

void PrepareGame()
{
    SetStartOfGame();
    LoadRomFont();
    SeedRandom();
    AllocateBuffers();
    PlacePlayer();
}

void SetUpPlay()
{
    // Filled before SpawnDrop, which takes the first drop's x from columnX.
    for (uint8_t i = 0; i < kDropColumns; ++i) {
        gameState.columnX[i] = kColumnX[i];
    }
    SpawnDrop();
    gameState.level = 1;
    gameState.rollerTick = 1;
    gameState.rollerY = kRollerY;
    gameState.heartActive = 0;
    gameState.bonusActive = 0;
    gameState.signActive = 0;
    gameState.magicActive = 0;
}

void BuildScene()
{
    ReadMouse();
    gameState.playerX = gameState.mouseX;
    ClearSurface(workBuffer);
    ClearSurface(backgroundBuffer);
    ClearSurface(screen);
    ComposeScene();
    SetUpPlay();
    WaitRetrace();
    // Copied while only the static scene is drawn, so each frame's copy back wipes the moving
    // pictures and keeps the scene.
    CopySurface(workBuffer, backgroundBuffer);
}

void EndGame()
{
    // Skipped when Esc ends play with gameOver still 0; the message must come before the switch to
    // text mode.
    if (gameState.gameOver == 1) {
        ShowGameOver();
        AwaitKeyAndFlush(); // the message stays until a key
    }
    FreeBuffers();
    pc::EnterTextMode();
    WriteCredits();
}

void GameMain()
{
    PrepareGame();
    ShowTitle();
    BuildScene();
    RunFrameLoop();
    EndGame();
}
