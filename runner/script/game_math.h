#pragma once
// The engine's numeric rules shared by the math built-ins, their direct
// entries for compiled code, and the comparisons of the runtime.
//
// Geometry and trigonometry run in single precision: each step named below is
// rounded to float, so results match the float pipeline the game was tuned on
// bit for bit. Degrees and radians convert through pi as a float widened to a
// double. Nothing here reads script values.

#include <cstdint>

// Pi of every degree/radian conversion: the float nearest pi, as a double.
inline constexpr double MATH_PI = static_cast<double>(3.14159265358979323846f);

// The comparison epsilon: numbers that differ by at most this compare equal.
// One process-wide value, 1e-10 at start, written only by Math_SetEpsilon.
extern double g_MathEpsilon;

// Ignores e outside [0, 1) (NaN included); 0 selects 1e-11.
void Math_SetEpsilon(double e);

// Nearest 32-bit integer, ties to even; NaN or out of range gives INT32_MIN.
double Math_Round(double x);
double Math_Sign(double x);
// x minus its integer part: the fraction carries the sign of x.
double Math_Frac(double x);
double Math_DegToRad(double x);
double Math_RadToDeg(double x);

// A float result of the trigonometric family: magnitudes below 0.00001 are
// noise of the float pipeline and become exactly 0.
float Math_TrigSnap(float r);

float Math_PointDistance(float x1, float y1, float x2, float y2);
float Math_PointDistance3D(float x1, float y1, float z1, float x2, float y2, float z2);
// Degrees in [0, 360), counter-clockwise with y pointing down.
float Math_PointDirection(float x1, float y1, float x2, float y2);
// Components of a vector of length len at dir degrees; a result within
// 0.0001 of an integer becomes that integer.
float Math_LengthDirX(float len, float dir);
float Math_LengthDirY(float len, float dir);
// Signed turn from b onto a, in [-180, 180).
float Math_AngleDifference(float a, float b);
float Math_DotProductNormalised(float x1, float y1, float x2, float y2);
float Math_DotProductNormalised3D(float x1, float y1, float z1, float x2, float y2, float z2);

// A 63-bit draw (two generator words) modulo |n|, with the sign of n; n != 0.
int64_t Random_Range64(int64_t n);
// The same draw over an unsigned range 0 .. magnitude - 1; a magnitude of 0
// stands for the whole 64-bit range. Used where |n| + 1 would overflow.
uint64_t Random_RangeU64(uint64_t magnitude);
// The seed randomize derives from a clock reading (microseconds plus the
// clock's raw base count).
uint32_t Random_SeedFromClock(uint64_t t);

// Pixel passes over width x height 4-byte pixels; each returns the position
// after the last pixel. Non-positive sizes touch nothing.
uint8_t* Image_SetOpaque(uint8_t* pixels, int width, int height);
uint8_t* Image_SwapRedBlue(uint8_t* pixels, int width, int height);
