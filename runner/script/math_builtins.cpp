// Bodies of the math built-ins and the family's registration table. The
// numeric rules live in game_math.cpp; these bodies only read arguments,
// report the domain errors and write results.

#include "runner/script/math_builtins.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "runner/core/random.h"
#include "runner/script/runtime_error.h"
#include "runner/core/timing.h"
#include "runner/script/arg_readers.h"
#include "runner/script/array_builtins.h"
#include "runner/script/game_math.h"
#include "runner/script/shared_string.h"
#include "runner/script/value_convert.h"
#include "runner/script/value_text.h"
#include "runner/script/string_builtins.h"

namespace {

// No RValue_Release happens here, unlike in SetCopy; PickExtreme and PickRandom release result
// themselves before they reach it.
void SetReal(RValue& result, double d) { result = RValue_MakeReal(d); }
// Widening is exact, so a script sees the float's own rounding: 0.1f arrives as about
// 0.1000000015.
void SetFloat(RValue& result, float f) { result = RValue_MakeReal(static_cast<double>(f)); }

// Replaces result by a full copy of v (strings and arrays by reference).
void SetCopy(RValue& result, const RValue* v)
{
    // The release comes first, so v must not be result itself: its value would be dropped before
    // the copy.
    RValue_Release(&result);
    RValue_Copy(&result, v);
}

using TrigFunction = double (*)(double);

// Radian trigonometry: float in, float out, then the snap.
void Trig(RValue& result, RValue* args, TrigFunction f)
{
    // Only the argument and the outcome are floats; f itself runs in double. For x = float pi, sin
    // gives about -8.7e-8, which the snap turns into 0.
    float x = Code_GetArgFloat(args, 0);
    SetFloat(result, Math_TrigSnap(Real_ToFloat(f(x))));
}

// Degree trigonometry: degrees to float radians first.
void TrigDegrees(RValue& result, RValue* args, TrigFunction f)
{
    // The radians are rounded to float before f sees them, so this matches Trig on the converted
    // angle. dcos(90) takes the cosine of about 1.5707964, gets roughly -4.4e-8 and snaps to 0.
    float r = Real_ToFloat(Math_DegToRad(Code_GetArgFloat(args, 0)));
    SetFloat(result, Math_TrigSnap(Real_ToFloat(f(r))));
}

// Inverse functions: radians rounded to float, converted to degrees when asked.
void SetInverse(RValue& result, double radians, bool degrees)
{
    // Radians are rounded before the conversion and degrees once more after it. The snap comes
    // last, in the unit returned: an angle of 0.000005 radians becomes 0 for arctan, but darctan
    // keeps it as about 0.00029 degrees.
    float r = Real_ToFloat(radians);
    if (degrees) r = Real_ToFloat(Math_RadToDeg(r));
    SetFloat(result, Math_TrigSnap(r));
}

// Shared by arcsine and arccosine, whose domain is -1 to 1. The test is made on the float, so
// 1.00000001 has already become 1 and passes. NaN fails both comparisons, so it is not reported
// and goes on to f.
void InverseChecked(RValue& result, RValue* args, TrigFunction f, bool degrees, const char* message)
{
    float x = Code_GetArgFloat(args, 0);
    if (x < -1.0f || x > 1.0f) {
        Runtime_Error(message, false);
        // Once Runtime_Error returns, the script gets 0 and f is not called.
        SetReal(result, 0.0);
        return;
    }
    SetInverse(result, f(x), degrees);
}

// min and max over arguments reached through at(i): the earliest of equal
// extremes wins, and the winner is returned as the value it was given as.
template <typename ArgAt>
void PickExtreme(RValue& result, int argc, ArgAt at, bool largest)
{
    // Released before any argument is read, so result must not be one of the arguments.
    RValue_Release(&result);
    if (argc <= 0) {
        SetReal(result, 0.0);
        return;
    }
    // at(i) gives a pointer to one value, which is then read as argument 0 of its own list. That
    // lets the same body serve an array of values (F_Min) and an array of pointers (Direct_Min).
    double best = Code_GetArgReal(at(0), 0);
    RValue_Copy(&result, at(0));
    for (int i = 1; i < argc; ++i) {
        double d = Code_GetArgReal(at(i), 0);
        // Strict comparison keeps the earliest of equals: in max(2, 5, 5) the second argument wins
        // and the third does not replace it. Comparisons with NaN are false, so a NaN in first
        // place stays the winner and a later one is passed over.
        if (largest ? d > best : d < best) {
            best = d;
            // SetCopy gives up the previous winner before it takes the new one, so result holds
            // just one value at a time.
            SetCopy(result, at(i));
        }
    }
}

// Copies one argument, picked by the generator, into result with its kind intact. As in
// PickExtreme, result must not be one of the arguments. An empty list gives 0 and takes no draw,
// which leaves the generator where it was.
template <typename ArgAt>
void PickRandom(RValue& result, int argc, ArgAt at)
{
    RValue_Release(&result);
    if (argc <= 0) {
        SetReal(result, 0.0);
        return;
    }
    // The upper bound keeps the index on the last argument should a draw equal argc.
    int index = std::min(Random_Int(argc), argc - 1);
    RValue_Copy(&result, at(index));
}

// Median scratch: arguments rarely exceed a handful, so the common case
// stays on the stack.
constexpr int MEDIAN_STACK_COUNT = 64;

}  // namespace

