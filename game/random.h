// The game's random numbers: a generator of our own, fully defined here so
// that a seed gives the same numbers on every build and host.
#pragma once

#include <cstdint>

// Seeds the generator once from the time of day.
void SeedRandom();

// Sets the generator's state directly (tests).
void SetRandomState(uint32_t state);
uint32_t RandomState();

// A uniform integer in 0..n-1; Random(0) is 0.
uint16_t Random(uint16_t n);

// Round(100 / level), halves away from zero, in exact integer arithmetic.
uint16_t RoundHundredOver(uint8_t level);

// Round(level / 2), halves away from zero: (level + 1) div 2.
uint16_t RoundHalf(uint8_t level);
