// Length-prefixed strings: one length byte (0..255), then that many
// characters, numbered from 1. The text the game draws and writes has this
// form.
#pragma once

#include <cstdint>

struct PString {
    uint8_t length = 0;
    uint8_t chars[255] = {};

    // Character i, counted from 1.
    constexpr uint8_t At(uint8_t i) const { return chars[i - 1]; }
};

// A PString from a string literal; literals longer than 255 characters are
// cut at 255.
template <unsigned N>
constexpr PString MakePString(const char (&text)[N])
{
    PString s;
    unsigned n = N - 1 > 255 ? 255 : N - 1;
    s.length = static_cast<uint8_t>(n);
    for (unsigned i = 0; i < n; ++i) {
        s.chars[i] = static_cast<uint8_t>(text[i]);
    }
    return s;
}