void F_Random(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Draws over 1.0 and scales here, the same product Direct_Random forms, so from one generator
    // state both give the same number. A negative argument mirrors the range below zero.
    SetReal(result, Random_Real(1.0) * Code_GetArgReal(args, 0));
}

void F_RandomRange(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    double a = Code_GetArgReal(args, 0);
    double b = Code_GetArgReal(args, 1);
    // The bounds may come in either order: random_range(10, 4) gives lo = 4 and hi = 10, and a
    // draw of 0.5 returns 4 + 0.5 * 6 = 7. Equal bounds still take a draw.
    double lo = std::min(a, b);
    double hi = std::max(a, b);
    SetReal(result, lo + Random_Real(1.0) * (hi - lo));
}

void F_IRandom(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The bound is inclusive on both sides of zero: n = 5 gives a magnitude of 6 and draws 0 to 5,
    // n = -5 the same draws negated, 0 to -5. For n = 0 the magnitude is 1 and the result 0.
    int64_t n = Code_GetArgInt64(args, 0);
    // Widened by one away from zero in unsigned arithmetic: |INT64_MIN| + 1
    // and INT64_MAX + 1 have no int64 form.
    uint64_t magnitude = n < 0 ? (0 - static_cast<uint64_t>(n)) + 1 : static_cast<uint64_t>(n) + 1;
    uint64_t r = Random_RangeU64(magnitude);  // below 2^63
    int64_t signedR = static_cast<int64_t>(r);
    // The sign is applied to the integer, so a draw of 0 for a negative n gives plain 0 and not
    // -0.0. Results beyond 2^53 are rounded by the step to double.
    SetReal(result, static_cast<double>(n < 0 ? -signedR : signedR));
}

void F_IRandomRange(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    int64_t a = Code_GetArgInt64(args, 0);
    int64_t b = Code_GetArgInt64(args, 1);
    // Ordering the bounds first makes the width below count upward: irandom_range(3, -2) has lo =
    // -2, hi = 3 and width 6, so both ends can be drawn.
    int64_t lo = std::min(a, b);
    int64_t hi = std::max(a, b);
    // hi - lo + 1 in unsigned arithmetic; 0 stands for the whole 64-bit range.
    uint64_t width = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
    // The sum may wrap past 2^64, and the cast back to signed undoes it: lo = -2 is held as 2^64 -
    // 2, a draw of 4 wraps it to 2, and 2 is returned.
    uint64_t value = static_cast<uint64_t>(lo) + Random_RangeU64(width);
    SetReal(result, static_cast<double>(static_cast<int64_t>(value)));
}

void F_RandomSetSeed(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The generator takes a signed seed, so the upper half of the unsigned range turns negative
    // with the same bits: 3000000000 is passed on as -1294967296. F_RandomGetSeed reverses this.
    Random_SetSeed(static_cast<int32_t>(Code_GetArgUInt32(args, 0)));
    SetReal(result, 0.0);
}

