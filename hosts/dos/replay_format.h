// The files that BRODENT.EXE reads and writes, shared with the host's
// dostool, which makes the replays and reads the logs. Little-endian, no
// padding.
//
// Replay: a Header, header.keyLineCount KeyLines, header.keyStrokeCount
// KeyStrokes, then header.lineCount Lines in script order (a key line
// refers to its KeyLine by number).
//
// Log: records of a kind byte and a 32-bit frame number, then
//   kStateRecord    the GameState's bytes at the end of the frame (not with
//                   real timing)
//   kPictureRecord  the 64000 bytes of display memory and the 768 DAC
//                   values at the end of the frame
//   kTimeRecord     two 32-bit PIT counts (1193182 a second): from the
//                   frame's start to the next one's, and the part of it spent
//                   in retrace waits (real timing only; written at the end)
//   kEndRecord      the exit code; after exit code 0 also the 4000 bytes of
//                   the text screen and the BIOS cursor word (column, row)
#pragma once

#include <cstdint>

#include "game/state_fields.h"

namespace replay {

constexpr uint32_t kMagic = 0x4C505242; // "BRPL"
constexpr uint8_t kVersion = 1;
constexpr uint8_t kRealTiming = 1;      // header flag: wait for the retrace, pause, time frames

constexpr uint16_t kMaxKeyLines = 1024;
constexpr uint16_t kMaxKeyStrokes = 4096;

// A state record's bytes: the GameState in the layout of its field list,
// the same on DOS and on the host.
constexpr uint16_t kGameStateBytes = kStateBytes;

struct [[gnu::packed]] Header {
    uint32_t magic;
    uint8_t version;
    uint8_t flags;
    uint16_t pictureEvery; // a picture record every N frames and at the last; 0: none
    uint32_t seed;
    uint32_t lineCount;
    uint16_t keyLineCount;
    uint16_t keyStrokeCount;
};

struct [[gnu::packed]] KeyLine {
    uint32_t lineIndex;
    uint16_t firstStroke;
    uint8_t count;
    uint8_t typed; // 0 in the file
};

struct [[gnu::packed]] KeyStroke {
    uint8_t extended;
    uint8_t code;
};

enum LineKind : uint8_t { kMouse = 0, kButtons = 1, kKeys = 2 };

struct [[gnu::packed]] Line {
    uint32_t frame;
    uint8_t kind;
    uint8_t hasY;
    uint16_t value; // buttons, or the number of the key line
    int32_t x;
    int32_t y;
};

enum RecordKind : uint8_t {
    kStateRecord = 'S',
    kPictureRecord = 'P',
    kTimeRecord = 'T',
    kEndRecord = 'E',
};

static_assert(sizeof(Header) == 20 && sizeof(KeyLine) == 8 && sizeof(Line) == 16);

} // namespace replay
