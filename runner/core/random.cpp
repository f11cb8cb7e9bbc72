// WELL512a with a seed expanded by the classic C-library LCG (multiplier
// 214013, increment 2531011). Each state word takes the LCG's value shifted
// right arithmetically by 16 and masked to 31 bits; the next step starts from
// that masked word, not from the full LCG state.
#include "runner/core/random.h"

namespace {

constexpr void FillState(RandomState& state, int32_t seed)
{
    state.seed = seed;
    uint32_t v = static_cast<uint32_t>(seed);
    for (uint32_t& word : state.words) {
        uint32_t lcg = v * 214013u + 2531011u;
        // Arithmetic shift: the sign bit is copied in before the top bit is masked off.
        v = static_cast<uint32_t>(static_cast<int32_t>(lcg) >> 16) & 0x7FFFFFFFu;
        word = v;
    }
    state.index = 0;
}

constexpr RandomState SeededState(int32_t seed)
{
    RandomState state{};
    state.mask = RANDOM_MASK_CURRENT;
    FillState(state, seed);
    return state;
}

constinit RandomState g_random = SeededState(0);

}  // namespace

int32_t Random_SetSeed(int32_t seed)
{
    FillState(g_random, seed);
    return seed;
}

int32_t Random_GetSeed() { return g_random.seed; }

void Random_UseOldVersion(bool useOld) { g_random.mask = useOld ? RANDOM_MASK_OLD : RANDOM_MASK_CURRENT; }

uint32_t Random_Next()
{
    uint32_t* s = g_random.words;
    uint32_t i = g_random.index;
    uint32_t a = s[i];
    uint32_t c = s[(i + 13) & 15];
    uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = s[(i + 9) & 15];
    c ^= c >> 11;
    a = s[i] = b ^ c;
    uint32_t d = a ^ ((a << 5) & g_random.mask);
    i = (i + 15) & 15;
    g_random.index = i;
    a = s[i];
    s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    return s[i];
}

double Random_Real(double x)
{
    constexpr double kTwoToMinus32 = 1.0 / 4294967296.0;
    return x * static_cast<double>(Random_Next()) * kTwoToMinus32;
}

int32_t Random_Int(int32_t n)
{
    if (n == 0) return 0;
    uint32_t range = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return static_cast<int32_t>(Random_Next() % range);
}

RandomState Random_GetState() { return g_random; }