void F_RandomGetSeed(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Through uint32_t first: a stored -1294967296 is reported as 3000000000, where a direct step
    // to double would show the script a negative seed.
    SetReal(result, static_cast<double>(static_cast<uint32_t>(Random_GetSeed())));
}

void F_RandomUseOldVersion(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Any positive number selects the old version; zero and negative numbers select the current
    // one.
    Random_UseOldVersion(Code_GetArgInt32(args, 0) > 0);
    SetReal(result, 0.0);
}

void F_Randomize(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    uint32_t seed = Random_SeedFromClock(Timing_Time() + Timing_BaseCount());
    Random_SetSeed(static_cast<int32_t>(seed));
    // Returns the seed in the unsigned form random_get_seed uses. Passing it to random_set_seed
    // later makes the same Random_SetSeed call again, which is how a script can repeat a run.
    SetReal(result, static_cast<double>(seed));
}

void F_Abs(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetReal(result, std::fabs(Code_GetArgReal(args, 0))); }
// Goes through the 32-bit rule of Math_Round, while floor and ceil stay in double:
// floor(3000000000.5) is 3000000000, but round of it is -2147483648. Ties go to even, so
// round(2.5) is 2 and round(3.5) is 4.
void F_Round(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetReal(result, Math_Round(Code_GetArgReal(args, 0))); }
void F_Floor(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetReal(result, std::floor(Code_GetArgReal(args, 0))); }
void F_Ceil(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetReal(result, std::ceil(Code_GetArgReal(args, 0))); }
void F_Sign(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetReal(result, Math_Sign(Code_GetArgReal(args, 0))); }
void F_Frac(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetReal(result, Math_Frac(Code_GetArgReal(args, 0))); }

void F_Sqrt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    double x = Code_GetArgReal(args, 0);
    // No tolerance here: even -1e-20 is reported and gives 0. NaN fails the comparison and comes
    // out of std::sqrt as NaN.
    if (x < 0.0) {
        Runtime_Error("Cannot apply sqrt to negative number.", false);
        SetReal(result, 0.0);
        return;
    }
    SetReal(result, std::sqrt(x));
}

void F_Sqr(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    double x = Code_GetArgReal(args, 0);
    SetReal(result, x * x);
}

void F_Exp(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetReal(result, std::exp(Code_GetArgReal(args, 0))); }
// The logarithms report no domain error, unlike sqrt: ln, log2 and log10 give minus infinity for 0
// and NaN for negative numbers.
void F_Ln(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetReal(result, std::log(Code_GetArgReal(args, 0))); }
// A quotient of natural logarithms, so a power of two may land a rounding step away from a whole
// number. Using std::log2 instead could change the last digits scripts see.
void F_Log2(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetReal(result, std::log(Code_GetArgReal(args, 0)) / std::log(2.0)); }
void F_Log10(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetReal(result, std::log10(Code_GetArgReal(args, 0))); }

// The lambda's double parameter selects the double overload of std::sin; a float overload would
// round inside the computation as well.
void F_Sin(RValue& result, CInstance*, CInstance*, int, RValue* args) { Trig(result, args, [](double x) { return std::sin(x); }); }
void F_Cos(RValue& result, CInstance*, CInstance*, int, RValue* args) { Trig(result, args, [](double x) { return std::cos(x); }); }
void F_Tan(RValue& result, CInstance*, CInstance*, int, RValue* args) { Trig(result, args, [](double x) { return std::tan(x); }); }

void F_ArcSin(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    InverseChecked(result, args, [](double x) { return std::asin(x); }, false, "Error in function arcsin().");
}

void F_ArcCos(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    InverseChecked(result, args, [](double x) { return std::acos(x); }, false, "Error in function arccos().");
}

void F_ArcTan(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The arctangent accepts every number, so it skips InverseChecked and its range test.
    SetInverse(result, std::atan(static_cast<double>(Code_GetArgFloat(args, 0))), false);
}

