// The PC as the game sees it: display memory and heap surfaces, I/O ports,
// the video BIOS, the mouse driver, the keyboard buffer, the console and the
// clock. This header is all the game core knows of the machine.
//
// It is freestanding: the core includes it and nothing else of the host.
// The surface and row primitives are inline; each build supplies them in a
// header of its own, included at the end: platform/modern/pc_inline.h
// (plain memory and vector registers), platform/dos/pc_inline.h (far
// pointers into other segments, real-mode string instructions) or
// platform/null/pc_inline.h (nothing drawn is kept: the verifier's build,
// BRODENHAIM_NULL_DISPLAY).
#pragma once

#include <cstdint>

#if defined(BRODENHAIM_DOS)
// Far bytes built into the program (pictures, the palette) live in far data,
// outside the 64 KB near segment that holds code, variables and stack.
#define PC_FAR_DATA __attribute__((section(".far.pictures")))
#else
#define PC_FAR_DATA
#endif

namespace pc {

// ---------------------------------------------------------------------------
// Surfaces, heap blocks and far bytes

// The 320x200 graphics mode: a surface holds one palette index per pixel,
// row by row.
constexpr uint16_t kScreenWidth = 320;
constexpr uint16_t kScreenHeight = 200;
constexpr uint16_t kSurfaceBytes = kScreenWidth * kScreenHeight;

// A surface is display memory or a heap block, addressed from its first
// byte (a DOS build: offset 0 of a segment of its own, A000h for display
// memory).
#if defined(BRODENHAIM_DOS)
struct Surface {
    uint16_t segment;
};
struct Block {
    uint16_t segment;
};
#else
struct Surface {
    uint8_t* bytes;
};
struct Block {
    uint8_t* bytes;
};
#endif

// Constant bytes the program reads, wherever they lie: a picture built into
// it (sprites, title, font shapes, the palette), DAC records or a few bytes
// it has just built itself (a DOS build: in any segment, far or near).
struct FarBytes {
    const uint8_t* bytes;
};

// Writes one surface byte; a position of 64000 or more is never written.
inline void PokeSurface(Surface s, uint16_t offset, uint8_t value);
// Reads one surface byte; positions of 64000 or more read as 0.
inline uint8_t PeekSurface(Surface s, uint16_t offset);
// Reads byte `index` of `bytes`.
inline uint8_t FarByte(FarBytes bytes, uint16_t index);

// Row primitives. Each writes a run: bytes `index`, `index + 1`, ... taken
// in storage order onto consecutive surface bytes at offset + i for i in
// 0 .. count - 1, counted as true integers (no 16-bit wrap inside a run:
// callers draw a row whose 16-bit positions wrap pixel by pixel with
// PokeSurface). A position of 64000 or more is never written; the bytes
// below are written exactly as if each had gone through PokeSurface in the
// order given, and nothing else changes. A count of 0 writes nothing. The
// bytes read are index .. index + count - 1, all inside `p`.

// Copies `count` bytes onto the surface from `offset` up.
inline void CopyRun(Surface s, uint16_t offset, FarBytes p, uint16_t index, uint16_t count);
// As CopyRun, but a byte equal to `key` leaves its surface byte as it was.
inline void CopyKeyedRun(Surface s, uint16_t offset, FarBytes p, uint16_t index, uint16_t count,
                         uint8_t key);
// The keyed run turned round: byte index + i lands at offset + count - 1 - i,
// taken (and written) from i = 0 up, the highest position first.
inline void CopyKeyedRunMirrored(Surface s, uint16_t offset, FarBytes p, uint16_t index, uint16_t count,
                                 uint8_t key);
// For c in 0..7, `value` at offset + c where bit 7 - c of `bits` is set;
// clear bits leave their bytes. The character shapes draw through this.
inline void PokeBitRow(Surface s, uint16_t offset, uint8_t bits, uint8_t value);

// Sets all 64000 bytes of a surface to zero.
void ZeroSurface(Surface s);
// Copies all 64000 bytes of `source` onto `destination`, first byte first.
void MoveSurface(Surface source, Surface destination);
// Copies a 64000-byte picture onto a surface.
void MovePicture(FarBytes source, Surface destination);

// The VGA display memory of the 320x200 mode (segment A000h).
constexpr Surface DisplayMemory();

// Takes `size` bytes from the heap. When the heap cannot supply them the
// program ends here with the runtime error report and kExitOutOfMemory.
Block AllocateBlock(uint16_t size);
// Gives a block back to the heap.
void ReleaseBlock(Block block, uint16_t size);
// The surface that begins at the first byte of a block.
constexpr Surface SurfaceOfBlock(Block block);

// ---------------------------------------------------------------------------
// I/O ports: the DAC (3C8h write index, 3C9h data) and the input status
// register (3DAh, bit 3 set during vertical retrace).

constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;
constexpr uint16_t kInputStatusPort = 0x3DA;
constexpr uint8_t kVerticalRetraceBit = 0x08;

void OutPort(uint16_t port, uint8_t value);
uint8_t InPort(uint16_t port);

// Writes bytes index .. index + count - 1 of `values` to one port, first
// byte first: exactly the writes of `count` OutPort calls in that order.
void OutPortBytes(uint16_t port, FarBytes values, uint16_t index, uint16_t count);

// Sets `count` DAC entries from four-byte records (entry, red, green, blue)
// from byte `index` of `records`: per record, OutPort(3C8h, entry) and three
// OutPort(3C9h, ...) writes, in order.
void OutDacEntries(FarBytes records, uint16_t index, uint16_t count);

// ---------------------------------------------------------------------------
// Video BIOS

constexpr uint8_t kTextMode = 0x03;     // 80x25 colour text
constexpr uint8_t kGraphicsMode = 0x13; // 320x200, 256 colours

// INT 10h AH=00h: sets the mode and clears the display.
void SetVideoMode(uint8_t mode);
// INT 10h AX=1130h BH=03h: the 8x8 character shapes, 8 bytes a character,
// top row first, bit 7 leftmost.
FarBytes GetRomFontShapes();

// ---------------------------------------------------------------------------
// Mouse driver (INT 33h)

struct MouseReading {
    uint16_t buttons; // bit 0 left, bit 1 right, bit 2 middle
    uint16_t x;
    uint16_t y;
};

// Function 3: buttons held now and the pointer position.
MouseReading MouseGetState();
// Function 4: moves the pointer.
void MouseSetPosition(uint16_t x, uint16_t y);

// ---------------------------------------------------------------------------
// Keyboard, console and clock

// The character of the Esc key.
constexpr uint8_t kEscKey = 27;

// True while a key character waits in the keyboard buffer.
bool KeyWaiting();
// The next key character, waiting for one if none waits. A key without a
// character code gives 0 first, then its scan code.
uint8_t GetKeyChar();
// Returns after `ms` milliseconds.
void PauseMs(uint16_t ms);
// Switches to 80x25 text mode for the program's last words: the screen
// cleared, the cursor homed, the output window the whole screen.
void EnterTextMode();
// Writes `length` characters and a line break at the text cursor, straight
// into text video memory, scrolling at the bottom.
void WriteTextLine(const uint8_t* chars, uint8_t length);
// The time of day as DOS reports it, packed: hours, minutes, seconds and
// hundredths from the most significant byte down. A host may fix this value
// (a given seed) so that runs repeat.
uint32_t GetTimeOfDay();

// ---------------------------------------------------------------------------
// Exit codes: how a run of the program ends.

constexpr uint8_t kExitNormal = 0;        // after the credits
constexpr uint8_t kExitOutOfMemory = 203; // the heap could not supply a block
constexpr uint8_t kExitBreak = 255;       // Ctrl-Break (hosts: a run cut short)

// ---------------------------------------------------------------------------
// Instrumentation. The frame loop marks where each of its passes begins and
// ends; hosts use the marks to number frames for scripts, state dumps and
// step-by-step control. They change nothing in the machine.

void MarkFrameStart();
void MarkFrameEnd();

namespace detail {

// The number of the `count` positions from `offset` that lie below 64000.
constexpr uint16_t RunInside(uint16_t offset, uint16_t count)
{
    if (uint32_t{offset} + count <= kSurfaceBytes) {
        return count;
    }
    return offset >= kSurfaceBytes ? 0 : static_cast<uint16_t>(kSurfaceBytes - offset);
}

} // namespace detail

} // namespace pc

#if defined(BRODENHAIM_DOS)
#include "platform/dos/pc_inline.h"
#elif defined(BRODENHAIM_NULL_DISPLAY)
#include "platform/null/pc_inline.h"
#else
#include "platform/modern/pc_inline.h"
#endif
