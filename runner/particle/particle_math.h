#pragma once
// Sine and cosine of an angle in degrees, and the arc tangent in degrees, for
// the per-step passes. They have neither branches nor calls, so a loop over a
// run of particles keeps them in vector registers, and each stays within a
// few float roundings of the C library's functions of the same angle in
// radians. The angle is reduced by whole quarter turns before it becomes
// radians, which loses nothing for the unwrapped directions that increments
// pile up; beyond about 2^24 quarter turns a float holds no fraction of a
// degree anyway, and the results there only stay within [-1, 1].

#include <cstdint>

namespace particle_math {

// Rounds to the nearest integer for |v| < 2^22, without SSE4.1's rounding.
inline float RoundSmall(float v)
{
    constexpr float kShift = 12582912.0f;  // 1.5 x 2^23
    return (v + kShift) - kShift;
}

inline void SinCosDeg(float degrees, float& sine, float& cosine)
{
    constexpr float kLimit = 3.6e8f;  // where RoundSmall of a quarter-turn count stops being exact
    const float d = degrees > kLimit ? kLimit : degrees < -kLimit ? -kLimit : degrees;
    const float q = RoundSmall(d / 90.0f);
    float r = d - q * 90.0f;
    r = r > 45.0f ? 45.0f : r < -45.0f ? -45.0f : r;  // NaN falls through unchanged
    const float x = r * 0.017453292f;
    const float z = x * x;
    // Minimax polynomials on [-pi/4, pi/4].
    const float s = x + x * z * (-1.6666654611e-1f + z * (8.3321608736e-3f + z * -1.9515295891e-4f));
    const float c = 1.0f - 0.5f * z + z * z * (4.166664568298827e-2f + z * (-1.388731625493765e-3f + z * 2.443315711809948e-5f));
    const int32_t quadrant = static_cast<int32_t>(q == q ? q : 0.0f) & 3;
    const float sq = (quadrant & 1) != 0 ? c : s;
    const float cq = (quadrant & 1) != 0 ? s : c;
    sine = (quadrant & 2) != 0 ? -sq : sq;
    cosine = ((quadrant + 1) & 2) != 0 ? -cq : cq;
}

// atan2(y, x) in degrees, in [-180, 180]; 0 for (0, 0).
inline float Atan2Deg(float y, float x)
{
    const float ax = x < 0.0f ? -x : x, ay = y < 0.0f ? -y : y;
    const float most = ax > ay ? ax : ay, least = ax > ay ? ay : ax;
    // Both quotients every time: a division under a condition keeps a loop
    // out of vector registers.
    const float t = least / (most > 0.0f ? most : 1.0f);
    // Past tan(pi/8) the argument moves to (t - 1) / (t + 1), 45 degrees on.
    const bool far = t > 0.41421356f;
    const float turned = (t - 1.0f) / (t + 1.0f);
    const float z = far ? turned : t;
    const float zz = z * z;
    const float p = (((8.05374449538e-2f * zz - 1.38776856032e-1f) * zz + 1.99777106478e-1f) * zz - 3.33329491539e-1f) * zz * z + z;
    float a = (far ? 45.0f : 0.0f) + p * 57.295779513f;
    a = ay > ax ? 90.0f - a : a;
    a = x < 0.0f ? 180.0f - a : a;
    return y < 0.0f ? -a : a;
}

}  // namespace particle_math
