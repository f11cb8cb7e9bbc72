/*
 * Checks how the argument readers turn script values into C++ numbers, bools and text, and what
 * they report for a kind they cannot read. The fixture points the global CurrentBuiltin at a
 * made-up entry, since the reports take the built-in's name from there. The first tests read
 * tables of values by index and compare the results. The last two run readers inside an
 * EndingErrorCapture, which hands the game-ending error back to the test with its exit code and
 * message.
 */
#include "runner/script/arg_readers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>

#include "runner/script/function_table.h"
#include "runner/script/vm_error.h"
#include "tests/script/value_helpers.h"
#include "tests/support/ending_error_capture.h"

namespace {

// Runs the readers as the built-in "draw_text" would.
class ArgReaders : public ::testing::Test {
protected:
    // Saves the global CurrentBuiltin before replacing it. TearDown must put it back, because
    // m_entry dies with the fixture and the pointer would then dangle.
    void SetUp() override
    {
        std::memset(&m_entry, 0, sizeof m_entry);
        std::strcpy(m_entry.m_name, "draw_text");
        m_saved = CurrentBuiltin;
        CurrentBuiltin = &m_entry;
    }
    void TearDown() override { CurrentBuiltin = m_saved; }

    FunctionEntry m_entry;
    const FunctionEntry* m_saved = nullptr;
};

TEST_F(ArgReaders, NumbersIntegersAndBools)
{
    // The tests name these by index. 4294967301 is 2^32 + 5 and 0x100000007 is 2^32 + 7, so their
    // low 32 bits are 5 and 7; 1e19 is beyond int64 as well, whose largest value is about 9.22e18.
    RValue args[] = {
        RValue_MakeReal(kNaN),         RValue_MakeReal(kInf),    RValue_MakeReal(-2.7),
        RValue_MakeReal(4294967301.0), RValue_MakeInt32(-3),     RValue_MakeInt64(0x100000007),
        RValue_MakeReal(kNaN, KIND_BOOL), RValue_MakeReal(0.6), RValue_MakeReal(1e19),
    };
    EXPECT_EQ(Code_GetArgInt32(args, 0), 0) << "NaN reads as 0";
    EXPECT_EQ(Code_GetArgInt32(args, 1), 0) << "infinity reads as 0";
    EXPECT_EQ(Code_GetArgInt32(args, 2), -2);
    // An int64 keeps its low 32 bits here, 2^32 + 7 giving 7, whereas the real 1e19 below gives
    // INT32_MIN.
    EXPECT_EQ(Code_GetArgInt32(args, 5), 7);
    EXPECT_EQ(Code_GetArgInt32(args, 8), INT32_MIN) << "a finite number beyond int32";
    EXPECT_EQ(Code_GetArgUInt32(args, 3), 5u) << "truncated to int64, low 32 bits";
    // -3 wraps to 2^32 - 3.
    EXPECT_EQ(Code_GetArgUInt32(args, 4), 0xFFFFFFFDu);
    EXPECT_EQ(Code_GetArgUInt32(args, 1), 0u);
    EXPECT_EQ(Code_GetArgInt64(args, 4), -3);
    EXPECT_EQ(Code_GetArgInt64(args, 8), INT64_MIN);
    EXPECT_EQ(Code_GetArgInt64(args, 0), 0);
    EXPECT_EQ(Code_GetArgReal(args, 0), 0.0);
    EXPECT_EQ(Code_GetArgReal(args, 2), -2.7);
    EXPECT_EQ(Code_GetArgReal(args, 5), 4294967303.0);
    EXPECT_EQ(Code_GetArgFloat(args, 2), -2.7f);
    EXPECT_EQ(Code_GetArgFloat(args, 1), 0.0f);
    EXPECT_EQ(Code_GetArgPtr(args, 2), -2);
    EXPECT_EQ(Code_GetArgPtr(args, 5), 0x100000007);

    // The kind decides, not the payload: args 6 and 0 both hold NaN, but the first is a bool and
    // the second a number compared with 0.5.
    EXPECT_TRUE(Code_GetArgBool(args, 6)) << "a NaN bool counts as true";
    EXPECT_FALSE(Code_GetArgBool(args, 0)) << "a NaN number is not above 0.5";
    EXPECT_TRUE(Code_GetArgBool(args, 7));
    EXPECT_FALSE(Code_GetArgBool(args, 4));
    EXPECT_TRUE(Code_GetArgBool(args, 5));
}

TEST_F(ArgReaders, StringsReadAsScriptNumbers)
{
    // The slots own the strings; the entries of values are bare copies without a reference of
    // their own, so the slots must outlive them.
    Slot args[3];
    SetText(args[0], "42");
    SetText(args[1], "abc");
    SetText(args[2], " 7.9 ");
    RValue values[] = {args[0].v, args[1].v, args[2].v};
    EXPECT_EQ(Code_GetArgInt32(values, 0), 42);
    EXPECT_EQ(Code_GetArgInt32(values, 1), 0) << "NaN reads as 0";
    EXPECT_TRUE(std::isnan(Code_GetArgReal(values, 1))) << "the real reader keeps NaN";
    EXPECT_EQ(Code_GetArgReal(values, 2), 7.9);
    EXPECT_EQ(Code_GetArgInt64(values, 2), 7);
    EXPECT_EQ(Code_GetArgUInt32(values, 0), 42u);
    EXPECT_EQ(RefCount(args[0].v), 1) << "reading an argument takes no reference";
}

TEST_F(ArgReaders, TextOfAnArgument)
{
    Slot text;
    SetText(text, "score");
    RValue args[] = {RValue_MakeReal(7.0), RValue_MakeReal(0.126), text.v, RValue_MakeInt64(-9),
                     RValue_MakeReal(1.0, KIND_BOOL)};
    // A number has no text of its own, so the ArgText owns the formatted one. A string argument
    // lends its pointer instead, which is valid no longer than the argument's string.
    ArgText seven = Code_GetArgString(args, 0);
    EXPECT_STREQ(seven.get(), "7");
    EXPECT_TRUE(seven.owned());
    // Reals are written with two decimals, 0.126 becoming 0.13, while the whole number 7.0 has
    // none.
    EXPECT_STREQ(Code_GetArgString(args, 1).get(), "0.13");
    ArgText own = Code_GetArgString(args, 2);
    EXPECT_EQ(own.get(), RValue_GetString(text.get())) << "a string argument gives its own text";
    EXPECT_FALSE(own.owned());
    EXPECT_STREQ(Code_GetArgString(args, 3).get(), "-9");
    EXPECT_STREQ(Code_GetArgString(args, 4).get(), "1");
    ArgText moved = std::move(seven);
    EXPECT_STREQ(moved.get(), "7");
}

TEST_F(ArgReaders, WrongKindsAreReportedWithTheBuiltinsName)
{
    EndingErrorCapture capture;
    Slot array;
    Store(array, 0, 1.0);
    Slot text;
    SetText(text, "x");
    // The readers take indices from 0 but the messages count from 1: args[2], the array, is
    // reported as argument 3.
    RValue args[] = {RValue_MakeReal(1.0, KIND_BOOL), RValue_MakeKind(KIND_UNDEFINED), array.v,
                     RValue_MakeKind(KIND_PTR),       text.v,                          RValue_MakeKind(KIND_UNSET)};

    struct Case {
        std::function<void()> read;
        const char* message;
    };
    const Case cases[] = {
        {[&] { EXPECT_EQ(Code_GetArgPtr(args, 0), -1); },
         "draw_text argument 1 incorrect type (bool) expecting a Number or Pointer"},
        {[&] { Code_GetArgBool(args, 1); }, "draw_text argument 2 incorrect type (undefined) expecting a Number (ZBKB)"},
        {[&] { Code_GetArgInt32(args, 2); }, "draw_text argument 3 incorrect type (array) expecting a Number (ZBKI32)"},
        {[&] { Code_GetArgUInt32(args, 3); }, "draw_text argument 4 incorrect type (ptr) expecting a Number (ZBKU32)"},
        {[&] { Code_GetArgInt64(args, 5); }, "draw_text argument 6 incorrect type (unknown) expecting a Number"},
        {[&] { Code_GetArgReal(args, 3); }, "draw_text argument 4 incorrect type (ptr) expecting a Number (ZBKR)"},
        {[&] { Code_GetArgFloat(args, 4); }, "draw_text argument 5 incorrect type (string) expecting a Number (ZBKF)"},
        {[&] { Code_GetArgString(args, 3); }, "draw_text argument 4 incorrect type (ptr) expecting a String (ZBKS)"},
        {[&] { Code_GetArgString(args, 1); },
         "draw_text argument 2 incorrect type (undefined) expecting a String (ZBKS)"},
        {[&] { Code_GetArgBool(args, 4); }, "draw_text argument 5 incorrect type (string) expecting a Number (ZBKB)"},
    };
    for (const Case& c : cases) {
        auto e = capture.Run(c.read);
        ASSERT_TRUE(e) << "expected: " << c.message;
        EXPECT_EQ(e->exitCode, 1);
        EXPECT_STREQ(e->what(), c.message);
    }
}

TEST_F(ArgReaders, ANullArgumentIsReportedByEveryReader)
{
    EndingErrorCapture capture;
    RValue args[] = {RValue_MakeKind(KIND_NULL)};
    const std::function<void()> reads[] = {
        [&] { Code_GetArgPtr(args, 0); },  [&] { Code_GetArgBool(args, 0); },
        [&] { Code_GetArgInt32(args, 0); }, [&] { Code_GetArgReal(args, 0); },
        [&] { Code_GetArgString(args, 0); },
    };
    for (size_t i = 0; i < std::size(reads); ++i) {
        // Cleared before each reader, so that a flag left by the previous one cannot pass for this
        // one's.
        g_VMErrorOccurred = false;
        auto e = capture.Run(reads[i]);
        ASSERT_TRUE(e) << "reader " << i << " reports a null argument";
        EXPECT_EQ(e->exitCode, 1);
        // Only the start is compared, because the expected kind and the tag at the end differ
        // between readers.
        EXPECT_THAT(e->what(), ::testing::StartsWith("draw_text argument 1 incorrect type")) << "reader " << i;
        EXPECT_TRUE(g_VMErrorOccurred) << "reader " << i << ": the report marks that code failed";
    }
    // The flag is global and would otherwise stay set for later tests.
    g_VMErrorOccurred = false;
}

}  // namespace
