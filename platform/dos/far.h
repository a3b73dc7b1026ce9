// Reaching memory outside the near segment from g++ -m16 code. C++ code runs
// with CS = DS = ES = SS = the near segment (g++ itself emits rep stos and
// rep movs that use ES), so these helpers use FS and GS, and a block move
// that needs DS and ES saves and restores them around itself.
//
// The address of far bytes is one 32-bit value: below 64 KB an offset in the
// near segment (bytes the program built on its stack or in its data), from
// 1 MB up an address in the far data that the linker placed before the near
// segment (see broden.ld). Both become a segment and a small offset here.
#pragma once

#include <cstdint>

namespace pc::dos {

// Set by the start-up: linear addresses of the near segment and of the far
// data's link base (the image's start, less 1 MB).
extern uint32_t nearLinear;
extern uint32_t farBias;

constexpr uint32_t kNearLimit = 0x10000;

struct FarAddress {
    uint16_t segment;
    uint16_t offset; // 0..15 for a picture, so 64 KB less 16 can follow
};

[[gnu::always_inline]] inline uint32_t LinearOf(const uint8_t* p)
{
    uint32_t v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    return v + (v < kNearLimit ? nearLinear : farBias);
}

[[gnu::always_inline]] inline FarAddress FarOf(uint32_t linear)
{
    return FarAddress{static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 15)};
}

// The 32-bit value under which the program reaches `linear` as far bytes.
inline const uint8_t* FarBytesAt(uint32_t linear)
{
    return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(linear - farBias));
}

inline uint8_t PeekFar(uint16_t segment, uint16_t offset)
{
    uint8_t v;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0"
                 : "=q"(v)
                 : "r"(segment), "r"(uint32_t{offset})
                 : "memory");
    return v;
}

inline uint16_t PeekFarWord(uint16_t segment, uint16_t offset)
{
    uint16_t v;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %0"
                 : "=r"(v)
                 : "r"(segment), "r"(uint32_t{offset})
                 : "memory");
    return v;
}

inline void PokeFar(uint16_t segment, uint16_t offset, uint8_t value)
{
    asm volatile("movw %w0, %%fs\n\tmovb %b2, %%fs:(%k1)"
                 :
                 : "r"(segment), "r"(uint32_t{offset}), "q"(value)
                 : "memory");
}

inline void PokeFarWord(uint16_t segment, uint16_t offset, uint16_t value)
{
    asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%k1)"
                 :
                 : "r"(segment), "r"(uint32_t{offset}), "r"(value)
                 : "memory");
}

// Copies `dwords` 32-bit units from one segment:offset to another.
inline void MoveFar(FarAddress from, FarAddress to, uint16_t dwords)
{
    uint32_t si = from.offset, di = to.offset, cx = dwords;
    asm volatile("pushw %%ds\n\tpushw %%es\n\t"
                 "movw %w3, %%ds\n\tmovw %w4, %%es\n\t"
                 "addr32 rep movsl\n\t"
                 "popw %%es\n\tpopw %%ds"
                 : "+S"(si), "+D"(di), "+c"(cx)
                 : "r"(from.segment), "r"(to.segment)
                 : "memory");
}

// Copies a block of `rows` rows (at least one) of `dwords` 32-bit units
// each, the first from `offset` of one segment to the same offset of
// another, each next row 320 bytes further on. Both segments travel in one
// register (the source's in the low half), the count a row in another.
inline void MoveFarRows(uint16_t fromSegment, uint16_t toSegment, uint16_t offset, uint16_t dwords,
                        uint16_t rows)
{
    uint32_t at = offset, left = rows;
    uint32_t segments = (uint32_t{toSegment} << 16) | fromSegment;
    uint32_t n = dwords;
    uint32_t si, di, cx;
    asm volatile("pushw %%ds\n\tpushw %%es\n\t"
                 "movw %w6, %%ds\n\trorl $16, %6\n\tmovw %w6, %%es\n"
                 "1:\n\t"
                 "movl %3, %%esi\n\tmovl %3, %%edi\n\tmovl %5, %%ecx\n\t"
                 "addr32 rep movsl\n\t"
                 "addl $320, %3\n\t"
                 "decl %4\n\t"
                 "jnz 1b\n\t"
                 "popw %%es\n\tpopw %%ds"
                 : "=&S"(si), "=&D"(di), "=&c"(cx), "+r"(at), "+r"(left), "+r"(n), "+r"(segments)
                 :
                 : "memory", "cc");
}

