// Single-precision geometry: every intermediate the game's float pipeline
// rounded is rounded here through Real_ToFloat, which writes out the results
// of values beyond float range instead of leaving them to the hardware.

#include "runner/script/game_math.h"

#include <cmath>

#include "runner/core/random.h"
#include "runner/script/value_convert.h"

double g_MathEpsilon = 1e-10;

namespace {

constexpr float TRIG_SNAP = 0.00001f;
constexpr float LENGTHDIR_SNAP = 0.0001f;

float F(double d) { return Real_ToFloat(d); }

// A component within LENGTHDIR_SNAP of an integer becomes that integer; the
// added zero turns a snapped -0 into 0.
float SnapToInteger(float v)
{
    float whole = 0.0f;
    float fraction = std::modf(v, &whole);
    if (std::fabs(fraction) < LENGTHDIR_SNAP) return whole + 0.0f;
    return v;
}

}  // namespace

void Math_SetEpsilon(double e)
{
    if (!(e >= 0.0 && e < 1.0)) return;
    g_MathEpsilon = (e == 0.0) ? 1e-11 : e;
}

double Math_Round(double x)
{
    // nearbyint honours the default mode, round to nearest with ties to even.
    double r = std::nearbyint(x);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return -2147483648.0;
    return r;
}

double Math_Sign(double x)
{
    if (x > 0.0) return 1.0;
    if (x < 0.0) return -1.0;
    return 0.0;
}

double Math_Frac(double x) { return x - std::trunc(x); }
double Math_DegToRad(double x) { return x * MATH_PI / 180.0; }
double Math_RadToDeg(double x) { return x * 180.0 / MATH_PI; }

float Math_TrigSnap(float r) { return std::fabs(r) < TRIG_SNAP ? 0.0f : r; }

float Math_PointDistance(float x1, float y1, float x2, float y2)
{
    double dx = F(static_cast<double>(x2) - x1);
    double dy = F(static_cast<double>(y2) - y1);
    float sum = F(dx * dx + dy * dy);
    return F(std::sqrt(static_cast<double>(sum)));
}

float Math_PointDistance3D(float x1, float y1, float z1, float x2, float y2, float z2)
{
    double dx = F(static_cast<double>(x2) - x1);
    double dy = F(static_cast<double>(y2) - y1);
    double dz = F(static_cast<double>(z2) - z1);
    float sum = F(dx * dx + dy * dy + dz * dz);
    return F(std::sqrt(static_cast<double>(sum)));
}

float Math_PointDirection(float x1, float y1, float x2, float y2)
{
    float dx = F(static_cast<double>(x2) - x1);
    float dy = F(static_cast<double>(y2) - y1);
    if (dx == 0.0f) {
        if (dy > 0.0f) return 270.0f;
        if (dy < 0.0f) return 90.0f;
        return 0.0f;
    }
    float radians = F(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
    float a = F(radians * 180.0 / MATH_PI);
    // 0 - a rather than -a: a direction of exactly 0 stays +0.
    if (a <= 0.0f) return 0.0f - a;
    return F(360.0 - a);
}

float Math_LengthDirX(float len, float dir)
{
    float r = F(dir * MATH_PI / 180.0);
    float c = F(std::cos(static_cast<double>(r)));
    return SnapToInteger(F(static_cast<double>(c) * len));
}

float Math_LengthDirY(float len, float dir)
{
    float r = F(dir * MATH_PI / 180.0);
    float s = F(std::sin(static_cast<double>(r)));
    // y grows downwards on screen: the sine's sign is flipped.
    return SnapToInteger(-F(static_cast<double>(s) * len));
}

float Math_AngleDifference(float a, float b)
{
    float d = F(static_cast<double>(a) - b);
    d = F(std::fmod(static_cast<double>(d), 360.0));
    d = F(static_cast<double>(d) + 540.0);
    d = F(std::fmod(static_cast<double>(d), 360.0));
    return F(static_cast<double>(d) - 180.0);
}

float Math_DotProductNormalised(float x1, float y1, float x2, float y2)
{
    float dot = x1 * x2 + y1 * y2;
    float length1 = std::sqrt(x1 * x1 + y1 * y1);
    float length2 = std::sqrt(x2 * x2 + y2 * y2);
    // A zero vector yields infinity or NaN, which the game receives as is.
    return dot / (length1 * length2);
}

float Math_DotProductNormalised3D(float x1, float y1, float z1, float x2, float y2, float z2)
{
    float dot = x1 * x2 + y1 * y2 + z1 * z2;
    float length1 = std::sqrt(x1 * x1 + y1 * y1 + z1 * z1);
    float length2 = std::sqrt(x2 * x2 + y2 * y2 + z2 * z2);
    return dot / (length1 * length2);
}

uint64_t Random_RangeU64(uint64_t magnitude)
{
    uint64_t low = Random_Next();
    uint64_t high = Random_Next() & 0x7FFFFFFFu;
    uint64_t draw = (high << 32) | low;
    return magnitude == 0 ? draw : draw % magnitude;
}

int64_t Random_Range64(int64_t n)
{
    // |n| as unsigned, so INT64_MIN has a magnitude too.
    uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    // The draw is below 2^63, so its negation fits.
    int64_t r = static_cast<int64_t>(Random_RangeU64(magnitude));
    return n < 0 ? -r : r;
}

uint32_t Random_SeedFromClock(uint64_t t)
{
    uint32_t lo = static_cast<uint32_t>(t);
    uint32_t hi = static_cast<uint32_t>(t >> 32);
    return (hi + lo) ^ ((lo >> 16) & 0xFFFFu) ^ (lo << 16);
}

uint8_t* Image_SetOpaque(uint8_t* pixels, int width, int height)
{
    if (width <= 0 || height <= 0) return pixels;
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) pixels[i * 4 + 3] = 255;
    return pixels + count * 4;
}

uint8_t* Image_SwapRedBlue(uint8_t* pixels, int width, int height)
{
    if (width <= 0 || height <= 0) return pixels;
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) {
        uint8_t red = pixels[i * 4];
        pixels[i * 4] = pixels[i * 4 + 2];
        pixels[i * 4 + 2] = red;
    }
    return pixels + count * 4;
}