void F_ArcTan2(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // y comes first, as in std::atan2. Both signs pick the quadrant: arctan2(1, -1) is about
    // 2.3562, three quarters of pi, where arctan(-1) would give about -0.7854.
    double y = Code_GetArgFloat(args, 0);
    double x = Code_GetArgFloat(args, 1);
    SetInverse(result, std::atan2(y, x), false);
}

void F_DSin(RValue& result, CInstance*, CInstance*, int, RValue* args) { TrigDegrees(result, args, [](double x) { return std::sin(x); }); }
void F_DCos(RValue& result, CInstance*, CInstance*, int, RValue* args) { TrigDegrees(result, args, [](double x) { return std::cos(x); }); }
void F_DTan(RValue& result, CInstance*, CInstance*, int, RValue* args) { TrigDegrees(result, args, [](double x) { return std::tan(x); }); }

void F_DArcSin(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The error text is the one arcsin uses, so the message alone does not tell which of the two
    // was called.
    InverseChecked(result, args, [](double x) { return std::asin(x); }, true, "Error in function arcsin().");
}

void F_DArcCos(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    InverseChecked(result, args, [](double x) { return std::acos(x); }, true, "Error in function arccos().");
}

void F_DArcTan(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // For an argument of 1 the radians round to exactly a quarter of MATH_PI, so the conversion
    // returns 45.
    SetInverse(result, std::atan(static_cast<double>(Code_GetArgFloat(args, 0))), true);
}

void F_DArcTan2(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    double y = Code_GetArgFloat(args, 0);
    double x = Code_GetArgFloat(args, 1);
    SetInverse(result, std::atan2(y, x), true);
}

// Stays in double with neither float rounding nor snap, yet pi is still the float one:
// degtorad(180) is about 3.14159274, not 3.14159265.
void F_DegToRad(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetReal(result, Math_DegToRad(Code_GetArgReal(args, 0))); }
void F_RadToDeg(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetReal(result, Math_RadToDeg(Code_GetArgReal(args, 0))); }

void F_Power(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Reports no domain error: a negative base with a fractional exponent, such as power(-8, 0.5),
    // gives NaN.
    SetReal(result, std::pow(Code_GetArgReal(args, 0), Code_GetArgReal(args, 1)));
}

void F_LogN(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The base is the first argument: logn(2, 8) computes ln 8 / ln 2, about 3. A base of 1
    // divides by zero and gives an infinity or NaN.
    double n = Code_GetArgReal(args, 0);
    double x = Code_GetArgReal(args, 1);
    SetReal(result, std::log(x) / std::log(n));
}

void F_Min(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The lambda turns an index into the address of a value in the contiguous argument list. min3
    // is registered with this same body.
    PickExtreme(result, argc, [args](int i) { return &args[i]; }, false);
}

void F_Max(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PickExtreme(result, argc, [args](int i) { return &args[i]; }, true);
}

void F_Mean(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc <= 0) {
        SetReal(result, 0.0);
        return;
    }
    double sum = 0.0;
    for (int i = 0; i < argc; ++i) sum += Code_GetArgReal(args, i);
    // The sum is kept in double and divided once at the end, so the result is a real whatever the
    // arguments were.
    SetReal(result, sum / argc);
}

