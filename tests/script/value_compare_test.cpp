/*
 * Pins down DS_CompareValues, which yields -1, 0 or 1 for two script values, and DS_HashValue,
 * which turns a value into a 32-bit key. The comparison picks its method from the pair of kinds,
 * so the tables try many pairs in both orders, and 1 also stands for pairs that have no order.
 * Reals compare with a tolerance but hash exactly, so two values can be equal and still hash
 * apart.
 */
#include "runner/script/value_compare.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tests/script/value_helpers.h"
#include "tests/support/ending_error_capture.h"

namespace {

// Restores the containers' epsilon after a test changes it.
class CompareValues : public ::testing::Test {
protected:
    // DS_Epsilon is a global that outlives each test. Left at 0.5, it would make 1 and 1.00000002
    // compare equal in the number table.
    void TearDown() override { DS_Epsilon = 1e-08; }
};

TEST_F(CompareValues, NumbersAndIntegersByThePairOfKinds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        RValue a, b;
        int expected;
    };
    // With epsilon 1e-08, 0.1 + 0.2 and 0.3 differ by about 5.6e-17 and are equal, while 1 and
    // 1.00000002 differ by 2e-08 and are not. In the wrapping rows the sign comes from a wrapped
    // difference: INT32_MIN - 1 becomes INT32_MAX, which is positive, so the result is 1. A NaN
    // gives 1 on either side, so swapping the operands does not always flip the sign.
    const Case cases[] = {
        {"0.1 + 0.2 equals 0.3", Num(0.1 + 0.2), Num(0.3), 0},
        {"1 below 1.00000002", Num(1.0), Num(1.00000002), -1},
        {"2 above 1", Num(2.0), Num(1.0), 1},
        {"NaN against a number", Num(nan), Num(1.0), 1},
        {"a number against NaN", Num(1.0), Num(nan), 1},
        {"bool and number", Bool(1.0), Num(1.0), 0},
        {"real 2.9 against int64 2 truncates", Num(2.9), I64(2), 0},
        {"real 2.9 against int32 2 in floats", Num(2.9), I32(2), 1},
        {"int32 2 against real 2.9", I32(2), Num(2.9), -1},
        {"int32 5 against real 5", I32(5), Num(5.0), 0},
        {"int32 wraps: smallest against 1", I32(INT32_MIN), I32(1), 1},
        {"int32 against int32", I32(3), I32(4), -1},
        {"int32 against int64", I32(-1), I64(1), -1},
        {"int64 against int32", I64(1LL << 40), I32(1), 1},
        {"int64 against int64 wraps", I64(INT64_MIN), I64(1), 1},
        {"int64 against a real", I64(3), Num(3.7), 0},
        {"int64 against a bool", I64(0), Bool(1.0), -1},
        {"bool against int64", Bool(1.0), I64(1), 0},
        {"int32 against a bool", I32(1), Bool(0.0), 1},
        {"bool against int32", Bool(1.0), I32(2), -1},
        {"marks are ignored", RValue_MakeReal(4.0, KIND_NUMBER | KIND_FLAG_MAP), Num(4.0), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(DS_CompareValues(&c.a, &c.b, DS_Epsilon), c.expected) << c.what;
}

TEST_F(CompareValues, StringsArraysPointersAndOtherPairs)
{
    Slot abc, abd, b, empty, empty2, one;
    SetText(abc, "abc");
    SetText(abd, "abd");
    SetText(b, "b");
    SetText(empty, "");
    SetText(empty2, "");
    SetText(one, "1");
    Slot nullText;
    RValue_SetString(nullText.get(), nullptr);
    // A string kind with no string record behind it, unlike nullText, which was set as a string
    // with null text. It does not equal even itself.
    RValue noRecord = RValue_MakeKind(KIND_STRING);
    Slot high;
    // The first byte is 0xC3, 195 unsigned but -61 as a signed char. Only the unsigned reading
    // puts it above 'a' (97).
    SetText(high, "\xc3\xa9");

    Slot array, sameArray, equalArray;
    Store(array, 0, 1.0);
    RValue_Copy(sameArray.get(), array.get());
    Store(equalArray, 0, 1.0);

    // Elements of one array have a defined address order, so low is certain to lie below higher.
    // The result runs opposite to that of numbers: the lower address gives 1.
    int cells[2];
    RValue low = RValue_MakeKind(KIND_PTR);
    low.ptr = &cells[0];
    RValue higher = RValue_MakeKind(KIND_PTR);
    higher.ptr = &cells[1];
    RValue undef = RValue_MakeKind(KIND_UNDEFINED);
    RValue null = RValue_MakeKind(KIND_NULL);

    struct Case {
        const char* what;
        const RValue* a;
        const RValue* b;
        int expected;
    };
    RValue num1 = Num(1.0);
    RValue i32 = I32(1);
    const Case cases[] = {
        {"abc < abd", &abc.v, &abd.v, -1},
        {"b > abc", &b.v, &abc.v, 1},
        {"empty equals empty", &empty.v, &empty2.v, 0},
        {"bytes compare unsigned", &high.v, &abc.v, 1},
        {"null text equals empty", &nullText.v, &empty.v, 0},
        {"null text against text", &nullText.v, &abc.v, 1},
        {"no record", &noRecord, &noRecord, 1},
        {"string against number", &one.v, &num1, 1},
        {"number against string", &num1, &one.v, -1},
        {"int32 never equals a string", &i32, &one.v, 1},
        {"undefined equals undefined", &undef, &undef, 0},
        {"undefined against string", &undef, &abc.v, 1},
        {"string against undefined", &abc.v, &undef, 1},
        {"the same array", &array.v, &sameArray.v, 0},
        {"equal arrays are not the same", &array.v, &equalArray.v, 1},
        {"pointer lower gives 1", &low, &higher, 1},
        {"pointer higher gives -1", &higher, &low, -1},
        {"same pointer", &low, &low, 0},
        {"null is never equal", &null, &null, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(DS_CompareValues(c.a, c.b, DS_Epsilon), c.expected) << c.what;
}

TEST_F(CompareValues, PrecisionIsTheAbsoluteValue)
{
    DS_SetPrecision(-0.5);
    EXPECT_EQ(DS_Epsilon, 0.5);
    RValue a = Num(1.0);
    RValue b = Num(1.4);
    EXPECT_EQ(DS_CompareValues(&a, &b, DS_Epsilon), 0);
}

TEST_F(CompareValues, HashesAreTheComplementedCrcOfTheValue)
{
    Slot abc;
    SetText(abc, "abc");
    // The usual CRC-32 of "abc" is 0x352441C2, and inverting its bits gives this value. By the
    // same rule no bytes at all give 0xFFFFFFFF, as for the null text below.
    EXPECT_EQ(DS_HashValue(abc.get()), 0xCADBBE3Du);

    RValue i32 = I32(5), i64 = I64(5), real = Num(5.0), near = Num(5.000000001), boolean = Bool(5.0);
    EXPECT_EQ(DS_HashValue(&i32), DS_HashValue(&real)) << "int32 5 hashes as the real 5";
    EXPECT_EQ(DS_HashValue(&i64), DS_HashValue(&real));
    EXPECT_EQ(DS_HashValue(&boolean), DS_HashValue(&real));
    EXPECT_EQ(DS_CompareValues(&near, &real, DS_Epsilon), 0);
    EXPECT_NE(DS_HashValue(&near), DS_HashValue(&real)) << "equal within epsilon, but different keys";

    // The two zeros differ in the sign bit alone, so the hash has to work on the bytes of the
    // double.
    RValue zero = Num(0.0), negativeZero = Num(-0.0);
    EXPECT_NE(DS_HashValue(&zero), DS_HashValue(&negativeZero));

    RValue undef = RValue_MakeKind(KIND_UNDEFINED), unset = RValue_MakeKind(KIND_UNSET);
    EXPECT_EQ(DS_HashValue(&undef), 0u);
    EXPECT_EQ(DS_HashValue(&unset), 0u);
    Slot nullText;
    RValue_SetString(nullText.get(), nullptr);
    EXPECT_EQ(DS_HashValue(nullText.get()), 0xFFFFFFFFu);

    int cell = 0;
    RValue p1 = RValue_MakeKind(KIND_PTR), p2 = RValue_MakeKind(KIND_PTR);
    p1.ptr = &cell;
    p2.ptr = &cell;
    EXPECT_EQ(DS_HashValue(&p1), DS_HashValue(&p2));

    EndingErrorCapture capture;
    RValue null = RValue_MakeKind(KIND_NULL);
    auto e = capture.Run([&] { DS_HashValue(&null); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->what(), "REAL argument incorrect type 12");
}

}  // namespace
