// The PC as the game sees it: display memory and heap surfaces, I/O ports,
// the video BIOS, the mouse driver, the keyboard buffer, the console and the
// clock. This header is all the game core knows of the machine.
//
// It is freestanding: the core includes it and nothing else of the host.
// On a modern host the surface and picture primitives below are plain inline
// memory accesses; a real-mode DOS build supplies the same names with far
// pointers into other segments.
#pragma once

#include <cstdint>

#if defined(BRODENHAIM_DOS)
#include "platform/dos/far.h"
// The bytes of the built-in pictures live in far data, outside the 64 KB
// near segment that holds the program's code, variables and stack.
#define PC_PICTURE_DATA __attribute__((section(".far.pictures")))
#else
#define PC_PICTURE_DATA
#endif

namespace pc {

// ---------------------------------------------------------------------------
// Surfaces and pictures

// Bytes of a 320x200 surface, one palette index per pixel, row by row.
constexpr uint16_t kSurfaceBytes = 64000;

#if defined(BRODENHAIM_DOS)

// A real-mode DOS build: a surface is a segment of its own (A000h for the
// display, one per heap block) and is addressed from its offset 0; a picture
// is an address that platform/dos/far.h turns into a segment and an offset.
struct Surface {
    uint16_t segment;
};

struct Picture {
    const uint8_t* bytes;
};

inline void PokeSurface(Surface s, uint16_t offset, uint8_t value)
{
    if (offset < kSurfaceBytes) {
        dos::PokeFar(s.segment, offset, value);
    }
}

inline uint8_t PeekSurface(Surface s, uint16_t offset)
{
    return offset < kSurfaceBytes ? dos::PeekFar(s.segment, offset) : uint8_t{0};
}

inline uint8_t PictureByte(Picture p, uint16_t index)
{
    dos::FarAddress a = dos::FarOf(dos::LinearOf(p.bytes) + index);
    return dos::PeekFar(a.segment, a.offset);
}

#else

// A surface: display memory or a heap block, addressed from its first byte.
struct Surface {
    uint8_t* bytes;
};

// Constant bytes the program reads: a picture built into it (sprites, title,
// font shapes, the palette), or a few bytes it has just built itself.
struct Picture {
    const uint8_t* bytes;
};

// Writes one byte of a surface. A position past the surface's 64000 bytes
// is not written, so a stray draw can never reach memory beyond it.
inline void PokeSurface(Surface s, uint16_t offset, uint8_t value)
{
    if (offset < kSurfaceBytes) {
        s.bytes[offset] = value;
    }
}

// Reads one byte of a surface (positions past 64000 read as 0).
inline uint8_t PeekSurface(Surface s, uint16_t offset)
{
    return offset < kSurfaceBytes ? s.bytes[offset] : uint8_t{0};
}

// Reads byte `index` of a picture.
inline uint8_t PictureByte(Picture p, uint16_t index)
{
    return p.bytes[index];
}

#endif

// Row primitives. Drawing writes a sprite row as one run: picture bytes
// `index`, `index + 1`, ... taken in storage order onto consecutive surface
// bytes. Each primitive counts the positions it covers as true integers,
// offset + i for i in 0 .. count - 1 (no 16-bit wrap inside a run: callers
// draw a row whose 16-bit positions wrap past 65535 pixel by pixel with
// PokeSurface). A position of 64000 or more is never written, whatever the
// arguments; the bytes below 64000 are written exactly as if each had gone
// through PokeSurface in the order given, and nothing else of the surface
// changes. A count of 0 writes nothing. The picture bytes read are
// index .. index + count - 1, all inside the picture.
//
// A DOS build gives each surface its own 64 KB segment (A000h for display
// memory, one segment per heap block) and keeps pictures as far data in
// other segments: each primitive is one `rep movsb` (CopyRun) or a
// lodsb / compare / stosb loop (the keyed ones; the mirrored run stores
// with the direction flag set), with the segment registers loaded once
// before the loop and the count cut at 64000 - offset beforehand.

// Copies `count` picture bytes onto the surface from `offset` up.
inline void CopyRun(Surface s, uint16_t offset, Picture p, uint16_t index, uint16_t count);

// As CopyRun, but a picture byte equal to `key` leaves its surface byte as
// it was.
inline void CopyKeyedRun(Surface s, uint16_t offset, Picture p, uint16_t index, uint16_t count,
                         uint8_t key);

// The keyed run turned round: picture byte index + i lands at
// offset + count - 1 - i, so the run covers the same positions as
// CopyKeyedRun, right to left. Bytes are taken (and written) from
// i = 0 up, the highest position first.
inline void CopyKeyedRunMirrored(Surface s, uint16_t offset, Picture p, uint16_t index, uint16_t count,
                                 uint8_t key);

// Eight pixels from a bit pattern: for c in 0..7 (bit 7 is c = 0), when
// bit 7 - c of `bits` is set, `value` is written at offset + c (again never
// at 64000 or beyond); clear bits leave their bytes as they were. The
// character shapes draw through this.
inline void PokeBitRow(Surface s, uint16_t offset, uint8_t bits, uint8_t value);

// Sets all 64000 bytes of a surface to zero.
void ZeroSurface(Surface s);

// Copies all 64000 bytes of `source` onto `destination`, first byte first.
void MoveSurface(Surface source, Surface destination);

// Copies a 64000-byte picture onto a surface.
void MovePicture(Picture source, Surface destination);

// The VGA display memory of the 320x200 mode (segment A000h).
#if defined(BRODENHAIM_DOS)
constexpr Surface DisplayMemory()
{
    return Surface{0xA000};
}
#else
extern uint8_t vgaMemory[65536];
constexpr Surface DisplayMemory()
{
    return Surface{vgaMemory};
}
#endif

// ---------------------------------------------------------------------------
// Heap blocks (DOS memory)

#if defined(BRODENHAIM_DOS)
struct Block {
    uint16_t segment; // a block begins at offset 0 of its segment
};
#else
struct Block {
    uint8_t* bytes;
};
#endif

// Takes `size` bytes from the heap. When the heap cannot supply them the
// program ends here with the runtime error report and exit code 203.
Block AllocateBlock(uint16_t size);

// Gives a block back to the heap.
void ReleaseBlock(Block block, uint16_t size);

// The surface that begins at the first byte of a block.
inline Surface SurfaceOfBlock(Block block)
{
#if defined(BRODENHAIM_DOS)
    return Surface{block.segment};
#else
    return Surface{block.bytes};
#endif
}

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
// byte first: the machine sees exactly the writes of `count` OutPort calls
// in that order (a DOS build: `rep outsb` from the picture's segment).
// `values` may be the program's constant data or bytes it built itself.
void OutPortBytes(uint16_t port, Picture values, uint16_t index, uint16_t count);

// Sets `count` DAC entries from four-byte records (entry, red, green, blue)
// starting at byte `index` of `records`: for each record in order, the
// entry goes to the write index port and the three colours to the data
// port, exactly the writes of OutPort(3C8h, entry) and three
// OutPort(3C9h, ...) calls (a DOS build: out, then `rep outsb` of three).
void OutDacEntries(Picture records, uint16_t index, uint16_t count);

// ---------------------------------------------------------------------------
// Video BIOS

constexpr uint8_t kTextMode = 0x03;     // 80x25 colour text
constexpr uint8_t kGraphicsMode = 0x13; // 320x200, 256 colours

// INT 10h AH=00h: sets the mode and clears the display.
void SetVideoMode(uint8_t mode);

// INT 10h AX=1130h BH=03h: the 8x8 character shapes, 8 bytes a character,
// top row first, bit 7 leftmost.
Picture GetRomFontShapes();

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
// Keyboard and console

// True while a key character waits in the keyboard buffer.
bool KeyWaiting();

// The next key character, waiting for one if none waits. A key without a
// character code gives 0 first, then its scan code.
uint8_t GetKeyChar();

// Returns after `ms` milliseconds.
void PauseMs(uint16_t ms);

// Switches to the 80x25 text mode for the program's last words: the screen
// is cleared, the cursor homed, the output window the whole screen.
void EnterTextMode();

// Writes `length` characters and a line break at the text cursor, straight
// into text video memory, scrolling at the bottom.
void WriteTextLine(const uint8_t* chars, uint8_t length);

// ---------------------------------------------------------------------------
// Clock

// The time of day as DOS reports it, packed: hours, minutes, seconds and
// hundredths from the most significant byte down. A host may fix this value
// (a given seed) so that runs repeat.
uint32_t GetTimeOfDay();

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

#if !defined(BRODENHAIM_DOS)

// ---------------------------------------------------------------------------
// The row primitives on a modern host. The keyed runs work on eight bytes
// at a time: a word of picture bytes, a mask of those that are not the key,
// and the surface word blended through it. A run's last word may overlap
// the one before; blending the same picture bytes twice gives the same
// bytes, so the result is that of the byte-by-byte rule.

namespace detail {

template <typename Word>
inline Word LoadWord(const uint8_t* p)
{
    Word w;
    __builtin_memcpy(&w, p, sizeof w);
    return w;
}

template <typename Word>
inline void StoreWord(uint8_t* p, Word w)
{
    __builtin_memcpy(p, &w, sizeof w);
}

// The same byte in every byte of a word.
template <typename Word>
constexpr Word Spread(uint8_t b)
{
    return static_cast<Word>(static_cast<Word>(~Word{0}) / 0xFF * b);
}

// 0xFF in each byte of `picture` that differs from the key byte, 0 in the
// others.
template <typename Word>
inline Word NotKeyMask(Word picture, Word keys)
{
    const Word low7 = Spread<Word>(0x7F);
    Word x = picture ^ keys;
    Word nonzero = (((x & low7) + low7) | x) & Spread<Word>(0x80);
    return static_cast<Word>((nonzero >> 7) * 0xFF);
}

template <typename Word>
inline Word Blend(Word surface, Word picture, Word keys)
{
    Word m = NotKeyMask(picture, keys);
    return (surface & ~m) | (picture & m);
}

inline uint64_t Reversed(uint64_t w)
{
    return __builtin_bswap64(w);
}

inline uint32_t Reversed(uint32_t w)
{
    return __builtin_bswap32(w);
}

// A keyed run of n >= sizeof(Word) bytes in whole words from the left, the
// last word ending at n (overlapping the one before it). The last word's
// surface bytes are read before any store, so no load waits on a store that
// covers it in part; where the two words overlap both put down the same
// bytes. Mirrored, picture word i covers surface bytes n - size - i on.
template <typename Word, bool kMirrored>
inline void KeyedWords(uint8_t* d, const uint8_t* v, uint16_t n, uint8_t key)
{
    constexpr uint16_t size = sizeof(Word);
    const Word keys = Spread<Word>(key);
    const uint16_t last = static_cast<uint16_t>(n - size);
    auto picture = [&](uint16_t i) {
        Word w = LoadWord<Word>(v + i);
        return kMirrored ? Reversed(w) : w;
    };
    auto place = [&](uint16_t i) { return kMirrored ? static_cast<uint16_t>(last - i) : i; };
    const Word tail = Blend(LoadWord<Word>(d + place(last)), picture(last), keys);
    for (uint16_t i = 0; i < last; i = static_cast<uint16_t>(i + size)) {
        StoreWord(d + place(i), Blend(LoadWord<Word>(d + place(i)), picture(i), keys));
    }
    StoreWord(d + place(last), tail);
}

#if defined(__GNUC__) && (defined(__SSE2__) || defined(__wasm_simd128__) || defined(__ARM_NEON))
#define PC_KEYED_RUNS_IN_VECTORS 1
// Sixteen bytes in a vector register, compared and blended as one.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

// The keyed run in sixteen-byte words, the last ending at n >= 16, read
// before any store as in KeyedWords.
[[gnu::always_inline]] inline void KeyedVectors(uint8_t* d, const uint8_t* v, uint16_t n, uint8_t key)
{
    const Bytes16 keys = Bytes16{} + key;
    auto blend = [&](uint16_t i) {
        Bytes16 p;
        Bytes16 s;
        __builtin_memcpy(&p, v + i, 16);
        __builtin_memcpy(&s, d + i, 16);
        Bytes16 m = (Bytes16)(p != keys);
        return (s & ~m) | (p & m);
    };
    const uint16_t last = static_cast<uint16_t>(n - 16);
    const Bytes16 tail = blend(last);
    for (uint16_t i = 0; i < last; i = static_cast<uint16_t>(i + 16)) {
        const Bytes16 w = blend(i);
        __builtin_memcpy(d + i, &w, 16);
    }
    __builtin_memcpy(d + last, &tail, 16);
}
#endif

template <bool kMirrored>
inline void KeyedRun(uint8_t* d, const uint8_t* v, uint16_t n, uint8_t key)
{
#ifdef PC_KEYED_RUNS_IN_VECTORS
    if (!kMirrored && n >= 16) {
        KeyedVectors(d, v, n, key);
        return;
    }
#endif
    if (n >= 8) {
        KeyedWords<uint64_t, kMirrored>(d, v, n, key);
    } else if (n >= 4) {
        KeyedWords<uint32_t, kMirrored>(d, v, n, key);
    } else {
        for (uint16_t i = 0; i < n; ++i) {
            uint8_t* t = d + (kMirrored ? n - 1 - i : i);
            *t = v[i] == key ? *t : v[i];
        }
    }
}

// Bytes 0xFF or 0 for the eight bits of each pattern, bit 7 first.
struct BitRowMasks {
    uint8_t bytes[256][8];
    constexpr BitRowMasks() : bytes{}
    {
        for (unsigned v = 0; v < 256; ++v) {
            for (unsigned c = 0; c < 8; ++c) {
                bytes[v][c] = (v & (0x80u >> c)) != 0 ? 0xFF : 0;
            }
        }
    }
};
inline constexpr BitRowMasks kBitRowMasks{};

} // namespace detail

inline void CopyRun(Surface s, uint16_t offset, Picture p, uint16_t index, uint16_t count)
{
    uint16_t n = detail::RunInside(offset, count);
    if (n != 0) {
        __builtin_memcpy(s.bytes + offset, p.bytes + index, n);
    }
}

inline void CopyKeyedRun(Surface s, uint16_t offset, Picture p, uint16_t index, uint16_t count, uint8_t key)
{
    uint16_t n = detail::RunInside(offset, count);
    if (n != 0) {
        detail::KeyedRun<false>(s.bytes + offset, p.bytes + index, n, key);
    }
}

inline void CopyKeyedRunMirrored(Surface s, uint16_t offset, Picture p, uint16_t index, uint16_t count,
                                 uint8_t key)
{
    // Positions offset + count - 1 - i: those at 64000 and beyond are the
    // first count - n of the picture bytes.
    uint16_t n = detail::RunInside(offset, count);
    if (n != 0) {
        detail::KeyedRun<true>(s.bytes + offset, p.bytes + index + (count - n), n, key);
    }
}

inline void PokeBitRow(Surface s, uint16_t offset, uint8_t bits, uint8_t value)
{
    uint16_t n = detail::RunInside(offset, 8);
    if (n == 8) {
        uint64_t m = detail::LoadWord<uint64_t>(detail::kBitRowMasks.bytes[bits]);
        uint8_t* d = s.bytes + offset;
        detail::StoreWord(d, (detail::LoadWord<uint64_t>(d) & ~m) | (detail::Spread<uint64_t>(value) & m));
        return;
    }
    for (uint16_t c = 0; c < n; ++c) {
        if ((bits & (0x80u >> c)) != 0) {
            s.bytes[offset + c] = value;
        }
    }
}

#else

// ---------------------------------------------------------------------------
// The row primitives on DOS: the picture's segment goes into FS and the
// surface's into ES once a run, then a string move, or a loop of a load, a
// compare with the key and a store. DS stays the near segment, so nothing
// the compiler placed there moves.

inline void CopyRun(Surface s, uint16_t offset, Picture p, uint16_t index, uint16_t count)
{
    uint16_t n = detail::RunInside(offset, count);
    if (n == 0) {
        return;
    }
    dos::FarAddress from = dos::FarOf(dos::LinearOf(p.bytes) + index);
    dos::MoveBytes(from, dos::FarAddress{s.segment, offset}, n);
}

inline void CopyKeyedRun(Surface s, uint16_t offset, Picture p, uint16_t index, uint16_t count, uint8_t key)
{
    uint16_t n = detail::RunInside(offset, count);
    if (n == 0) {
        return;
    }
    dos::FarAddress from = dos::FarOf(dos::LinearOf(p.bytes) + index);
    dos::MoveKeyedBytes(from, dos::FarAddress{s.segment, offset}, n, key, false);
}

inline void CopyKeyedRunMirrored(Surface s, uint16_t offset, Picture p, uint16_t index, uint16_t count,
                                 uint8_t key)
{
    // Positions offset + count - 1 - i: those at 64000 and beyond are the
    // first `skip` of the picture bytes.
    uint16_t n = detail::RunInside(offset, count);
    if (n == 0) {
        return;
    }
    uint16_t skip = static_cast<uint16_t>(count - n);
    dos::FarAddress from = dos::FarOf(dos::LinearOf(p.bytes) + index + skip);
    dos::MoveKeyedBytes(from, dos::FarAddress{s.segment, static_cast<uint16_t>(offset + n - 1)}, n, key, true);
}

inline void PokeBitRow(Surface s, uint16_t offset, uint8_t bits, uint8_t value)
{
    uint16_t n = detail::RunInside(offset, 8);
    if (n != 0 && bits != 0) {
        dos::PokeBits(dos::FarAddress{s.segment, offset}, bits, n, value);
    }
}

#endif

} // namespace pc
