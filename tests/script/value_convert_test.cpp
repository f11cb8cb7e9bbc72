/*
 * Checks the five conversions of a script value: to real, int32, int64, pointer and bool.
 * ExpectConversions puts one value through all five, and the tables for numbers, text and integers
 * feed it rows. Kinds that cannot convert run under EndingErrorCapture, which hands back the error
 * so its text can be compared. The array tests also inspect the shared record afterwards, because
 * converting an empty array can write to it, depending on who holds it.
 */
#include "runner/script/value_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "tests/script/value_helpers.h"
#include "tests/support/ending_error_capture.h"

namespace {

// The five results are listed separately because they need not agree: the text "12abc" is 12 as a
// real but 0x12abc as a pointer.
struct Expected {
    double real;
    int32_t i32;
    int64_t i64;
    intptr_t ptr;
    bool boolean;
};

void ExpectConversions(const RValue& v, const Expected& e, const char* what)
{
    SCOPED_TRACE(what);
    double real = RValue_ToReal(&v);
    // NaN is unequal to itself, so EXPECT_EQ would fail even on a correct result.
    if (std::isnan(e.real)) {
        EXPECT_TRUE(std::isnan(real));
    } else {
        EXPECT_EQ(real, e.real);
    }
    EXPECT_EQ(RValue_ToInt32(&v), e.i32);
    EXPECT_EQ(RValue_ToInt64(&v), e.i64);
    EXPECT_EQ(RValue_ToPtr(&v), e.ptr);
    EXPECT_EQ(RValue_ToBool(&v), e.boolean);
}

// Integers drop the fraction toward zero, and a number out of range gives the smallest integer
// whatever its sign, so 3e9 becomes INT32_MIN. Bool is true only above 0.5: 0.5, negatives and NaN
// are all false.
TEST(Conversions, NumbersTruncateAndSaturateToTheSmallestInteger)
{
    struct Case {
        const char* what;
        double number;
        Expected e;
    };
    const Case cases[] = {
        {"2.9", 2.9, {2.9, 2, 2, 2, true}},
        {"-2.9", -2.9, {-2.9, -2, -2, -2, false}},
        {"0.5 is not true", 0.5, {0.5, 0, 0, 0, false}},
        {"0.51 is true", 0.51, {0.51, 0, 0, 0, true}},
        {"beyond int32", 3e9, {3e9, INT32_MIN, 3000000000, 3000000000, true}},
        {"beyond int64", 1e19, {1e19, INT32_MIN, INT64_MIN, INTPTR_MIN, true}},
        {"-2^63 fits", -9223372036854775808.0, {-9223372036854775808.0, INT32_MIN, INT64_MIN, INTPTR_MIN, false}},
        {"NaN", kNaN, {kNaN, INT32_MIN, INT64_MIN, INTPTR_MIN, false}},
        {"infinity", kInf, {kInf, INT32_MIN, INT64_MIN, INTPTR_MIN, true}},
        {"just above INT32_MIN", -2147483648.9, {-2147483648.9, INT32_MIN, -2147483648, -2147483648, false}},
    };
    for (const Case& c : cases) {
        ExpectConversions(RValue_MakeReal(c.number), c.e, c.what);
        // A bool carries its number unchanged: one holding 2.9 still converts to 2.9 and 2, not to
        // 1.
        ExpectConversions(RValue_MakeReal(c.number, KIND_BOOL), c.e, c.what);
    }
}

// Real and integer conversions read a decimal prefix, while the pointer conversion reads
// hexadecimal digits, so "ff" is 0 as a real and 255 as a pointer. The integer reading stops at
// the point and ignores the exponent: "-7.5e1xyz" is -75 as a real but -7 as an int32. Text too
// large for int32 saturates toward its own sign, so "99999999999" gives INT32_MAX where the number
// 3e9 gives INT32_MIN.
TEST(Conversions, StringsReadTheirLeadingNumber)
{
    struct Case {
        const char* text;
        Expected e;
    };
    const Case cases[] = {
        {"12abc", {12, 12, 12, 0x12abc, true}},
        {"abc", {0, 0, 0, 0xabc, false}},
        {"ff", {0, 0, 0, 255, false}},
        {"0x1F", {0, 0, 0, 31, false}},
        {"  -7.5e1xyz", {-75, -7, -7, 0, false}},
        {".75", {0.75, 0, 0, 0, true}},
        {"99999999999", {99999999999.0, INT32_MAX, 99999999999, 0x99999999999, true}},
        {"-99999999999999999999", {-99999999999999999999.0, INT32_MIN, INT64_MIN, 0, false}},
        {"inf", {0, 0, 0, 0, false}},
        {"1e", {1, 1, 1, 0x1e, true}},
        {"", {0, 0, 0, 0, false}},
        {"0000000000000000000000000000000000000000000000000000000000000000000000002.5",
         {2.5, 2, 2, 2, true}},
    };
    for (const Case& c : cases) {
        Slot s;
        SetText(s, c.text);
        ExpectConversions(s.v, c.e, c.text);
    }
    Slot nullText;
    RValue_SetString(nullText.get(), nullptr);
    ExpectConversions(nullText.v, {0, 0, 0, 0, false}, "null text");
}

// Bool means positive here, not nonzero: -1 is false. Narrowing an int64 cuts bits instead of
// saturating as a real does, so 0x100000005 becomes 5.
TEST(Conversions, IntegersPointersAndUndefined)
{
    ExpectConversions(RValue_MakeInt32(-1), {-1, -1, -1, -1, false}, "int32 -1 is false");
    ExpectConversions(RValue_MakeInt32(1), {1, 1, 1, 1, true}, "int32 1");
    ExpectConversions(RValue_MakeInt64(0), {0, 0, 0, 0, false}, "int64 0 is false");
    ExpectConversions(RValue_MakeInt64(0x100000005), {4294967301.0, 5, 0x100000005, 0x100000005, true},
                      "int64 keeps its low 32 bits as int32");
    ExpectConversions(RValue_MakeKind(KIND_UNDEFINED), {0, 0, 0, 0, false}, "undefined");

    int target = 0;
    RValue p = RValue_MakeKind(KIND_PTR);
    p.ptr = &target;
    auto address = reinterpret_cast<intptr_t>(&target);
    EXPECT_EQ(RValue_ToPtr(&p), address);
    EXPECT_EQ(RValue_ToInt64(&p), address) << "pointers are pointer-width";
    EXPECT_EQ(RValue_ToInt32(&p), static_cast<int32_t>(address));
    EXPECT_TRUE(RValue_ToBool(&p));
}

// A null entry in the table means that conversion succeeds: an object converts to a pointer, and a
// pointer converts to everything but a real.
TEST(Conversions, UnsetAndUnusableKindsAreReported)
{
    EndingErrorCapture capture;
    struct Case {
        uint32_t kind;
        const char* real;
        const char* i32;
        const char* i64;
        const char* ptr;
        const char* boolean;
    };
    const Case cases[] = {
        {KIND_UNSET, "REAL argument is unset", "I32 argument is unset", "I64 argument is unset",
         "PTR argument is unset", "bool argument is unset"},
        {KIND_NULL, "REAL argument incorrect type 12", "I32 argument incorrect type 12",
         "I64 argument incorrect type 12", "PTR argument incorrect type 12", "bool argument incorrect type 12"},
        {KIND_OBJECT, "REAL argument incorrect type 6", "I32 argument incorrect type 6",
         "I64 argument incorrect type 6", nullptr, "bool argument incorrect type 6"},
        {KIND_PTR, "REAL argument incorrect type 3", nullptr, nullptr, nullptr, nullptr},
        {KIND_VEC3, "REAL argument incorrect type 4", "I32 argument incorrect type 4",
         "I64 argument incorrect type 4", "PTR argument incorrect type 4", "bool argument incorrect type 4"},
    };
    for (const Case& c : cases) {
        RValue v = RValue_MakeKind(c.kind);
        auto check = [&](const char* expected, const std::function<void()>& convert, const char* which) {
            auto e = capture.Run(convert);
            if (expected == nullptr) {
                EXPECT_FALSE(e) << which << " of kind " << c.kind << " converts";
                return;
            }
            // The assertion returns from the lambda only, so e is not read when empty and the
            // kind's other conversions are still checked.
            ASSERT_TRUE(e) << which << " of kind " << c.kind;
            EXPECT_EQ(e->exitCode, 1);
            EXPECT_STREQ(e->what(), expected);
        };
        check(c.real, [&] { RValue_ToReal(&v); }, "real");
        check(c.i32, [&] { RValue_ToInt32(&v); }, "int32");
        check(c.i64, [&] { RValue_ToInt64(&v); }, "int64");
        check(c.ptr, [&] { RValue_ToPtr(&v); }, "ptr");
        check(c.boolean, [&] { RValue_ToBool(&v); }, "bool");
    }
}

TEST(Conversions, AnArrayConvertsThroughItsFirstElement)
{
    Slot a;
    Slot inner;
    Store(inner, 0, 6.5);
    RValue_AssignElement(a.get(), inner.get(), 0);
    // Index 1 holds a different number, so reading the wrong element would give 100 instead of
    // 6.5.
    Store(a, 1, 100.0);
    EXPECT_EQ(RValue_ToReal(a.get()), 6.5) << "element 0 of a nested array";
    EXPECT_EQ(RValue_ToInt32(a.get()), 6);
}

TEST(Conversions, AnEmptyArrayItsHolderMayWriteGainsElementZero)
{
    Slot a;
    Store(a, 0, 1.0);
    RValue_Release(&a.v.pRefArray->m_rows[0].m_items[0]);
    // With the length at 0 the stored 1 no longer counts, so the 0.0 below comes from a newly made
    // element zero.
    a.v.pRefArray->m_rows[0].m_length = 0;  // an array with one empty row
    EXPECT_EQ(RValue_ToReal(a.get()), 0.0);
    ASSERT_EQ(a.v.pRefArray->m_rowCount, 1);
    ASSERT_EQ(a.v.pRefArray->m_rows[0].m_length, 1);
    EXPECT_EQ(a.v.pRefArray->m_rows[0].m_items[0].kind, KIND_NUMBER);

    Slot fresh;
    fresh.v = RValue_MakeKind(KIND_ARRAY);
    // The slot's address is passed as the owner, which is what lets the conversion write to this
    // array.
    fresh.v.pRefArray = SharedArray_Create(fresh.get());
    EXPECT_EQ(RValue_ToReal(fresh.get()), 0.0);
    EXPECT_EQ(fresh.v.pRefArray->m_rowCount, 1) << "an array with no rows gains one row holding 0";
}

TEST(Conversions, ABitwiseArgumentCopyOfASharedArrayTakesNoReference)
{
    Slot owner;
    Slot other;
    owner.v = RValue_MakeKind(KIND_ARRAY);
    owner.v.pRefArray = SharedArray_Create(owner.get());
    RValue_Copy(other.get(), owner.get());
    SharedArray* array = owner.v.pRefArray;

    // A plain RValue rather than a Slot: a Slot would release on destruction a reference this copy
    // never took.
    RValue argument = owner.v;  // as an argument block copies it: no reference added
    EXPECT_EQ(RValue_ToReal(&argument), 0.0);
    EXPECT_EQ(RValue_ToBool(&argument), false);
    EXPECT_EQ(argument.pRefArray, array) << "the argument was not given a duplicate";
    EXPECT_EQ(array->m_refCount, 2) << "no reference was dropped or taken";
    EXPECT_EQ(array->m_rowCount, 0) << "a shared array the argument does not own is not written";

    // The owner writes in place although the record is shared: the copy taken next reads 42 and
    // the count of the same record is still 2.
    Store(owner, 0, 42.0);
    RValue argument2 = owner.v;
    EXPECT_EQ(RValue_ToInt64(&argument2), 42);
    EXPECT_EQ(array->m_refCount, 2);

    Slot nullRecord(RValue_MakeKind(KIND_ARRAY));
    EXPECT_EQ(RValue_ToReal(nullRecord.get()), 0.0);
    EXPECT_EQ(nullRecord.v.pRefArray, nullptr) << "a null record converts as 0 without an allocation";
}

// Element zero is the array itself, so following first elements would never end; the conversion
// has to notice this and give 0.
TEST(Conversions, AnArrayHoldingItselfFirstConvertsAsZero)
{
    Slot a;
    Store(a, 1, 5.0);
    RValue_AssignElement(a.get(), a.get(), 0);
    EXPECT_EQ(RValue_ToReal(a.get()), 0.0);
    // Break the cycle so the array can be freed.
    RValue_Release(&a.v.pRefArray->m_rows[0].m_items[0]);
}

// Converting a double beyond float's range is undefined in C++, so infinity has to be chosen
// explicitly. 3.4028235e38 lies slightly above the largest float but nearer to it than to the next
// step, so it must not become infinity.
TEST(Conversions, FloatRoundingWithOutOfRangeValuesWrittenOut)
{
    EXPECT_EQ(Real_ToFloat(1.5), 1.5f);
    EXPECT_EQ(Real_ToFloat(1e300), std::numeric_limits<float>::infinity());
    EXPECT_EQ(Real_ToFloat(-1e300), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(Real_ToFloat(3.4028235e38), std::numeric_limits<float>::max()) << "rounds down to the largest float";
    EXPECT_TRUE(std::isnan(Real_ToFloat(kNaN)));
}

}  // namespace
