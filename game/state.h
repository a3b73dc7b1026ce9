// The one record of every game variable. Widths and signedness are part of
// the game's behaviour: arithmetic on a field wraps within its width, and
// coordinates are compared unsigned.
#pragma once

#include <cstdint>

// The drop columns: as many as the cans of the scene.
constexpr uint8_t kDropColumns = 7;

// The energy units of a new life, and of the bar when full.
constexpr uint8_t kFullEnergy = 7;

struct GameState {
    uint16_t playerX;        // left x of the player; 10..290 once it has moved
    uint16_t playerY;        // top y of the player; 165
    uint8_t lastKey;         // last key character read at the end of a frame
    uint16_t mouseX;         // x of the last mouse read
    uint8_t mouseButtons;    // button byte of the last mouse read
    uint8_t walkFrame;       // flag: 1 draws walk picture 1, 0 picture 2
    uint16_t bannerX;        // where the banner stands in the background
    uint16_t bannerY;
    uint16_t dropX;          // left x of the falling drop, a columnX entry
    uint16_t dropY;          // top y of the falling drop, 44..175
    uint8_t level;           // 1..19: the drop falls this many pixels a frame
    uint16_t columnX[kDropColumns]; // x of the drop columns
    uint16_t score;
    uint16_t catchCount;     // catches since the level last rose, 0..9
    uint8_t drinkFrame;      // drink picture being shown, 1..3
    uint8_t energy;          // energy units left in this life, 1..kFullEnergy
    int16_t lives;           // spare lives; -1 when the last one is spent
    uint8_t gameOver;        // flag
    uint8_t leftShotActive;  // flag
    uint8_t rightShotActive; // flag
    uint16_t leftShotX;
    uint16_t rightShotX;
    uint16_t rollerRoll;     // this frame's roller spawn roll, 0..99
    uint16_t rollerX;
    uint16_t rollerY;        // 169
    uint8_t rollerDirection; // 0 travels right, 1 travels left
    uint8_t rollerActive;    // flag
    uint8_t rollerFrame;     // 0 draws roller picture 1, 1 picture 2
    uint8_t rollerTick;      // 1..7, counts updates toward a picture change
    uint16_t bonusRoll;      // this frame's bonus spawn roll
    uint8_t bonusKind;       // 0 BONUS sign, 1 heart, 2 magic sign
    uint16_t heartX;
    uint16_t heartY;
    uint16_t signX;
    uint16_t signY;
    uint8_t bonusActive;     // flag: some bonus item is falling
    uint8_t heartActive;     // flag
    uint8_t signActive;      // flag
    uint8_t magicActive;     // flag
    uint16_t magicX;
    uint16_t magicY;
};

// The single instance, all zero until start-up gives it its values.
extern GameState gameState;
