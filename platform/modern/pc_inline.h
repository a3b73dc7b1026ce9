// The surface and row primitives of platform/pc.h on a modern host: plain
// memory accesses, and keyed runs in words and vector registers. Included
// by platform/pc.h only.
#pragma once

namespace pc {

extern uint8_t vgaMemory[65536];

constexpr Surface DisplayMemory()
{
    return Surface{vgaMemory};
}

constexpr Surface SurfaceOfBlock(Block block)
{
    return Surface{block.bytes};
}

inline void PokeSurface(Surface s, uint16_t offset, uint8_t value)
{
    if (offset < kSurfaceBytes) {
        s.bytes[offset] = value;
    }
}

inline uint8_t PeekSurface(Surface s, uint16_t offset)
{
    return offset < kSurfaceBytes ? s.bytes[offset] : uint8_t{0};
}

inline uint8_t FarByte(FarBytes bytes, uint16_t index)
{
    return bytes.bytes[index];
}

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

inline void CopyRun(Surface s, uint16_t offset, FarBytes p, uint16_t index, uint16_t count)
{
    uint16_t n = detail::RunInside(offset, count);
    if (n != 0) {
        __builtin_memcpy(s.bytes + offset, p.bytes + index, n);
    }
}

inline void CopyKeyedRun(Surface s, uint16_t offset, FarBytes p, uint16_t index, uint16_t count, uint8_t key)
{
    uint16_t n = detail::RunInside(offset, count);
    if (n != 0) {
        detail::KeyedRun<false>(s.bytes + offset, p.bytes + index, n, key);
    }
}

inline void CopyKeyedRunMirrored(Surface s, uint16_t offset, FarBytes p, uint16_t index, uint16_t count,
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
} // namespace pc
