/*
 * Checks the text TextOf gives for script values: scalars by kind, nested arrays, arrays that hold
 * themselves, and an unset element met half-way through a print. Values come from the RValue_Make
 * helpers or sit in a Slot, and the text is compared exactly, spaces and trailing commas included.
 * The array tests lean on one piece of shared state, the visit stamp in the array record, which
 * must read 0 again after a print has ended normally or by an error.
 */
#include "runner/script/value_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "runner/script/object_base.h"
#include "tests/script/value_helpers.h"
#include "tests/support/ending_error_capture.h"

namespace {

TEST(ValueText, ScalarsPrintByKind)
{
    struct Case {
        RValue value;
        const char* text;
    };
    // Whole numbers print without decimals and others are rounded to two, so 0.126 gives 0.13.
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the value is already ...992
    // before it is printed. 1e20 lies past the 64-bit integer range and takes the two-decimal form
    // although it is whole.
    const Case cases[] = {
        {RValue_MakeReal(3.0), "3"},
        {RValue_MakeReal(-0.0), "0"},
        {RValue_MakeReal(2.5), "2.50"},
        {RValue_MakeReal(0.126), "0.13"},
        {RValue_MakeReal(-7.0), "-7"},
        {RValue_MakeReal(1e20), "100000000000000000000.00"},
        {RValue_MakeReal(std::numeric_limits<double>::quiet_NaN()), "NaN"},
        {RValue_MakeReal(9007199254740993.0), "9007199254740992"},
        {RValue_MakeReal(0.0, KIND_BOOL), "0"},
        {RValue_MakeReal(2.0, KIND_BOOL), "1"},
        {RValue_MakeInt32(-5), "-5"},
        {RValue_MakeInt64(123456789012), "123456789012"},
        {RValue_MakeKind(KIND_UNDEFINED), "undefined"},
        {RValue_MakeKind(KIND_NULL), ""},
        {RValue_MakeKind(KIND_VEC3), ""},
        {RValue_MakeKind(KIND_ITERATOR), ""},
        {RValue_MakeKind(KIND_OBJECT), "null"},
        {RValue_MakeKind(KIND_STRING), ""},
        {RValue_MakeReal(5.0, KIND_NUMBER | KIND_FLAG_MAP), "5"},
    };
    for (const Case& c : cases) EXPECT_EQ(TextOf(c.value), c.text) << "kind " << c.value.kind;

    RValue p = RValue_MakeKind(KIND_PTR);
    p.ptr = reinterpret_cast<void*>(0x1234);
    char expected[32];
    // The form of %p differs between C libraries, so the expected text is made at run time.
    std::snprintf(expected, sizeof expected, "%p", p.ptr);
    EXPECT_EQ(TextOf(p), expected);

    Slot s;
    SetText(s, "Olá");
    EXPECT_EQ(TextOf(s.v), "Olá");
}

TEST(ValueText, ArraysPrintRowByRow)
{
    Slot a;
    Store(a, Index(0, 0), 1.0);
    Store(a, Index(0, 1), 2.0);
    Store(a, Index(1, 0), 3.0);
    EXPECT_EQ(TextOf(a.v), "{ { 1,2 }, { 3 },  }");

    Slot empty;
    empty.v = RValue_MakeKind(KIND_ARRAY);
    EXPECT_EQ(TextOf(empty.v), "{  }") << "a null record";
    empty.v.pRefArray = SharedArray_Create(empty.get());
    EXPECT_EQ(TextOf(empty.v), "{  }");
}

TEST(ValueText, AnArrayInsideItselfPrintsOnlyItsBraces)
{
    Slot a;
    Store(a, 0, 1.0);
    RValue_AssignElement(a.get(), a.get(), 1);
    EXPECT_EQ(TextOf(a.v), "{ { 1,{  } },  }");
    EXPECT_EQ(a.v.pRefArray->m_visitStamp, 0) << "the stamp is put back after the print";
    RValue_Release(&a.v.pRefArray->m_rows[0].m_items[1]);  // break the cycle
}

TEST(ValueText, AnArrayRepeatedSideBySidePrintsInFull)
{
    Slot inner;
    Store(inner, 0, 5.0);
    Slot a;
    // The same inner array stands twice in row 0 and once in row 1. Being met before must not cut
    // it short; only being inside itself may.
    RValue_AssignElement(a.get(), inner.get(), 0);
    RValue_AssignElement(a.get(), inner.get(), 1);
    RValue_AssignElement(a.get(), inner.get(), Index(1, 0));
    EXPECT_EQ(TextOf(a.v), "{ { { { 5 },  },{ { 5 },  } }, { { { 5 },  } },  }");
}

TEST(ValueText, AnUnsetValueIsReportedAndTheGuardUnwinds)
{
    EndingErrorCapture capture;
    Slot a;
    Store(a, 0, 1.0);
    // Index 1 is one past the stored item, so this call makes the element as well as finding it.
    RValue* element = RValue_GetElementPtr(a.get(), 1);
    *element = RValue_MakeKind(KIND_UNSET);
    auto e = capture.Run([&] { TextOf(a.v); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->what(), "STRING argument is unset");
    EXPECT_EQ(a.v.pRefArray->m_visitStamp, 0) << "an error leaves no array marked as being printed";
    *element = RValue_MakeKind(KIND_UNDEFINED);
    EXPECT_EQ(TextOf(a.v), "{ { 1,undefined },  }");
}

TEST(ValueText, ALiveObjectPrintsNothingWithoutACallableToString)
{
    ZBObjectBase object;
    RValue v = RValue_MakeKind(KIND_OBJECT);
    v.pObj = &object;
    EXPECT_EQ(TextOf(v), "");
}

}  // namespace