// Sets `dwords` 32-bit units at segment:0 to zero.
inline void ZeroFar(uint16_t segment, uint16_t dwords)
{
    uint32_t di = 0, cx = dwords;
    asm volatile("pushw %%es\n\tmovw %w2, %%es\n\t"
                 "xorl %%eax, %%eax\n\t"
                 "addr32 rep stosl\n\t"
                 "popw %%es"
                 : "+D"(di), "+c"(cx)
                 : "r"(segment)
                 : "eax", "memory");
}

// Copies `count` bytes, FS:SI to ES:DI.
[[gnu::always_inline]] inline void MoveBytes(FarAddress from, FarAddress to, uint16_t count)
{
    uint32_t si = from.offset, di = to.offset, cx = count;
    asm volatile("movw %w3, %%fs\n\tpushw %%es\n\tmovw %w4, %%es\n\t"
                 "rep movsb %%fs:(%%si), %%es:(%%di)\n\t"
                 "popw %%es"
                 : "+S"(si), "+D"(di), "+c"(cx)
                 : "r"(from.segment), "r"(to.segment)
                 : "memory");
}

// Copies `count` bytes from FS:SI up, leaving the byte under each `key` as
// it was; the bytes land from ES:DI up, or from ES:DI down when `down`.
// Both segments travel in one register (FS in the low half). Five
// instructions a byte, four for a key byte.
#define PC_DOS_KEYED_LOOP(STEP)                                                                   \
    asm volatile("movw %w4, %%fs\n\trorl $16, %4\n\tpushw %%es\n\tmovw %w4, %%es\n"            \
                 "1:\n\t"                                                                       \
                 "lodsb %%fs:(%%si), %%al\n\t"                                                     \
                 "cmpb %b5, %%al\n\t"                                                             \
                 "je 2f\n\t"                                                                    \
                 "movb %%al, %%es:(%%di)\n"                                                        \
                 "2:\n\t" STEP " %%di\n\t"                                                       \
                 "loop 1b\n\t"                                                                   \
                 "popw %%es"                                                                     \
                 : "+S"(si), "+D"(di), "+c"(cx), "=&a"(scratch), "+r"(segments)                   \
                 : "q"(key)                                                                      \
                 : "memory", "cc")

inline void MoveKeyedBytes(FarAddress from, FarAddress to, uint16_t count, uint8_t key, bool down)
{
    uint32_t si = from.offset, di = to.offset, cx = count;
    uint32_t segments = (uint32_t{to.segment} << 16) | from.segment;
    uint32_t scratch;
    if (down) {
        PC_DOS_KEYED_LOOP("decw");
    } else {
        PC_DOS_KEYED_LOOP("incw");
    }
}
#undef PC_DOS_KEYED_LOOP

// For c in 0 .. count - 1 (count 1..8), writes `value` at ES:DI + c where
// bit 7 - c of `bits` is set. All eight (the usual case, a glyph row inside
// the surface) are tested without a loop: three instructions a pixel.
[[gnu::always_inline]] inline void PokeBits(FarAddress to, uint8_t bits, uint16_t count, uint8_t value)
{
    uint32_t di = to.offset, cx = count;
    uint8_t b = bits;
    if (count == 8) {
        asm volatile("pushw %%es\n\tmovw %w2, %%es\n\t"
#define PC_DOS_BIT(N) "shlb $1, %b1\n\tjnc 1" #N "f\n\tmovb %b3, %%es:" #N "(%%di)\n1" #N ":\n\t"
                     PC_DOS_BIT(0) PC_DOS_BIT(1) PC_DOS_BIT(2) PC_DOS_BIT(3)
                     PC_DOS_BIT(4) PC_DOS_BIT(5) PC_DOS_BIT(6) PC_DOS_BIT(7)
#undef PC_DOS_BIT
                     "popw %%es"
                     : "+D"(di), "+q"(b)
                     : "r"(to.segment), "q"(value)
                     : "memory", "cc");
        return;
    }
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n"
                 "1:\n\t"
                 "shlb $1, %b2\n\t"
                 "jnc 2f\n\t"
                 "movb %b4, %%es:(%%di)\n"
                 "2:\n\t"
                 "incw %%di\n\t"
                 "decw %%cx\n\t"
                 "jnz 1b\n\t"
                 "popw %%es"
                 : "+D"(di), "+c"(cx), "+q"(b)
                 : "r"(to.segment), "q"(value)
                 : "memory", "cc");
}

// Writes `count` bytes from FS:SI to one port.
inline void OutBytes(uint16_t port, FarAddress from, uint16_t count)
{
    uint32_t si = from.offset, cx = count;
    asm volatile("movw %w2, %%fs\n\t"
                 "rep outsb %%fs:(%%si), (%%dx)"
                 : "+S"(si), "+c"(cx)
                 : "r"(from.segment), "d"(port)
                 : "memory");
}

} // namespace pc::dos