void F_Median(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc <= 0) {
        SetReal(result, 0.0);
        return;
    }
    // Left uninitialised on purpose of speed only where it is harmless: just the first argc slots
    // are written, sorted and read. From 65 arguments on, the vector takes over.
    std::array<double, MEDIAN_STACK_COUNT> local;
    std::vector<double> heap;
    double* values = local.data();
    if (argc > MEDIAN_STACK_COUNT) {
        heap.resize(static_cast<size_t>(argc));
        values = heap.data();
    }
    for (int i = 0; i < argc; ++i) values[i] = Code_GetArgReal(args, i);
    // Ascending, NaNs last: a total order, so the sort stays in bounds
    // whatever the arguments hold.
    std::sort(values, values + argc, [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
    // With an even count this is the upper of the two middle values, not their average: median(1,
    // 2, 3, 4) sorts to the same order and returns index 2, which is 3. NaNs sort last but still
    // count.
    SetReal(result, values[argc / 2]);
}

void F_Choose(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PickRandom(result, argc, [args](int i) { return &args[i]; });
}

void F_Clamp(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    double x = Code_GetArgReal(args, 0);
    double lo = Code_GetArgReal(args, 1);
    double hi = Code_GetArgReal(args, 2);
    // The lower bound is applied first and the upper one last, so hi wins when the bounds are
    // crossed: clamp(5, 10, 1) rises to 10 and then drops to 1. A NaN x fails the comparison and
    // becomes lo.
    double atLeastLo = x > lo ? x : lo;
    SetReal(result, hi < atLeastLo ? hi : atLeastLo);
}

void F_Lerp(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    double a = Code_GetArgReal(args, 0);
    double b = Code_GetArgReal(args, 1);
    double t = Code_GetArgReal(args, 2);
    // t is not limited to 0 to 1: lerp(0, 10, 1.5) continues the line to 15. At t = 1 rounding may
    // leave the result slightly off b.
    SetReal(result, a + t * (b - a));
}

void F_Real(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // A value that is already a plain number is copied as it is; other kinds go through the
    // conversion.
    if (RValue_Kind(args[0]) == KIND_NUMBER) {
        SetCopy(result, &args[0]);
        return;
    }
    SetReal(result, RValue_ToReal(&args[0]));
}

void F_Bool(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The 1 or 0 is stored as a real but tagged KIND_BOOL, so it keeps its boolean kind.
    result = RValue_MakeReal(RValue_ToBool(&args[0]) ? 1.0 : 0.0, KIND_BOOL);
}

void F_String(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The text belongs to this function, which must give it back with Code_Free after result has
    // been set.
    char* text = RValue_ToText(&args[0]);
    RValue_SetString(&result, text);
    Code_Free(text);
}

void F_Int64(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    result = RValue_MakeInt64(RValue_ToInt64(&args[0]));
}

void F_Ptr(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Built in a local first, so result changes only after the argument has been converted and
    // kind and pointer are both in place.
    RValue made = RValue_MakeKind(KIND_PTR);
    made.ptr = reinterpret_cast<void*>(RValue_ToPtr(&args[0]));
    result = made;
}

// Builds the text in a Code_Alloc block that the caller owns and frees with Code_Free, as F_String
// does.
char* RValue_ToText(const RValue* v)
{
    constexpr int32_t START_CAPACITY = 256;
    char* start = static_cast<char*>(Code_Alloc(START_CAPACITY));
    start[0] = '\0';
    char* cursor = start;
    int32_t capacity = START_CAPACITY;
    // Cursor, start and capacity go in by address so that the append can move to a larger block;
    // 256 is only the first size. Return start afterwards, not a pointer saved earlier.
    RValue_AppendText(&cursor, &start, &capacity, v);
    return start;
}

void F_PointDistance(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Coordinates become floats before they are subtracted, so whole units vanish beyond 2^24:
    // 16777217 turns into 16777216, and the distance between those two is 0.
    SetFloat(result, Math_PointDistance(Code_GetArgFloat(args, 0), Code_GetArgFloat(args, 1), Code_GetArgFloat(args, 2),
                                        Code_GetArgFloat(args, 3)));
}

void F_PointDirection(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetFloat(result, Math_PointDirection(Code_GetArgFloat(args, 0), Code_GetArgFloat(args, 1),
                                         Code_GetArgFloat(args, 2), Code_GetArgFloat(args, 3)));
}

void F_LengthDirX(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // For length 10 and direction 90 the cosine leaves a tiny remainder, which the integer rule of
    // Math_LengthDirX turns into 0.
    SetFloat(result, Math_LengthDirX(Code_GetArgFloat(args, 0), Code_GetArgFloat(args, 1)));
}

void F_LengthDirY(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetFloat(result, Math_LengthDirY(Code_GetArgFloat(args, 0), Code_GetArgFloat(args, 1)));
}

void F_PointDistance3D(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetFloat(result, Math_PointDistance3D(Code_GetArgFloat(args, 0), Code_GetArgFloat(args, 1),
                                          Code_GetArgFloat(args, 2), Code_GetArgFloat(args, 3),
                                          Code_GetArgFloat(args, 4), Code_GetArgFloat(args, 5)));
}

void F_DotProduct(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    double x1 = Code_GetArgReal(args, 0);
    double y1 = Code_GetArgReal(args, 1);
    double x2 = Code_GetArgReal(args, 2);
    double y2 = Code_GetArgReal(args, 3);
    // The plain dot products stay in double throughout; the normalised ones read floats and run in
    // single precision.
    SetReal(result, x1 * x2 + y1 * y2);
}

void F_DotProduct3D(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    double x1 = Code_GetArgReal(args, 0);
    double y1 = Code_GetArgReal(args, 1);
    double z1 = Code_GetArgReal(args, 2);
    double x2 = Code_GetArgReal(args, 3);
    double y2 = Code_GetArgReal(args, 4);
    double z2 = Code_GetArgReal(args, 5);
    SetReal(result, x1 * x2 + y1 * y2 + z1 * z2);
}

void F_DotProductNormalised(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetFloat(result, Math_DotProductNormalised(Code_GetArgFloat(args, 0), Code_GetArgFloat(args, 1),
                                               Code_GetArgFloat(args, 2), Code_GetArgFloat(args, 3)));
}

void F_DotProduct3DNormalised(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetFloat(result, Math_DotProductNormalised3D(Code_GetArgFloat(args, 0), Code_GetArgFloat(args, 1),
                                                 Code_GetArgFloat(args, 2), Code_GetArgFloat(args, 3),
                                                 Code_GetArgFloat(args, 4), Code_GetArgFloat(args, 5)));
}

// Writes no result. A value outside the accepted range leaves the epsilon alone, which
// math_get_epsilon then shows; after 0 it reports 1e-11.
void F_MathSetEpsilon(RValue&, CInstance*, CInstance*, int, RValue* args) { Math_SetEpsilon(Code_GetArgReal(args, 0)); }

void F_MathGetEpsilon(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, g_MathEpsilon); }

