// Random: a 32-bit linear congruential generator (multiplier 1664525,
// increment 1013904223). Each draw steps the state once and scales its full
// 32 bits onto 0..n-1 by a 32x16-bit multiply, so the high bits, the good
// ones of such a generator, decide the result.
#include "game/random.h"

#include "platform/pc.h"

namespace {

uint32_t randState = 0;

} // namespace

void SeedRandom()
{
    randState = pc::GetTimeOfDay();
}

void SetRandomState(uint32_t state)
{
    randState = state;
}

uint32_t RandomState()
{
    return randState;
}

uint16_t Random(uint16_t n)
{
    randState = randState * 1664525u + 1013904223u;
    return static_cast<uint16_t>((uint64_t{randState} * n) >> 32);
}

uint16_t RoundHundredOver(uint8_t level)
{
    if (level == 0) {
        return 0; // never reached in play; keeps the division defined
    }
    // Round(100 / L) = floor((100 + L/2) / L) = floor((200 + L) / 2L).
    return static_cast<uint16_t>((200u + level) / (2u * level));
}

uint16_t RoundHalf(uint8_t level)
{
    return static_cast<uint16_t>((level + 1u) / 2u);
}
