// conv and set, one handler call per case.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runner/script/game_math.h"
#include "tests/support/ending_error_capture.h"
#include "tests/vm/vm_test_support.h"

namespace {

// These values are shifted left by 8 into the instruction word, so EQ, which is 3, becomes 0x300.
// Counting from 1 and the order of the names must stay in step with what the set handler decodes.
enum Kind { LT = 1, LE, EQ, NE, GE, GT };

// Puts a new SharedString into a value made from its kind alone. The reference is not released
// here; it leaves with the returned value.
RValue Text(const char* s)
{
    RValue v = RValue_MakeKind(KIND_STRING);
    v.pRefString = new SharedString(s);
    return v;
}

// Left is pushed before right, so the right operand is on top when the handler runs. A swapped
// push would turn LT into GT without any error.
bool SetDoubles(double left, double right, Kind kind)
{
    StackHarness stack;
    stack.Push(left);
    stack.Push(right);
    stack.Run(MakeWord(OP_SET, VM_TYPE_DOUBLE, VM_TYPE_DOUBLE, kind << 8));
    // Depth counts bytes: the two doubles take 16, and the result that replaces them takes 4.
    EXPECT_EQ(stack.Depth(), 4u) << "a 32-bit boolean item";
    return stack.Top<int32_t>() != 0;
}

TEST(VMCompare, NumbersCompareWithinTheEpsilon)
{
    // In doubles 0.1 + 0.2 comes to 0.30000000000000004, so a plain == would call the two unequal.
    EXPECT_TRUE(SetDoubles(0.1 + 0.2, 0.3, EQ));
    EXPECT_FALSE(SetDoubles(0.1 + 0.2, 0.3, NE));
    EXPECT_FALSE(SetDoubles(1.0, 1.0 + 5e-11, LT)) << "a difference inside the epsilon is no difference";
    EXPECT_TRUE(SetDoubles(1.0, 1.0 + 5e-11, GE));
    EXPECT_TRUE(SetDoubles(1.0, 1.0 + 5e-11, LE));
    // Together with the 5e-11 cases this brackets the starting epsilon: 5e-11 counts as equal and
    // 1e-9 does not.
    EXPECT_TRUE(SetDoubles(1.0, 1.0 + 1e-9, LT));
    EXPECT_TRUE(SetDoubles(2.0, 1.0, GT));

    // The epsilon is a global shared with the other tests, so it must be put back. The check in
    // between is an EXPECT, which does not return early, so the restoring line is still reached.
    const double saved = g_MathEpsilon;
    Math_SetEpsilon(0.5);
    EXPECT_TRUE(SetDoubles(1.0, 1.4, EQ)) << "the epsilon set by the math built-ins applies";
    g_MathEpsilon = saved;
}

TEST(VMCompare, TypePairs)
{
    struct Case {
        const char* what;
        // Pushes the left operand first, then the right. The widths pushed must agree with the two
        // types below, for example 8 bytes and then 4 for the int64 against int case.
        std::function<void(StackHarness&)> push;
        // The right type comes first because MakeWord takes the type of the topmost item before
        // the type of the one beneath it.
        uint32_t rightType, leftType;
        Kind kind;
        // Some answers depend on the operand types. For double 1.5 against bool 1 the difference
        // 0.5 is cut to 0, which makes them equal. The text case needs unsigned bytes, since 0xC3
        // is above 'z' (0x7A) but would be negative as a signed char.
        bool expected;
    } cases[] = {
        {"int less", [](StackHarness& s) { s.Push<int32_t>(1); s.Push<int32_t>(2); }, VM_TYPE_INT32, VM_TYPE_INT32, LT, true},
        {"int64 against int", [](StackHarness& s) { s.Push<int64_t>(5); s.Push<int32_t>(5); }, VM_TYPE_INT32, VM_TYPE_INT64, EQ, true},
        {"bool item and non-null text are equal", [](StackHarness& s) { s.Push<int32_t>(1); s.PushText("x"); }, VM_TYPE_STRING, VM_TYPE_BOOL, EQ, true},
        {"text order", [](StackHarness& s) { s.PushText("abc"); s.PushText("abd"); }, VM_TYPE_STRING, VM_TYPE_STRING, LT, true},
        {"text against null record", [](StackHarness& s) { s.PushText("abc"); s.PushText(nullptr); }, VM_TYPE_STRING, VM_TYPE_STRING, EQ, false},
        {"empty text against null record", [](StackHarness& s) { s.PushText(""); s.PushText(nullptr); }, VM_TYPE_STRING, VM_TYPE_STRING, EQ, true},
        {"texts compare as unsigned bytes", [](StackHarness& s) { s.PushText("\xc3\xa9"); s.PushText("z"); }, VM_TYPE_STRING, VM_TYPE_STRING, GT, true},
        {"undefined is equal to nothing", [](StackHarness& s) { s.PushValue(RValue_MakeKind(KIND_UNDEFINED)); s.Push(1.0); }, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE, EQ, false},
        {"undefined is not equal", [](StackHarness& s) { s.PushValue(RValue_MakeKind(KIND_UNDEFINED)); s.PushValue(RValue_MakeKind(KIND_UNDEFINED)); }, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, NE, true},
        {"float pairs are not compared", [](StackHarness& s) { s.Push(1.0f); s.Push(1.0f); }, VM_TYPE_FLOAT, VM_TYPE_FLOAT, EQ, false},
        {"number value and int", [](StackHarness& s) { s.PushValue(RValue_MakeReal(3)); s.Push<int32_t>(3); }, VM_TYPE_INT32, VM_TYPE_VARIABLE, EQ, true},
        {"text values", [](StackHarness& s) { s.PushValue(Text("b")); s.PushValue(Text("a")); }, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, GT, true},
        {"double and bool truncate the difference", [](StackHarness& s) { s.Push(1.5); s.Push<int32_t>(1); }, VM_TYPE_BOOL, VM_TYPE_DOUBLE, EQ, true},
    };
    for (const Case& c : cases) {
        StackHarness stack;
        c.push(stack);
        stack.Run(MakeWord(OP_SET, c.rightType, c.leftType, c.kind << 8));
        // A wrong depth ends the test here, because Top would then read bytes that are not a
        // boolean.
        ASSERT_EQ(stack.Depth(), 4u) << c.what;
        EXPECT_EQ(stack.Top<int32_t>() != 0, c.expected) << c.what;
    }
}

TEST(VMCompare, MalformedOperandsAreReported)
{
    EndingErrorCapture capture;
    StackHarness stack;
    // The malformed value is the left operand, beneath the double, and the message names it with
    // 2.
    stack.PushValue(RValue_MakeKind(KIND_NULL));
    stack.Push(1.0);
    auto e = capture.Run([&] { stack.Run(MakeWord(OP_SET, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE, EQ << 8)); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->what(), "DoSet :2: Malformed variable");

    StackHarness unset;
    // Here the bad value is the right operand, numbered 1. No left operand is pushed, so the error
    // has to come before the handler looks for one.
    unset.PushValue(RValue_MakeKind(KIND_UNSET));
    e = capture.Run([&] { unset.Run(MakeWord(OP_SET, VM_TYPE_VARIABLE, VM_TYPE_INT32, EQ << 8)); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->what(), "DoSet :1: Malformed variable");
}

TEST(VMConvert, RunnerConversions)
{
    {
        StackHarness s;
        // 2.75 passes through the integer 2 and comes out as 2.0, so the fraction is lost.
        s.Push(2.75f);
        s.Run(MakeWord(OP_CONV, VM_TYPE_FLOAT, VM_TYPE_DOUBLE));
        EXPECT_EQ(s.Top<double>(), 2.0) << "a float becomes a double through an integer";
    }
    {
        StackHarness s;
        s.Push(2.75f);
        s.Run(MakeWord(OP_CONV, VM_TYPE_FLOAT, VM_TYPE_VARIABLE));
        RValue v = s.Top<RValue>();
        EXPECT_EQ(v.kind, KIND_NUMBER);
        EXPECT_EQ(v.val, 2.75) << "but a value keeps it exactly";
    }
    {
        StackHarness s;
        s.Push<int32_t>(1);
        s.Run(MakeWord(OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
        RValue v = s.Top<RValue>();
        EXPECT_EQ(v.kind, KIND_BOOL);
        EXPECT_EQ(v.val, 1.0);
    }
    {
        StackHarness s;
        s.PushText("True");
        s.Run(MakeWord(OP_CONV, VM_TYPE_STRING, VM_TYPE_BOOL));
        EXPECT_EQ(s.Depth(), 4u);
        EXPECT_EQ(s.Top<int32_t>(), 0) << "only the exact text \"true\" is true";
    }
    {
        StackHarness s;
        s.Push<int32_t>(-7);
        s.Run(MakeWord(OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        // A variable takes 16 bytes on the stack, so the 4-byte int makes room for a larger item.
        EXPECT_EQ(s.Depth(), 16u);
        EXPECT_EQ(s.Top<RValue>().kind, KIND_NUMBER) << "int32 to variable gives a number";
        EXPECT_EQ(s.Top<RValue>().val, -7.0);
    }
    {
        StackHarness s;
        // 1 << 40 does not fit in 32 bits, so a conversion by way of int32 would lose it. The
        // result keeps its own kind and is read from v64, not val.
        s.Push<int64_t>(1LL << 40);
        s.Run(MakeWord(OP_CONV, VM_TYPE_INT64, VM_TYPE_VARIABLE));
        EXPECT_EQ(s.Top<RValue>().kind, KIND_INT64);
        EXPECT_EQ(s.Top<RValue>().v64, 1LL << 40);
    }
    {
        StackHarness s;
        // Undefined reads as zero here, while the kinds in ErrorsOfVariableSources raise an error
        // for the same conversion.
        s.PushValue(RValue_MakeKind(KIND_UNDEFINED));
        s.Run(MakeWord(OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE));
        EXPECT_EQ(s.Depth(), 8u);
        EXPECT_EQ(s.Top<double>(), 0.0);
    }
    struct TextCase {
        uint32_t from;
        std::function<void(StackHarness&)> push;
        const char* text;
    } texts[] = {
        {VM_TYPE_DOUBLE, [](StackHarness& s) { s.Push(0.5); }, "0.5"},
        {VM_TYPE_INT32, [](StackHarness& s) { s.Push<int32_t>(-12); }, "-12"},
        {VM_TYPE_INT64, [](StackHarness& s) { s.Push<int64_t>(1LL << 40); }, "1099511627776"},
        {VM_TYPE_BOOL, [](StackHarness& s) { s.Push<int32_t>(0); }, "false"},
        {VM_TYPE_VARIABLE, [](StackHarness& s) { s.PushValue(Text("kept")); }, "kept"},
    };
    for (const TextCase& c : texts) {
        StackHarness s;
        c.push(s);
        s.Run(MakeWord(OP_CONV, c.from, VM_TYPE_STRING));
        // A string item is a bare SharedString pointer, so the depth is the size of a pointer and
        // not that of a variable.
        ASSERT_EQ(s.Depth(), sizeof(void*));
        SharedString* text = s.Top<SharedString*>();
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text->m_text, c.text);
        // Top reads the item without popping it, so the reference in the stack slot is given back
        // by hand.
        text->Release();
    }
    {
        StackHarness s;
        // Parsing stops at the first character that cannot continue the number, and the rest is
        // ignored.
        s.PushText("12.5abc");
        s.Run(MakeWord(OP_CONV, VM_TYPE_STRING, VM_TYPE_DOUBLE));
        EXPECT_EQ(s.Top<double>(), 12.5);
    }
    {
        StackHarness s;
        // 3e12 is far above INT32_MAX (2147483647), and a plain C++ cast of it would be undefined
        // behaviour.
        s.Push(3e12);
        s.Run(MakeWord(OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_INT32));
        EXPECT_EQ(s.Top<int32_t>(), INT32_MIN) << "an out-of-range double gives the defined integer";
    }
}

TEST(VMConvert, ErrorsOfVariableSources)
{
    EndingErrorCapture capture;
    struct Case {
        uint32_t kind;
        const char* message;
    } cases[] = {
        {KIND_ARRAY, "DoConv :1: illegal array use"},
        {KIND_PTR, "DoConv :1: illegal pointer use"},
        {KIND_UNSET, "DoConv :1: Could not find variable"},
        {KIND_OBJECT, "DoConv :1: Malformed variable"},
    };
    // The conversion is the same in each turn, so the kind of the source value alone selects the
    // message.
    for (const Case& c : cases) {
        StackHarness s;
        s.PushValue(RValue_MakeKind(c.kind));
        auto e = capture.Run([&] { s.Run(MakeWord(OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE)); });
        ASSERT_TRUE(e) << c.message;
        EXPECT_STREQ(e->what(), c.message);
    }
    StackHarness s;
    s.Push(1.0);
    // A double is an accepted source elsewhere in these tests, so it is the target type 8 that is
    // refused.
    auto e = capture.Run([&] { s.Run(MakeWord(OP_CONV, VM_TYPE_DOUBLE, 8)); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->what(), "DoConv :: Execution Error");
}

}  // namespace