void F_AngleDifference(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The order of arguments sets the sign: angle_difference(10, 350) is 20 and
    // angle_difference(350, 10) is -20. Opposite angles give -180.
    SetFloat(result, Math_AngleDifference(Code_GetArgFloat(args, 0), Code_GetArgFloat(args, 1)));
}

double Direct_Random(double x) { return Random_Real(1.0) * x; }
// n is widened before the step away from zero, so INT32_MAX + 1 fits, and the range is never 0, as
// Random_Range64 requires. n = 5 passes 6 and draws 0 to 5; n = -5 passes -6 and draws 0 to -5.
int64_t Direct_IRandom(int32_t n) { return Random_Range64(n >= 0 ? int64_t{n} + 1 : int64_t{n} - 1); }
double Direct_Abs(double x) { return std::fabs(x); }
double Direct_Sign(double x) { return Math_Sign(x); }
double Direct_DegToRad(double x) { return Math_DegToRad(x); }
float Direct_PointDirection(float x1, float y1, float x2, float y2) { return Math_PointDirection(x1, y1, x2, y2); }
float Direct_LengthDirX(float len, float dir) { return Math_LengthDirX(len, dir); }
float Direct_LengthDirY(float len, float dir) { return Math_LengthDirY(len, dir); }

RValue& Direct_Min(RValue& result, int argc, RValue** args)
{
    // Here args holds pointers to the values, so the lambda hands them on directly; ties and NaN
    // behave as in F_Min.
    PickExtreme(result, argc, [args](int i) { return args[i]; }, false);
    return result;
}

RValue& Direct_Max(RValue& result, int argc, RValue** args)
{
    PickExtreme(result, argc, [args](int i) { return args[i]; }, true);
    return result;
}

RValue& Direct_Choose(RValue& result, int argc, RValue** args)
{
    PickRandom(result, argc, [args](int i) { return args[i]; });
    return result;
}

