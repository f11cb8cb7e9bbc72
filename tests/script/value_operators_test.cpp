/*
 * Checks the arithmetic operators on script values: which kind a result takes, how integers wrap,
 * how strings join and which errors end an operation. Each row of the main table runs twice,
 * through the compound form and the two-operand form, and ExpectResult compares both with the same
 * expectation. Overloads taking a plain int or double have their own table, since their rules
 * differ. The string and error tests also count references, to show that operators give back what
 * they take.
 */
#include "runner/script/value_operators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "runner/script/vm_error.h"
#include "tests/script/value_helpers.h"
#include "tests/support/ending_error_capture.h"

namespace {

// The expected result of an operation: a kind and a number (int32 and int64
// results compare as integers).
struct Result {
    // Compared with the raw kind field, flag bits included, so a marked number must come back
    // marked.
    uint32_t kind;
    // A double holds integers exactly only up to 2^53, or beyond that when they are multiples of a
    // large enough power of two. INT64_MIN is -2^63 and fits; an arbitrary large int64 would not.
    double number;
};

void ExpectResult(const RValue& v, const Result& r, const std::string& what)
{
    EXPECT_EQ(v.kind, r.kind) << what;
    // The value's actual kind picks the field to compare. The default branch also takes undefined,
    // whose number is expected to read 0.
    switch (RValue_Kind(v)) {
    case KIND_INT32: EXPECT_EQ(v.v32, static_cast<int32_t>(r.number)) << what; break;
    case KIND_INT64: EXPECT_EQ(v.v64, static_cast<int64_t>(r.number)) << what; break;
    default:
        if (std::isnan(r.number)) {
            EXPECT_TRUE(std::isnan(v.val)) << what;
        } else {
            EXPECT_EQ(v.val, r.number) << what;
        }
    }
}

TEST(ValueOperators, CompoundRulesDecideTheResultKind)
{
    struct Case {
        const char* what;
        RValue lhs;
        char op;
        RValue rhs;
        Result result;
    };
    // Integer results keep their low bits: 65536 * 65536 is 2^32, which leaves 0 in an int32. The
    // smallest integer divided by -1 has no representable result and is undefined as a plain C++
    // division, so the operator has to handle it apart.
    const Case cases[] = {
        {"int32 7 / int32 2", I32(7), '/', I32(2), {KIND_INT32, 3}},
        {"int32 -7 / int32 2", I32(-7), '/', I32(2), {KIND_INT32, -3}},
        {"int32 7 * number 2", I32(7), '*', Num(2.0), {KIND_NUMBER, 14.0}},
        {"int32 7 / number 2", I32(7), '/', Num(2.0), {KIND_NUMBER, 3.5}},
        {"int32 7 + number 2.9", I32(7), '+', Num(2.9), {KIND_INT32, 9}},
        {"int32 7 - number 2.9", I32(7), '-', Num(2.9), {KIND_INT32, 5}},
        {"int32 -1 * int64 2", I32(-1), '*', I64(2), {KIND_INT64, -2}},
        {"int32 9 / int64 -2", I32(9), '/', I64(-2), {KIND_INT64, -4}},
        {"int32 + int64 takes its low 32 bits", I32(1), '+', I64(0x100000002), {KIND_INT32, 3}},
        {"int32 wraps", I32(INT32_MAX), '+', I32(1), {KIND_INT32, INT32_MIN}},
        {"int32 product wraps", I32(65536), '*', I32(65536), {KIND_INT32, 0}},
        {"int32 smallest / -1 wraps", I32(INT32_MIN), '/', I32(-1), {KIND_INT32, INT32_MIN}},
        {"int64 5 + int32 -1", I64(5), '+', I32(-1), {KIND_INT64, 4}},
        {"int64 * int32 sign-extended", I64(3), '*', I32(-2), {KIND_INT64, -6}},
        {"int64 / int64", I64(-9), '/', I64(2), {KIND_INT64, -4}},
        {"int64 * number", I64(3), '*', Num(0.5), {KIND_NUMBER, 1.5}},
        {"int64 smallest / -1 wraps", I64(INT64_MIN), '/', I64(-1), {KIND_INT64, static_cast<double>(INT64_MIN)}},
        {"number + bool", Num(1.5), '+', Bool(1.0), {KIND_NUMBER, 2.5}},
        {"bool + number stays bool", Bool(1.0), '+', Num(1.0), {KIND_BOOL, 2.0}},
        {"number / 0 is IEEE", Num(1.0), '/', Num(0.0), {KIND_NUMBER, std::numeric_limits<double>::infinity()}},
        {"number - int64", Num(10.0), '-', I64(4), {KIND_NUMBER, 6.0}},
        {"marked number keeps its mark", RValue_MakeReal(2.0, KIND_NUMBER | KIND_FLAG_LIST), '+', Num(1.0),
         {KIND_NUMBER | KIND_FLAG_LIST, 3.0}},
        {"number * undefined", Num(3.0), '*', RValue_MakeKind(KIND_UNDEFINED), {KIND_NUMBER, 0.0}},
    };
    for (const Case& c : cases) {
        // Works on a copy because the compound form changes its left operand, and c.lhs is needed
        // again for the two-operand form.
        RValue l = c.lhs;
        switch (c.op) {
        case '+': l += c.rhs; break;
        case '-': l -= c.rhs; break;
        case '*': l *= c.rhs; break;
        case '/': l /= c.rhs; break;
        }
        ExpectResult(l, c.result, c.what);

        // The two-operand form gives the same and leaves its operands alone.
        RValue left = c.lhs;
        RValue r;
        switch (c.op) {
        case '+': r = left + c.rhs; break;
        case '-': r = left - c.rhs; break;
        case '*': r = left * c.rhs; break;
        default: r = left / c.rhs; break;
        }
        ExpectResult(r, c.result, std::string(c.what) + " (two operands)");
        EXPECT_EQ(left.kind, c.lhs.kind) << c.what;
    }
}

// With a plain number on the right, + and - keep the left kind, but * and / give a number even for
// int32 7 * 2, where two int32 values would give an int32. With the plain number on the left,
// these rows all give a number.
TEST(ValueOperators, TypedOverloads)
{
    struct Case {
        const char* what;
        // The overload is chosen at compile time from the operand's C++ type, so each row holds a
        // lambda instead of operands and an operator character.
        std::function<RValue()> run;
        Result result;
    };
    // 7 + -2.9 is 5 because -2.9 is cut to -2 before the addition; cutting the sum 4.1 would give
    // 4.
    const Case cases[] = {
        {"int64 5 + int -1", [] { return I64(5) + -1; }, {KIND_INT64, 4}},
        {"bool true + 1", [] { return Bool(1.0) + 1; }, {KIND_BOOL, 2.0}},
        {"int32 7 + 2.9", [] { return I32(7) + 2.9; }, {KIND_INT32, 9}},
        {"int32 7 + -2.9", [] { return I32(7) + -2.9; }, {KIND_INT32, 5}},
        {"int64 7 + 2.9", [] { return I64(7) + 2.9; }, {KIND_INT64, 9}},
        {"int32 7 * 2.0", [] { return I32(7) * 2.0; }, {KIND_NUMBER, 14.0}},
        {"int32 7 * 2", [] { return I32(7) * 2; }, {KIND_NUMBER, 14.0}},
        {"int32 7 / 2.0", [] { return I32(7) / 2.0; }, {KIND_NUMBER, 3.5}},
        {"int32 7 - 2", [] { return I32(7) - 2; }, {KIND_INT32, 5}},
        {"number 7 - 0.5", [] { return Num(7.0) - 0.5; }, {KIND_NUMBER, 6.5}},
        {"undefined + 1 is an unchanged copy", [] { return RValue_MakeKind(KIND_UNDEFINED) + 1; },
         {KIND_UNDEFINED, 0.0}},
        {"10 - int32 3 is a number", [] { return 10 - I32(3); }, {KIND_NUMBER, 7.0}},
        {"2 * int64 4 is a number", [] { return 2 * I64(4); }, {KIND_NUMBER, 8.0}},
        {"1 + bool is a number", [] { return 1 + Bool(1.0); }, {KIND_NUMBER, 2.0}},
        {"1.0 / int32 4 is a number", [] { return 1.0 / I32(4); }, {KIND_NUMBER, 0.25}},
    };
    for (const Case& c : cases) ExpectResult(c.run(), c.result, c.what);
}

TEST(ValueOperators, StringsConcatenateAndAddAsNumbersToNumbers)
{
    Slot ab;
    SetText(ab, "ab");
    Slot cd;
    SetText(cd, "cd");
    Slot three;
    SetText(three, "3");

    // The result carries its own reference, which the slot takes over and releases.
    Slot joined(ab.v + cd.v);
    EXPECT_STREQ(RValue_GetString(joined.get()), "abcd");
    EXPECT_STREQ(RValue_GetString(ab.get()), "ab") << "the two-operand form leaves its operands alone";
    EXPECT_EQ(RefCount(ab.v), 1) << "the working copy's reference went with the concatenation";

    // The left operand decides again: a number reads the string as a number, while a string on the
    // left with a number on the right is an error.
    Slot sum(Num(5.0) + three.v);
    EXPECT_EQ(sum.v.kind, KIND_NUMBER);
    EXPECT_EQ(sum.v.val, 8.0);

    Slot left;
    SetText(left, "x");
    left.v.flags = FLAG_WRITABLE;
    SharedString* before = left.v.pRefString;
    // The second reference keeps the old record alive once left moves to the new one; without it,
    // reading before->m_refCount below would touch freed memory.
    Slot keep;
    RValue_Copy(keep.get(), left.get());
    // Both operands are the same value, so the joined text must be complete before the old record
    // is let go.
    left.v += left.v;  // a string added to itself
    EXPECT_STREQ(RValue_GetString(left.get()), "xx");
    EXPECT_EQ(left.v.flags, 0u) << "the new record is assigned with RValue_SetString";
    EXPECT_EQ(before->m_refCount, 1) << "the previous record lost one reference";
}

TEST(ValueOperators, ErrorsAreReportedWithTheirTexts)
{
    EndingErrorCapture capture;
    Slot ab;
    SetText(ab, "ab");
    Slot array;
    Store(array, 0, 1.0);
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* message;
    };
    // The wording shows where an operation stops: mismatched kinds name the compound operator and
    // print both operands, a plain int or double added to a string has a shorter text, and a
    // pointer on the right fails inside the real conversion. Only integer division reports a zero
    // divisor; 1.0 / 0.0 gives infinity.
    const Case cases[] = {
        {"undefined + undefined",
         [] {
             RValue u = RValue_MakeKind(KIND_UNDEFINED);
             u += u;
         },
         "invalid type for += lhs=undefined (type=5), rhs=undefined (type=5)"},
        {"string - number",
         [&] {
             // Copies the value without adding a reference, so l must not be released; the slot
             // still owns the string.
             RValue l = ab.v;
             l -= Num(1.0);
         },
         "invalid type for -= lhs=ab (type=1), rhs=1 (type=0)"},
        {"array * number",
         [&] {
             RValue l = array.v;
             l *= Num(2.0);
         },
         "invalid type for *= lhs={ { 1 },  } (type=2), rhs=2 (type=0)"},
        {"null / number",
         [] {
             RValue l = RValue_MakeKind(KIND_NULL);
             l /= Num(2.0);
         },
         "invalid type for /= lhs= (type=12), rhs=2 (type=0)"},
        {"string + number", [&] { RValue l = ab.v; l += Num(1.0); },
         "invalid type for += lhs=ab (type=1), rhs=1 (type=0)"},
        {"string + int", [&] { (void)(ab.v + 1); }, "unable to add a number to string"},
        {"string + double", [&] { (void)(ab.v + 1.5); }, "unable to add a number to string"},
        {"number + ptr", [] { (void)(Num(1.0) + RValue_MakeKind(KIND_PTR)); }, "REAL argument incorrect type 3"},
        {"int32 / int32 0", [] { (void)(I32(1) / I32(0)); }, "DoDiv :: Divide by zero"},
        {"int64 / int32 0", [] { (void)(I64(1) / I32(0)); }, "DoDiv :: Divide by zero"},
        {"int32 / int64 0", [] { (void)(I32(1) / I64(0)); }, "DoDiv :: Divide by zero"},
    };
    for (const Case& c : cases) {
        auto e = capture.Run(c.run);
        // Ends the whole test when no error came, since e is read right after.
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(e->exitCode, 1) << c.what;
        EXPECT_STREQ(e->what(), c.message) << c.what;
    }
    EXPECT_EQ(RefCount(ab.v), 1) << "working copies were released while the errors unwound";
}

}  // namespace
