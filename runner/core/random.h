#pragma once
// The one pseudo-random generator behind every random choice the game can
// observe: WELL512a (16 state words, one tempering mask), its state filled from
// the seed by a linear congruential generator. A seed always gives the same
// sequence. The generator starts seeded with 0 and only the game reseeds it.
// Main thread only: the state is not locked.

#include <cstdint>

inline constexpr uint32_t RANDOM_MASK_CURRENT = 0xDA442D24u;
inline constexpr uint32_t RANDOM_MASK_OLD = 0xDA442D20u;

// Stores the seed, refills the state from it and returns it.
int32_t Random_SetSeed(int32_t seed);
// The last seed given.
int32_t Random_GetSeed();
// Tempering mask of the older generator when set, the current one otherwise.
void Random_UseOldVersion(bool useOld);

// One generator step.
uint32_t Random_Next();
// x times a fraction in [0, 1): in [0, x) for positive x.
double Random_Real(double x);
// A value in 0 .. |n| - 1 (|n| taken as unsigned, so INT32_MIN works).
// n = 0 has no range: the result is 0 and no word is drawn.
int32_t Random_Int(int32_t n);

// The whole generator state, for tests and for reading back a position.
struct RandomState {
    uint32_t words[16];
    uint32_t index;
    int32_t seed;
    uint32_t mask;
};
RandomState Random_GetState();