namespace {

// The family's registration, in its fixed order: indices of these entries
// are part of the interface compiled code is built against.
constexpr FunctionRegistration MATH_BUILTINS[] = {
    {"is_real", F_IsReal, 1, 0},
    {"is_string", F_IsString, 1, 0},
    {"is_array", F_IsArray, 1, 0},
    {"is_ptr", F_IsPtr, 1, 0},
    {"is_vec3", F_IsVec3, 1, 0},
    {"is_undefined", F_IsUndefined, 1, 0},
    {"is_int32", F_IsInt32, 1, 0},
    {"is_vec4", F_IsVec4, 1, 0},
    {"is_matrix", F_IsMatrix, 1, 0},
    {"is_int64", F_IsInt64, 1, 0},
    {"is_bool", F_IsBool, 1, 0},
    {"typeof", F_Typeof, 1, 0},
    {"array_length_1d", F_ArrayLength1D, 1, 0},
    {"array_length_2d", F_ArrayLength2D, 2, 0},
    {"array_height_2d", F_ArrayHeight2D, 1, 0},
    {"array_get", F_ArrayGet, 2, 0},
    {"array_set", F_ArraySet, 3, 0},
    {"array_set_pre", F_ArraySetPre, 3, 0},
    {"array_set_post", F_ArraySetPost, 3, 0},
    {"array_get_2D", F_ArrayGet2D, 3, 0},
    {"array_set_2D", F_ArraySet2D, 4, 0},
    {"array_set_2D_pre", F_ArraySet2DPre, 4, 0},
    {"array_set_2D_post", F_ArraySet2DPost, 4, 0},
    {"array_equals", F_ArrayEquals, 2, 0},
    {"array_create", F_ArrayCreate, -1, 0},
    {"array_copy", F_ArrayCopy, 5, 0},
    {"random", F_Random, 1, 0},
    {"random_range", F_RandomRange, 2, 0},
    {"irandom", F_IRandom, 1, 0},
    {"irandom_range", F_IRandomRange, 2, 0},
    {"random_set_seed", F_RandomSetSeed, 1, 0},
    {"random_get_seed", F_RandomGetSeed, 0, 0},
    {"random_use_old_version", F_RandomUseOldVersion, 1, 0},
    {"randomize", F_Randomize, 0, 0},
    {"randomise", F_Randomize, 0, 0},
    {"abs", F_Abs, 1, 0},
    {"round", F_Round, 1, 0},
    {"floor", F_Floor, 1, 0},
    {"ceil", F_Ceil, 1, 0},
    {"sign", F_Sign, 1, 0},
    {"frac", F_Frac, 1, 0},
    {"sqrt", F_Sqrt, 1, 0},
    {"sqr", F_Sqr, 1, 0},
    {"exp", F_Exp, 1, 0},
    {"ln", F_Ln, 1, 0},
    {"log2", F_Log2, 1, 0},
    {"log10", F_Log10, 1, 0},
    {"sin", F_Sin, 1, 0},
    {"cos", F_Cos, 1, 0},
    {"tan", F_Tan, 1, 0},
    {"arcsin", F_ArcSin, 1, 0},
    {"arccos", F_ArcCos, 1, 0},
    {"arctan", F_ArcTan, 1, 0},
    {"arctan2", F_ArcTan2, 2, 0},
    {"dsin", F_DSin, 1, 0},
    {"dcos", F_DCos, 1, 0},
    {"dtan", F_DTan, 1, 0},
    {"darcsin", F_DArcSin, 1, 0},
    {"darccos", F_DArcCos, 1, 0},
    {"darctan", F_DArcTan, 1, 0},
    {"darctan2", F_DArcTan2, 2, 0},
    {"degtorad", F_DegToRad, 1, 0},
    {"radtodeg", F_RadToDeg, 1, 0},
    {"power", F_Power, 2, 0},
    {"logn", F_LogN, 2, 0},
    {"min", F_Min, -1, 0},
    {"max", F_Max, -1, 0},
    {"min3", F_Min, 3, 0},
    {"max3", F_Max, 3, 0},
    {"mean", F_Mean, -1, 0},
    {"median", F_Median, -1, 0},
    {"choose", F_Choose, -1, 0},
    {"clamp", F_Clamp, 3, 1},
    {"lerp", F_Lerp, 3, 1},
    {"real", F_Real, 1, 0},
    {"bool", F_Bool, 1, 0},
    {"string", F_String, 1, 0},
    {"int64", F_Int64, 1, 0},
    {"ptr", F_Ptr, 1, 0},
    {"string_format", F_StringFormat, 3, 0},
    {"chr", F_Chr, 1, 0},
    {"ansi_char", F_AnsiChar, 1, 0},
    {"ord", F_Ord, 1, 0},
    {"string_length", F_StringLength, 1, 0},
    {"string_byte_length", F_StringByteLength, 1, 0},
    {"string_pos", F_StringPos, 2, 0},
    {"string_count", F_StringCount, 2, 0},
    {"string_copy", F_StringCopy, 3, 0},
    {"string_char_at", F_StringCharAt, 2, 0},
    {"string_ord_at", F_StringOrdAt, 2, 0},
    {"string_byte_at", F_StringByteAt, 2, 0},
    {"string_set_byte_at", F_StringSetByteAt, 3, 0},
    {"string_delete", F_StringDelete, 3, 0},
    {"string_insert", F_StringInsert, 3, 0},
    {"string_lower", F_StringLower, 1, 0},
    {"string_upper", F_StringUpper, 1, 0},
    {"string_repeat", F_StringRepeat, 2, 0},
    {"string_letters", F_StringLetters, 1, 0},
    {"string_digits", F_StringDigits, 1, 0},
    {"string_lettersdigits", F_StringLettersDigits, 1, 0},
    {"string_replace", F_StringReplace, 3, 0},
    {"string_replace_all", F_StringReplaceAll, 3, 0},
    {"string_hash_to_newline", F_StringHashToNewline, 1, 0},
    {"point_distance", F_PointDistance, 4, 0},
    {"point_direction", F_PointDirection, 4, 0},
    {"lengthdir_x", F_LengthDirX, 2, 0},
    {"lengthdir_y", F_LengthDirY, 2, 0},
    {"point_distance_3d", F_PointDistance3D, 6, 0},
    {"dot_product", F_DotProduct, 4, 0},
    {"dot_product_3d", F_DotProduct3D, 6, 0},
    {"dot_product_normalised", F_DotProductNormalised, 4, 0},
    {"dot_product_normalized", F_DotProductNormalised, 4, 0},
    {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6, 0},
    {"dot_product_3d_normalized", F_DotProduct3DNormalised, 6, 0},
    {"math_set_epsilon", F_MathSetEpsilon, 1, 0},
    {"math_get_epsilon", F_MathGetEpsilon, 0, 0},
    {"angle_difference", F_AngleDifference, 2, 0},
};
// Catches an entry added or lost by accident, but not two entries swapped, which would still shift
// the indices compiled code relies on.
static_assert(std::size(MATH_BUILTINS) == 117, "the math family registers 117 built-ins");


// The family's built-ins that leave every variable alone (FunctionEntry::
// m_pure): they read plain arguments and compute, raising at most an error.
constexpr const char* PURE_BUILTINS[] = {
    "abs", "round", "floor", "ceil", "sign", "frac", "sqrt", "sqr", "exp", "ln", "log2", "log10", "sin", "cos",
    "tan", "arcsin", "arccos", "arctan", "arctan2", "dsin", "dcos", "dtan", "darcsin", "darccos", "darctan",
    "darctan2", "degtorad", "radtodeg", "power", "logn", "min", "max", "min3", "max3", "mean", "median", "clamp",
    "lerp", "real", "bool", "string", "int64", "chr", "ansi_char", "ord", "string_length", "string_byte_length",
    "string_pos", "string_count", "string_copy", "string_char_at", "string_ord_at", "string_byte_at",
    "string_delete", "string_insert", "string_lower", "string_upper", "string_repeat", "string_letters",
    "string_digits", "string_lettersdigits", "string_replace", "string_replace_all", "point_distance",
    "point_direction", "lengthdir_x", "lengthdir_y", "point_distance_3d", "dot_product", "dot_product_3d",
    "angle_difference",
};

}  // namespace

void InitMathFunctions()
{
    // Must be read before the entries are added: it is then the index the family's first entry
    // receives, and FunctionTable_MarkPure takes it as its starting point.
    const int first = FunctionTable_Count();
    FunctionTable_AddAll(MATH_BUILTINS);
    FunctionTable_MarkPure(first, PURE_BUILTINS);
}
