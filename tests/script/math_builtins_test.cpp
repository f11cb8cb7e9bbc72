/*
 * Checks the math built-ins, mostly by handing a routine built argument values and comparing its
 * result exactly. Expected single-precision values are therefore written with the same chain of
 * float and double conversions as the result. Where a Direct_ entry is tested too, it has to agree
 * with the registered routine. The random generator, the epsilon and the function table are
 * global: the random tests reseed before each draw they compare, the epsilon test restores the old
 * value, and the registration fixture frees the table around each test.
 */
#include "runner/script/math_builtins.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "runner/engine/function_groups.h"
#include "runner/core/random.h"
#include "runner/script/runtime_error.h"
#include "runner/script/array_builtins.h"
#include "runner/script/game_math.h"
#include "runner/script/shared_string.h"
#include "tests/script/builtin_call.h"
#include "tests/script/value_helpers.h"

namespace {

// Reads only the number field of the result, so it suits routines that return numbers. Tests that
// look at the kind or at a string build their BuiltinCall themselves.
double Call1(TRoutine routine, double x)
{
    BuiltinCall call(routine, {Num(x)});
    return call.Run().result.val;
}

double Call2(TRoutine routine, double a, double b)
{
    BuiltinCall call(routine, {Num(a), Num(b)});
    return call.Run().result.val;
}

double Call4(TRoutine routine, double a, double b, double c, double d)
{
    BuiltinCall call(routine, {Num(a), Num(b), Num(c), Num(d)});
    return call.Run().result.val;
}

// The double a float result is stored as.
double AsFloat(double d) { return static_cast<double>(static_cast<float>(d)); }

// A one-argument call and its exact result; the text names the case when it fails.
struct UnaryCase {
    const char* what;
    TRoutine routine;
    double x;
    double expected;
};

TEST(MathBuiltins, RoundingAndElementaryFunctions)
{
    // round goes to the nearest integer, ties to the even one, and then has to fit a signed 32-bit
    // integer. Anything beyond that range gives -2147483648 whatever its sign, so 3e9 comes out
    // negative, while -2147483648.5 still fits because its tie goes to the even neighbour.
    // degtorad and radtodeg use pi rounded to float, 3.1415927410125732, not the double pi.
    const UnaryCase cases[] = {
        {"round(0.5) ties to even", F_Round, 0.5, 0.0},
        {"round(1.5) ties to even", F_Round, 1.5, 2.0},
        {"round(2.5) ties to even", F_Round, 2.5, 2.0},
        {"round(3.5) ties to even", F_Round, 3.5, 4.0},
        {"round(-2.5) ties to even", F_Round, -2.5, -2.0},
        {"round(-0.6)", F_Round, -0.6, -1.0},
        {"round(2147483647.4) is the largest int32", F_Round, 2147483647.4, 2147483647.0},
        {"round(-2147483648.5) ties to the even smallest int32", F_Round, -2147483648.5, -2147483648.0},
        {"round(3e9) is out of int32 range", F_Round, 3e9, -2147483648.0},
        {"round(-3e9) is out of int32 range", F_Round, -3e9, -2147483648.0},
        {"floor(-1.5)", F_Floor, -1.5, -2.0},
        {"ceil(-1.5)", F_Ceil, -1.5, -1.0},
        {"abs(-4)", F_Abs, -4.0, 4.0},
        {"sign(-0) is 0", F_Sign, -0.0, 0.0},
        {"sign(-7)", F_Sign, -7.0, -1.0},
        {"sign(0.001)", F_Sign, 0.001, 1.0},
        {"frac(-3.75) keeps the sign", F_Frac, -3.75, -0.75},
        {"frac(-1.25)", F_Frac, -1.25, -0.25},
        {"sqr(-3)", F_Sqr, -3.0, 9.0},
        {"sqrt(16)", F_Sqrt, 16.0, 4.0},
        {"log2(8)", F_Log2, 8.0, 3.0},
        {"log10(1000)", F_Log10, 1000.0, 3.0},
        {"ln(1)", F_Ln, 1.0, 0.0},
        {"exp(0)", F_Exp, 0.0, 1.0},
        {"degtorad(180) is the float pi", F_DegToRad, 180.0, 3.1415927410125732},
        {"radtodeg of the float pi", F_RadToDeg, 3.1415927410125732, 180.0},
    };
    for (const UnaryCase& c : cases) {
        EXPECT_EQ(Call1(c.routine, c.x), c.expected) << c.what;
    }
    // EXPECT_EQ takes -0 and +0 as equal, so the sign of zero needs its own check.
    EXPECT_FALSE(std::signbit(Call1(F_Sign, -0.0))) << "sign(-0) is +0";
    EXPECT_EQ(Math_Round(NAN), -2147483648.0) << "NaN has no integer (the reader never passes one)";
    // The argument order matters: swapped, power would give 10 squared, 100, and logn would give
    // 0.2 instead of 5.
    EXPECT_EQ(Call2(F_Power, 2.0, 10.0), 1024.0) << "power(x, n) is x to the n";
    EXPECT_DOUBLE_EQ(Call2(F_LogN, 2.0, 32.0), 5.0) << "logn(n, x) is the base-n logarithm of x";
}

TEST(MathBuiltins, DomainErrorsAreReportedWithoutEndingTheGameAndGiveZero)
{
    struct Case {
        TRoutine routine;
        double x;
        const char* message;
    };
    // The degree versions report under the names of the radian functions, so darcsin(2) yields the
    // arcsin message.
    const Case cases[] = {
        {F_Sqrt, -1.0, "Cannot apply sqrt to negative number."},
        {F_ArcSin, 1.5, "Error in function arcsin()."},
        {F_ArcCos, -1.5, "Error in function arccos()."},
        {F_DArcSin, 2.0, "Error in function arcsin()."},
        {F_DArcCos, -2.0, "Error in function arccos()."},
    };
    for (const Case& c : cases) {
        // Cleared for each case, because arcsin and darcsin share one text and a message left from
        // the earlier case would satisfy the check.
        error_last.clear();
        EXPECT_EQ(Call1(c.routine, c.x), 0.0) << c.message;
        EXPECT_THAT(error_last, ::testing::HasSubstr(c.message));
    }
}

TEST(MathBuiltins, TrigonometryIsSinglePrecisionWithTinyResultsSnappedToZero)
{
    // Arguments are rounded to float, the function is evaluated in double and the result is
    // rounded to float again. For dsin(30) the conversion to radians comes first and is rounded to
    // float too. The arctan cases bracket the limit for snapping to zero: 0.000001 is snapped and
    // 0.00002 is kept.
    const UnaryCase cases[] = {
        {"sin(pi) is -8.7e-8 in floats, snapped", F_Sin, M_PI, 0.0},
        {"cos(pi / 2) snapped", F_Cos, M_PI / 2, 0.0},
        {"dcos(90) snapped", F_DCos, 90.0, 0.0},
        {"dsin(180) snapped", F_DSin, 180.0, 0.0},
        {"dsin(30) in floats", F_DSin, 30.0, AsFloat(std::sin(static_cast<double>(static_cast<float>(30.0 * 3.1415927410125732 / 180.0))))},
        {"sin(0.5) rounded to float", F_Sin, 0.5, AsFloat(std::sin(0.5))},
        {"tan(1)", F_Tan, 1.0, AsFloat(std::tan(1.0))},
        {"arcsin(1)", F_ArcSin, 1.0, AsFloat(M_PI / 2)},
        {"darcsin(1) is 90", F_DArcSin, 1.0, 90.0},
        {"darccos(-1) is 180", F_DArcCos, -1.0, 180.0},
        {"darctan(1) is 45", F_DArcTan, 1.0, 45.0},
        {"arctan(0.000001) snapped", F_ArcTan, 0.000001, 0.0},
        {"arctan(0.00002) kept", F_ArcTan, 0.00002, AsFloat(std::atan(static_cast<double>(0.00002f)))},
    };
    for (const UnaryCase& c : cases) {
        EXPECT_EQ(Call1(c.routine, c.x), c.expected) << c.what;
    }
    // y comes first and is not flipped here: this point gives 135, while point_direction from (0,
    // 0) to (-1, 1) gives 225 because it takes y as pointing down.
    EXPECT_EQ(Call2(F_DArcTan2, 1.0, -1.0), 135.0) << "darctan2(y, x) of the point (-1, 1)";
    EXPECT_EQ(Call2(F_ArcTan2, -1.0, 0.0), AsFloat(-M_PI / 2)) << "arctan2(y, x) of the point (0, -1)";
}

// Four float inputs and the expected result; cases for two-argument functions leave c and d at 0.
struct GeometryCase {
    float a, b, c, d;
    float expected;
};

TEST(MathBuiltins, PointDirectionMeasuresCounterClockwiseWithYDown)
{
    // The direction leads from (a, b) to (c, d). y grows downwards, so (0, 10) lies below the
    // origin and gives 270, and (0, -10) gives 90. Two equal points have no direction and give 0.
    const GeometryCase cases[] = {
        {0, 0, 0, 10, 270}, {0, 0, 0, -10, 90}, {5, 5, 5, 5, 0},  {0, 0, -1, 0, 180},
        {0, 0, 10, 0, 0},   {0, 0, 1, -1, 45},  {0, 0, -1, 1, 225}, {0, 0, 1, 1, 315},
    };
    for (const GeometryCase& c : cases) {
        double got = Call4(F_PointDirection, c.a, c.b, c.c, c.d);
        EXPECT_EQ(got, c.expected) << "point_direction(" << c.a << ", " << c.b << ", " << c.c << ", " << c.d << ")";
        EXPECT_FALSE(std::signbit(got)) << "a direction is never -0";
        EXPECT_EQ(Direct_PointDirection(c.a, c.b, c.c, c.d), static_cast<float>(got)) << "the direct entry agrees";
    }
}

TEST(MathBuiltins, LengthdirSnapsComponentsWithinATenThousandthOfAnInteger)
{
    struct Case {
        float len, dir;
        float x, y;
    };
    // Snapping drops a small excess beyond a whole number, seen from zero: 2.00004 and -2.00004
    // become 2 and -2, but 1.99999, just short of 2, is kept. y is negated because it grows
    // downwards, so direction 90 gives y = -10. In the last row cosine and sine are rounded to
    // float before they are multiplied by the length in double, and the product is rounded once
    // more.
    const Case cases[] = {
        {10, 90, 0, -10},
        {10, 0, 10, 0},
        {10, 180, -10, 0},
        {10, 270, 0, 10},
        {2.00004f, 0, 2, 0},
        {-2.00004f, 0, -2, 0},
        {1.99999f, 0, 1.99999f, 0},
        {10, 45, static_cast<float>(static_cast<double>(static_cast<float>(std::cos(static_cast<double>(static_cast<float>(45 * 3.1415927410125732 / 180))))) * 10),
         -static_cast<float>(static_cast<double>(static_cast<float>(std::sin(static_cast<double>(static_cast<float>(45 * 3.1415927410125732 / 180))))) * 10)},
    };
    for (const Case& c : cases) {
        double x = Call2(F_LengthDirX, c.len, c.dir);
        double y = Call2(F_LengthDirY, c.len, c.dir);
        EXPECT_EQ(x, c.x) << "lengthdir_x(" << c.len << ", " << c.dir << ")";
        EXPECT_EQ(y, c.y) << "lengthdir_y(" << c.len << ", " << c.dir << ")";
        // The comparison above would accept -0 for the directions 90 and 270, so the sign is
        // checked apart.
        if (c.x == 0) {
            EXPECT_FALSE(std::signbit(x)) << "a snapped component is +0";
        }
        EXPECT_EQ(Direct_LengthDirX(c.len, c.dir), static_cast<float>(x));
        EXPECT_EQ(Direct_LengthDirY(c.len, c.dir), static_cast<float>(y));
    }
}

TEST(MathBuiltins, AngleDifferenceIsTheSignedTurnInMinus180To180)
{
    // The result is a - b brought into the range from -180 up to but not including 180 by whole
    // turns. 10 - 350 = -340 becomes 20, and -1000 plus three turns of 360 becomes 80. A half turn
    // gives -180 from either side: 0 - 180 and 180 - 0 agree.
    const GeometryCase cases[] = {
        {0, 180, 0, 0, -180}, {180, 0, 0, 0, -180}, {10, 350, 0, 0, 20},  {350, 10, 0, 0, -20},
        {720, 0, 0, 0, 0},    {-90, 90, 0, 0, -180}, {45, -45, 0, 0, 90}, {-1000, 0, 0, 0, 80},
    };
    for (const GeometryCase& c : cases) {
        EXPECT_EQ(Call2(F_AngleDifference, c.a, c.b), c.expected) << "angle_difference(" << c.a << ", " << c.b << ")";
    }
}

TEST(MathBuiltins, DistancesAndDotProducts)
{
    EXPECT_EQ(Call4(F_PointDistance, 1, 1, 4, 5), 5.0);
    // The differences are 2, 3 and 6, and 4 + 9 + 36 = 49, whose root is 7.
    BuiltinCall distance3d(F_PointDistance3D, {Num(1), Num(1), Num(1), Num(3), Num(4), Num(7)});
    EXPECT_EQ(distance3d.Run().result.val, 7.0);
    EXPECT_EQ(Call4(F_PointDistance, 0, 0, 1, 1), AsFloat(std::sqrt(2.0)));
    // A result rounded to float would not equal this double sum, so the exact comparison proves
    // the precision.
    EXPECT_EQ(Call4(F_DotProduct, 0.1, 2, 3, 4), 0.1 * 3 + 8) << "dot_product is in double";
    EXPECT_EQ(Call4(F_DotProductNormalised, 3, 0, 5, 0), 1.0);
    EXPECT_EQ(Call4(F_DotProductNormalised, 0, 2, 7, 0), 0.0);
    EXPECT_TRUE(std::isnan(Call4(F_DotProductNormalised, 0, 0, 1, 1))) << "a zero vector divides 0 by 0";
    // Opposite vectors: -18 divided by the lengths 2 * 9 gives -1.
    BuiltinCall dot3(F_DotProduct3DNormalised, {Num(0), Num(0), Num(2), Num(0), Num(0), Num(-9)});
    EXPECT_EQ(dot3.Run().result.val, -1.0);
}

TEST(MathBuiltins, MinAndMaxReturnTheWinningArgumentAsGiven)
{
    BuiltinCall none(F_Min, {});
    EXPECT_EQ(none.Run().result.kind, KIND_NUMBER);
    EXPECT_EQ(none.result.val, 0.0) << "min() is 0";

    // Strings take part by their numeric value: 3, 2 and 1 are compared, and 1 wins.
    BuiltinCall mixed(F_Min, {Num(3), Str("2"), Num(1)});
    EXPECT_EQ(mixed.Run().result.kind, KIND_NUMBER);
    EXPECT_EQ(mixed.result.val, 1.0);

    BuiltinCall text(F_Min, {Str("5"), Num(7)});
    ASSERT_EQ(text.Run().result.kind, KIND_STRING) << "the string argument wins and stays a string";
    EXPECT_STREQ(RValue_GetString(&text.result), "5");
    EXPECT_EQ(RefCount(text.result), 2) << "the result shares the argument's string";

    // If values this close counted as equal, the tie would go to the earlier argument and the
    // result would be 2.
    BuiltinCall close(F_Max, {Num(2), Num(2.0000001)});
    EXPECT_EQ(close.Run().result.val, 2.0000001) << "no epsilon in max";

    BuiltinCall tie(F_Max, {Num(1), Str("1")});
    EXPECT_EQ(tie.Run().result.kind, KIND_NUMBER) << "the earliest of equal arguments wins";

    BuiltinCall min3(F_Min, {Num(4), Num(-2), Num(9)});
    EXPECT_EQ(min3.Run().result.val, -2.0);

    RValue a = Num(5), b = Str("9"), c = Num(-1);
    // The direct entries take an array of pointers to values, unlike the registered routines,
    // which take an array of values.
    RValue* pointers[] = {&a, &b, &c};
    Slot direct;
    Direct_Max(direct.v, 3, pointers);
    ASSERT_EQ(direct.v.kind, KIND_STRING) << "the direct entry fills the result as the registered one";
    EXPECT_STREQ(RValue_GetString(&direct.v), "9");
    // The result slot still holds the string from Direct_Max here, so the entry has to let go of
    // it before writing the number.
    Direct_Min(direct.v, 3, pointers);
    EXPECT_EQ(direct.v.kind, KIND_NUMBER) << "the previous result is released and replaced";
    EXPECT_EQ(direct.v.val, -1.0);
    // Only b holds a string; a and c are plain numbers with nothing to release.
    RValue_Release(&b);
}

TEST(MathBuiltins, MeanMedianClampAndLerp)
{
    // Sorted, the values are 1 2 3 4, and the element at index 4 / 2 = 2 is taken, not the average
    // of the two middle ones.
    BuiltinCall median(F_Median, {Num(4), Num(1), Num(3), Num(2)});
    EXPECT_EQ(median.Run().result.val, 3.0) << "an even count takes the upper middle value";
    BuiltinCall odd(F_Median, {Num(9), Num(-1), Num(5)});
    EXPECT_EQ(odd.Run().result.val, 5.0);
    BuiltinCall unread(F_Median, {Num(NAN), Num(2), Num(INFINITY), Num(1), Num(3)});
    EXPECT_EQ(unread.Run().result.val, 1.0) << "NaN and infinity are read as 0: 0 0 1 2 3";
    BuiltinCall empty(F_Median, {});
    EXPECT_EQ(empty.Run().result.val, 0.0);

    BuiltinCall mean(F_Mean, {Num(1), Num(2), Num(6)});
    EXPECT_EQ(mean.Run().result.val, 3.0);
    BuiltinCall noMean(F_Mean, {});
    EXPECT_EQ(noMean.Run().result.val, 0.0) << "mean() is 0";

    // The order of the two limits shows here: 5 is first raised to 10 and then lowered to 0.
    // Applied the other way round, the result would be 10.
    BuiltinCall clampInverted(F_Clamp, {Num(5), Num(10), Num(0)});
    EXPECT_EQ(clampInverted.Run().result.val, 0.0) << "with lo above hi the result is hi";
    BuiltinCall clampInside(F_Clamp, {Num(5), Num(0), Num(10)});
    EXPECT_EQ(clampInside.Run().result.val, 5.0);
    BuiltinCall clampLow(F_Clamp, {Num(-5), Num(0), Num(10)});
    EXPECT_EQ(clampLow.Run().result.val, 0.0);
    // 10 + (20 - 10) * 1.5 = 25, beyond the second end.
    BuiltinCall lerp(F_Lerp, {Num(10), Num(20), Num(1.5)});
    EXPECT_EQ(lerp.Run().result.val, 25.0) << "t is not limited to [0, 1]";
}

class RandomBuiltins : public testing::Test {
protected:
    // A fixed seed makes the draws of a test the same on every run, whatever tests ran before it.
    void SetUp() override { Random_SetSeed(12345); }
    void TearDown() override { Random_SetSeed(0); }
};

TEST_F(RandomBuiltins, Range64DrawsTwoWordsIntoA63BitNumber)
{
    // Seed 9's first two words, worked out by hand from the seeding and the
    // generator's step: 0x777426EE, then 0xF4ED1845, whose top bit the draw
    // clears: 0x74ED1845777426EE = 8425417164515976942.
    Random_SetSeed(9);
    EXPECT_EQ(Random_Next(), 0x777426EEu);
    EXPECT_EQ(Random_Next(), 0xF4ED1845u);
    constexpr int64_t kDraw = 8425417164515976942;
    struct Case {
        int64_t n;
        int64_t expected;
        const char* what;
    };
    // Only the magnitude of n takes part in the modulo and its sign is put on the result. The
    // magnitude of INT64_MIN is 2 to the 63, above any 63-bit draw, so the draw comes through
    // whole and negated. For 2 to the 62 the draw is less than twice n, so the modulo is a single
    // subtraction.
    const Case cases[] = {
        {1000003, 311922, "the draw modulo n"},
        {-1000003, -311922, "of the sign of n"},
        {INT64_MIN, -kDraw, "|INT64_MIN| exceeds every 63-bit draw"},
        {int64_t{1} << 62, kDraw - (int64_t{1} << 62), "the high word's bit 30 is kept"},
    };
    for (const Case& c : cases) {
        // Each draw spends two words, so every case has to start again from the seed to meet the
        // same number.
        Random_SetSeed(9);
        EXPECT_EQ(Random_Range64(c.n), c.expected) << c.what;
    }
    Random_SetSeed(9);
    // The draw 8425417164515976942 modulo 10 is 2; for -9 the same draw is taken over -10 and
    // gives -2.
    EXPECT_EQ(Direct_IRandom(9), 2) << "irandom(n) draws over n + 1";
    Random_SetSeed(9);
    EXPECT_EQ(Call1(F_IRandom, -9), -2.0) << "irandom(-n) draws over -(n + 1)";
}

TEST_F(RandomBuiltins, IntegerDrawsIncludeBothEnds)
{
    std::set<double> seen;
    // With the seed from SetUp the sequence is fixed, so whether all four values of irandom(-3)
    // turn up within 400 rounds does not vary between runs.
    for (int i = 0; i < 400; ++i) {
        EXPECT_EQ(Call1(F_IRandom, 0), 0.0) << "irandom(0) is always 0";
        double v = Call1(F_IRandom, -3);
        EXPECT_TRUE(v >= -3 && v <= 0) << "irandom(-3) gave " << v;
        seen.insert(v);
        // The ends may be given in either order. The integer range includes both, whereas
        // random_range(4, -4) below stays under 4.
        double r = Call2(F_IRandomRange, 5, 2);
        EXPECT_TRUE(r >= 2 && r <= 5 && r == std::floor(r)) << "irandom_range(5, 2) gave " << r;
        double f = Call2(F_RandomRange, 4, -4);
        EXPECT_TRUE(f >= -4 && f < 4) << "random_range(4, -4) gave " << f;
    }
    EXPECT_EQ(seen, (std::set<double>{-3, -2, -1, 0})) << "every value of irandom(-3) occurs";

    // The widening by one never overflows at the ends of the 64-bit range.
    BuiltinCall top(F_IRandom, {RValue_MakeInt64(INT64_MAX)});
    EXPECT_GE(top.Run().result.val, 0.0);
    BuiltinCall bottom(F_IRandom, {RValue_MakeInt64(INT64_MIN)});
    EXPECT_LE(bottom.Run().result.val, 0.0);
    // The full range holds 2 to the 64 values, one more than an unsigned 64-bit count can express,
    // so only the kind of the result is checked.
    BuiltinCall whole(F_IRandomRange, {RValue_MakeInt64(INT64_MIN), RValue_MakeInt64(INT64_MAX)});
    whole.Run();
    EXPECT_EQ(whole.result.kind, KIND_NUMBER);
}

TEST_F(RandomBuiltins, RealDrawsSpendOneWordAndChooseNoneWithoutArguments)
{
    Random_SetSeed(5);
    // Multiplying by 8, a power of two, is exact, so scaling after the draw gives the same bits as
    // scaling inside it. Reseeding before each further call makes it spend the same word.
    double expected = Random_Real(1.0) * 8;
    Random_SetSeed(5);
    EXPECT_EQ(Call1(F_Random, 8), expected);
    Random_SetSeed(5);
    EXPECT_EQ(Direct_Random(8), expected);

    Random_SetSeed(5);
    BuiltinCall empty(F_Choose, {});
    EXPECT_EQ(empty.Run().result.val, 0.0);
    // Taken before the generator is reseeded for the comparison; a single word drawn by choose()
    // would make the two states differ.
    RandomState after = Random_GetState();
    Random_SetSeed(5);
    RandomState fresh = Random_GetState();
    EXPECT_EQ(std::memcmp(&after, &fresh, sizeof after), 0) << "choose() draws nothing";

    Random_SetSeed(5);
    // choose picks with one Random_Int draw over the number of arguments, so the same seed
    // predicts the choice: index 1 means "b".
    int32_t index = Random_Int(3);
    Random_SetSeed(5);
    BuiltinCall choose(F_Choose, {Str("a"), Str("b"), Str("c")});
    choose.Run();
    ASSERT_EQ(choose.result.kind, KIND_STRING);
    EXPECT_EQ(std::string(RValue_GetString(&choose.result)), std::string(1, static_cast<char>('a' + index)));
}

TEST_F(RandomBuiltins, SeedsAreReadAndReturnedUnsigned)
{
    // -1 is kept as its 32 bits and read back unsigned, which is 2 to the 32 minus 1.
    Call1(F_RandomSetSeed, -1);
    BuiltinCall get(F_RandomGetSeed, {});
    EXPECT_EQ(get.Run().result.val, 4294967295.0);

    BuiltinCall randomize(F_Randomize, {});
    double seed = randomize.Run().result.val;
    EXPECT_EQ(seed, static_cast<double>(static_cast<uint32_t>(Random_GetSeed()))) << "randomize returns the seed it set";
    // Here hi is 1 and lo is 0x10002. The sum 0x10003 xor 1 is 0x10002, and lo shifted left by 16
    // keeps only 0x20000 in 32 bits, so the last xor gives 0x30002.
    EXPECT_EQ(Random_SeedFromClock(0x0000000100010002u), 0x30002u)
        << "(hi + lo) ^ ((lo >> 16) & 0xFFFF) ^ (lo << 16) of t = 1:0x10002";

    Call1(F_RandomUseOldVersion, 1);
    EXPECT_EQ(Random_GetState().mask, RANDOM_MASK_OLD);
    Call1(F_RandomUseOldVersion, 0);
    EXPECT_EQ(Random_GetState().mask, RANDOM_MASK_CURRENT);
}

TEST(MathBuiltins, EpsilonAcceptsOnlyZeroToOneAndZeroMeansOneHundredBillionth)
{
    // The epsilon is global, so the old value is put back at the end for the tests that follow.
    const double saved = g_MathEpsilon;
    struct Case {
        double set;
        double expected;
    };
    // Both ends are excluded: 0 and 1 give the default 1e-11 just as -0.5 does. NaN compares false
    // with everything and also has to end at the default. The closing 0.999 shows that a refused
    // value does not block a later valid one.
    const Case cases[] = {{0.25, 0.25}, {0, 1e-11}, {1, 1e-11}, {-0.5, 1e-11}, {NAN, 1e-11}, {0.999, 0.999}};
    for (const Case& c : cases) {
        BuiltinCall set(F_MathSetEpsilon, {Num(c.set)});
        EXPECT_EQ(set.Run().result.kind, KIND_UNDEFINED) << "math_set_epsilon returns undefined";
        BuiltinCall get(F_MathGetEpsilon, {});
        EXPECT_EQ(get.Run().result.val, c.expected) << "after math_set_epsilon(" << c.set << ")";
    }
    g_MathEpsilon = saved;
}

TEST(MathBuiltins, ConversionsMakeTheirKinds)
{
    BuiltinCall digits(F_Real, {Str("12ab")});
    EXPECT_EQ(digits.Run().result.val, 12.0) << "real of 12 followed by letters";
    BuiltinCall undefined(F_Real, {RValue_MakeKind(KIND_UNDEFINED)});
    EXPECT_EQ(undefined.Run().result.val, 0.0);
    EXPECT_EQ(undefined.result.kind, KIND_NUMBER);
    // The flag bit sits in the kind itself and survives, so a number is not rebuilt as a plain
    // one.
    BuiltinCall marked(F_Real, {RValue_MakeReal(3, KIND_NUMBER | KIND_FLAG_LIST)});
    EXPECT_EQ(marked.Run().result.kind, KIND_NUMBER | KIND_FLAG_LIST) << "a number is copied unchanged";

    BuiltinCall toBool(F_Bool, {Num(0.7)});
    EXPECT_EQ(toBool.Run().result.kind, KIND_BOOL);
    EXPECT_EQ(toBool.result.val, 1.0);

    // Cut towards zero: rounding down would give -4.
    BuiltinCall toInt64(F_Int64, {Num(-3.7)});
    EXPECT_EQ(toInt64.Run().result.kind, KIND_INT64);
    EXPECT_EQ(toInt64.result.v64, -3);

    // The digits need no prefix; "ff" becomes address 255. The result is not marked as owning what
    // it points to.
    BuiltinCall toPtr(F_Ptr, {Str("ff")});
    EXPECT_EQ(toPtr.Run().result.kind, KIND_PTR);
    EXPECT_EQ(reinterpret_cast<intptr_t>(toPtr.result.ptr), 0xff) << "a string is read as hexadecimal";
    EXPECT_EQ(toPtr.result.flags & FLAG_OWNED_PTR, 0u);

    BuiltinCall whole(F_String, {Num(5)});
    EXPECT_STREQ(RValue_GetString(&whole.Run().result), "5");
    // Whole numbers print without decimals, others with two.
    BuiltinCall decimals(F_String, {Num(1.5)});
    EXPECT_STREQ(RValue_GetString(&decimals.Run().result), "1.50");

    // A text longer than the first 256-byte buffer grows it.
    Slot array;
    // 200 numbers of four digits make 800 characters even before separators, far beyond the first
    // buffer.
    for (int i = 0; i < 200; ++i) Store(array, i, 1000 + i);
    BuiltinCall longText(F_String, {Ref(array.v)});
    longText.Run();
    EXPECT_EQ(std::string(RValue_GetString(&longText.result)), TextOf(array.v));
    char* text = RValue_ToText(&array.v);
    EXPECT_EQ(std::string(text), TextOf(array.v));
    // The text from RValue_ToText belongs to the caller, who frees it with Code_Free.
    Code_Free(text);
}

TEST(MathBuiltins, PixelPassesTouchEveryPixelAndReturnTheEnd)
{
    uint8_t pixels[2 * 3 * 4];
    // Each byte holds its own index, so a swapped byte tells where it came from. After the swap
    // pixel 0 reads 2 1 0 3 and the last pixel 22 21 20 23.
    for (size_t i = 0; i < sizeof pixels; ++i) pixels[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(Image_SwapRedBlue(pixels, 2, 3), pixels + sizeof pixels);
    EXPECT_EQ(pixels[0], 2);
    EXPECT_EQ(pixels[2], 0);
    EXPECT_EQ(pixels[20], 22);
    EXPECT_EQ(pixels[22], 20);
    // Width and height are exchanged here, yet the same 24 bytes are covered, as the rows follow
    // each other without padding.
    EXPECT_EQ(Image_SetOpaque(pixels, 3, 2), pixels + sizeof pixels);
    for (int p = 0; p < 6; ++p) EXPECT_EQ(pixels[p * 4 + 3], 255) << "alpha of pixel " << p;
    EXPECT_EQ(pixels[5], 5) << "colour bytes are left alone";
    EXPECT_EQ(Image_SetOpaque(pixels, -1, 5), pixels) << "no pixels for a negative width";
}

// The family's registration as the game's compiled code expects it: order,
// names, argument counts (-1 = any) and flags.
struct Registration {
    const char* name;
    int argumentCount;
    uint8_t flag;
};

// The position of a row is the index expected for that built-in, so a row added in the middle
// moves all later ones, and the count of 117 in the test has to change with it. Only clamp and
// lerp carry the flag 1.
constexpr Registration EXPECTED_REGISTRATION[] = {
    {"is_real", 1, 0}, {"is_string", 1, 0}, {"is_array", 1, 0}, {"is_ptr", 1, 0}, {"is_vec3", 1, 0},
    {"is_undefined", 1, 0}, {"is_int32", 1, 0}, {"is_vec4", 1, 0}, {"is_matrix", 1, 0}, {"is_int64", 1, 0},
    {"is_bool", 1, 0}, {"typeof", 1, 0},
    {"array_length_1d", 1, 0}, {"array_length_2d", 2, 0}, {"array_height_2d", 1, 0}, {"array_get", 2, 0},
    {"array_set", 3, 0}, {"array_set_pre", 3, 0}, {"array_set_post", 3, 0}, {"array_get_2D", 3, 0},
    {"array_set_2D", 4, 0}, {"array_set_2D_pre", 4, 0}, {"array_set_2D_post", 4, 0}, {"array_equals", 2, 0},
    {"array_create", -1, 0}, {"array_copy", 5, 0},
    {"random", 1, 0}, {"random_range", 2, 0}, {"irandom", 1, 0}, {"irandom_range", 2, 0},
    {"random_set_seed", 1, 0}, {"random_get_seed", 0, 0}, {"random_use_old_version", 1, 0},
    {"randomize", 0, 0}, {"randomise", 0, 0},
    {"abs", 1, 0}, {"round", 1, 0}, {"floor", 1, 0}, {"ceil", 1, 0}, {"sign", 1, 0}, {"frac", 1, 0},
    {"sqrt", 1, 0}, {"sqr", 1, 0}, {"exp", 1, 0}, {"ln", 1, 0}, {"log2", 1, 0}, {"log10", 1, 0},
    {"sin", 1, 0}, {"cos", 1, 0}, {"tan", 1, 0}, {"arcsin", 1, 0}, {"arccos", 1, 0}, {"arctan", 1, 0},
    {"arctan2", 2, 0}, {"dsin", 1, 0}, {"dcos", 1, 0}, {"dtan", 1, 0}, {"darcsin", 1, 0}, {"darccos", 1, 0},
    {"darctan", 1, 0}, {"darctan2", 2, 0}, {"degtorad", 1, 0}, {"radtodeg", 1, 0}, {"power", 2, 0},
    {"logn", 2, 0},
    {"min", -1, 0}, {"max", -1, 0}, {"min3", 3, 0}, {"max3", 3, 0}, {"mean", -1, 0}, {"median", -1, 0},
    {"choose", -1, 0}, {"clamp", 3, 1}, {"lerp", 3, 1},
    {"real", 1, 0}, {"bool", 1, 0}, {"string", 1, 0}, {"int64", 1, 0}, {"ptr", 1, 0},
    {"string_format", 3, 0}, {"chr", 1, 0}, {"ansi_char", 1, 0}, {"ord", 1, 0}, {"string_length", 1, 0},
    {"string_byte_length", 1, 0}, {"string_pos", 2, 0}, {"string_count", 2, 0}, {"string_copy", 3, 0},
    {"string_char_at", 2, 0}, {"string_ord_at", 2, 0}, {"string_byte_at", 2, 0}, {"string_set_byte_at", 3, 0},
    {"string_delete", 3, 0}, {"string_insert", 3, 0}, {"string_lower", 1, 0}, {"string_upper", 1, 0},
    {"string_repeat", 2, 0}, {"string_letters", 1, 0}, {"string_digits", 1, 0}, {"string_lettersdigits", 1, 0},
    {"string_replace", 3, 0}, {"string_replace_all", 3, 0}, {"string_hash_to_newline", 1, 0},
    {"point_distance", 4, 0}, {"point_direction", 4, 0}, {"lengthdir_x", 2, 0}, {"lengthdir_y", 2, 0},
    {"point_distance_3d", 6, 0}, {"dot_product", 4, 0}, {"dot_product_3d", 6, 0},
    {"dot_product_normalised", 4, 0}, {"dot_product_normalized", 4, 0}, {"dot_product_3d_normalised", 6, 0},
    {"dot_product_3d_normalized", 6, 0},
    {"math_set_epsilon", 1, 0}, {"math_get_epsilon", 0, 0}, {"angle_difference", 2, 0},
};

class MathRegistration : public testing::Test {
protected:
    void SetUp() override { FunctionTable_Free(); }
    void TearDown() override { FunctionTable_Free(); }

    // Goes from name to index to routine; a name that is not registered gives null.
    static TRoutine RoutineOf(const char* name)
    {
        int id = -1;
        if (!Function_Find(name, &id)) return nullptr;
        TRoutine routine = nullptr;
        Function_GetInfo(id, nullptr, &routine, nullptr, nullptr);
        return routine;
    }
};

TEST_F(MathRegistration, RegistersTheFamilyInItsFixedOrderWithItsArgumentCounts)
{
    InitMathFunctions();
    // Both sizes are asserted before the loop, so its index stays inside the expected list.
    ASSERT_EQ(std::size(EXPECTED_REGISTRATION), 117u);
    ASSERT_EQ(FunctionTable_Count(), 117) << "InitMathFunctions adds 117 entries";
    for (int i = 0; i < FunctionTable_Count(); ++i) {
        const Registration& want = EXPECTED_REGISTRATION[i];
        const char* name = nullptr;
        TRoutine routine = nullptr;
        int argumentCount = 0;
        // Neither 0 nor 1, so a flag that was not written cannot match an expected one.
        uint8_t flag = 0xff;
        Function_GetInfo(i, &name, &routine, &argumentCount, &flag);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, want.name) << "built-in " << i;
        EXPECT_EQ(argumentCount, want.argumentCount) << "argument count of " << want.name;
        EXPECT_EQ(flag, want.flag) << "flag of " << want.name;
        EXPECT_NE(routine, nullptr) << want.name;
    }
}

TEST_F(MathRegistration, SecondNamesShareTheirRoutines)
{
    InitMathFunctions();
    // The second spelling has an entry and an index of its own; only the routine is shared.
    EXPECT_EQ(RoutineOf("randomise"), RoutineOf("randomize"));
    EXPECT_EQ(RoutineOf("dot_product_normalized"), RoutineOf("dot_product_normalised"));
    EXPECT_EQ(RoutineOf("dot_product_3d_normalized"), RoutineOf("dot_product_3d_normalised"));
    EXPECT_EQ(RoutineOf("round"), &F_Round);
    EXPECT_EQ(RoutineOf("array_copy"), &F_ArrayCopy);
    // The entry for min3 fixes the count at three, while the shared routine works with however
    // many arguments it is given.
    EXPECT_EQ(RoutineOf("min3"), RoutineOf("min")) << "min3 is min with three arguments";
}

}  // namespace
