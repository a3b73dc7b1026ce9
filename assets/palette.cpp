// The kGamePalette, built at compile time from the colour plan of
// assets/palette_plan.h: single entries, and ramps that run from their
// brightest entry down to their darkest in nearly equal steps. Entries the
// plan does not name stay black.
#include "assets/palette.h"

#include "assets/palette_plan.h"

namespace {

using palette::Rgb;

// Rounded linear interpolation from a (step 0) to b (step n).
constexpr uint8_t Lerp(uint8_t a, uint8_t b, int step, int n)
{
    int num = a * (n - step) + b * step;
    return static_cast<uint8_t>((2 * num + n) / (2 * n));
}

struct Table {
    uint8_t bytes[kGamePaletteBytes];
};

constexpr void Put(Table& t, int entry, Rgb c)
{
    t.bytes[3 * entry] = c.red;
    t.bytes[3 * entry + 1] = c.green;
    t.bytes[3 * entry + 2] = c.blue;
}

constexpr Table BuildPalette()
{
    Table t{};
    for (int i = 0; i < palette::kBaseCount; ++i) {
        Put(t, i, palette::kBaseColours[i]);
    }
    for (int i = 0; i < palette::kSkinCount; ++i) {
        Put(t, palette::kSkinFirst + i, palette::kSkinTones[i]);
    }
    for (const palette::Ramp& ramp : palette::kRamps) {
        int n = ramp.last - ramp.first;
        for (int k = 0; k <= n; ++k) {
            Put(t, ramp.first + k,
                Rgb{Lerp(ramp.bright.red, ramp.dark.red, k, n), Lerp(ramp.bright.green, ramp.dark.green, k, n),
                    Lerp(ramp.bright.blue, ramp.dark.blue, k, n)});
        }
    }
    Put(t, palette::kThrowBlue, palette::kThrowBlueColour);
    for (int i = 0; i < palette::kBarRampCount; ++i) {
        Put(t, palette::kBarFirst + i, palette::kBarRamp[i]);
    }
    Put(t, palette::kBarLast, palette::kBarLastColour);
    return t;
}

PC_FAR_DATA constexpr Table kPalette = BuildPalette();

} // namespace

const pc::FarBytes kGamePalette{kPalette.bytes};
