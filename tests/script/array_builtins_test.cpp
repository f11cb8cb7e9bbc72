/*
 * Calls the array built-ins as the interpreter would and checks the answer, the array left behind,
 * or the text of the report that ends the game. A test that reuses an array keeps it in a Slot and
 * passes it through Ref, because a BuiltinCall releases its arguments when it goes. Set and copy
 * calls change the shared array in place, so later checks in a test rest on what earlier calls
 * stored. Calls that must fail go through FatalReport, which turns the captured ending into a
 * string.
 */
#include "runner/script/array_builtins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/script/game_math.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/vm_error.h"
#include "tests/script/builtin_call.h"
#include "tests/script/value_helpers.h"
#include "tests/support/ending_error_capture.h"

namespace {

// Row 0 of an array as numbers; a cell that is not a number reads as -999.
std::vector<double> Row0(const RValue& v)
{
    std::vector<double> out;
    // A value that is no array, a null array pointer and an array without rows all give an empty
    // vector, so an empty answer does not tell them apart. The row count is tested before
    // m_rows[0] is touched.
    if (RValue_Kind(v) != KIND_ARRAY || !v.pRefArray || v.pRefArray->m_rowCount == 0) return out;
    const SharedArrayRow& row = v.pRefArray->m_rows[0];
    for (int32_t i = 0; i < row.m_length; ++i) {
        out.push_back(RValue_Kind(row.m_items[i]) == KIND_NUMBER ? row.m_items[i].val : -999);
    }
    return out;
}

void Fill(Slot& s, const std::vector<double>& values)
{
    for (size_t i = 0; i < values.size(); ++i) Store(s, static_cast<int32_t>(i), values[i]);
}

// Drops what the slot held, then creates an array whose owner is the slot's own value. The answer
// is a second reference, which the caller must hand to a BuiltinCall or release; the slot keeps
// the first.
RValue EmptyArray(Slot& s)
{
    RValue_Release(&s.v);
    s.v.kind = KIND_ARRAY;
    s.v.pRefArray = SharedArray_Create(&s.v);
    return Ref(s.v);
}

class ArrayBuiltins : public testing::Test {
protected:
    // The report of a call that must end the game.
    std::string FatalReport(TRoutine routine, std::initializer_list<BuiltinArg> args)
    {
        // The call is built outside the lambda, so its arguments are released when this function
        // returns, even if the routine ended the game. A routine that returns normally gives a
        // text that equals no expected report.
        BuiltinCall call(routine, args);
        auto e = capture.Run([&] { call.Run(); });
        return e ? e->what() : "(the call returned)";
    }

    EndingErrorCapture capture;
};

// Runs 13 samples through all 11 type tests and then through typeof. A type test compares the kind
// with its flag bits included, so a number marked with KIND_FLAG_LIST fails F_IsReal, while typeof
// still calls it a number.
TEST_F(ArrayBuiltins, TypeTestsCompareTheWholeKindWord)
{
    struct Sample {
        const char* what;
        RValue value;
        TRoutine trueFor;  // null: no test answers 1
        const char* typeName;
    };
    Slot array;
    Store(array, 0, 1);
    const Sample samples[] = {
        {"a number", Num(1), F_IsReal, "number"},
        {"a ds-list-marked number", RValue_MakeReal(1, KIND_NUMBER | KIND_FLAG_LIST), nullptr, "number"},
        {"a string", Str("x"), F_IsString, "string"},
        {"an array", Ref(array.v), F_IsArray, "array"},
        {"a pointer", RValue_MakeKind(KIND_PTR), F_IsPtr, "ptr"},
        {"a vec3", RValue_MakeKind(KIND_VEC3), F_IsVec3, "vec3"},
        {"undefined", RValue_MakeKind(KIND_UNDEFINED), F_IsUndefined, "undefined"},
        {"an int32", RValue_MakeInt32(1), F_IsInt32, "int32"},
        {"a vec4", RValue_MakeKind(KIND_VEC4), F_IsVec4, "vec4"},
        {"a matrix", RValue_MakeKind(KIND_VEC44), F_IsMatrix, "vec44"},
        {"an int64", RValue_MakeInt64(1), F_IsInt64, "int64"},
        {"a bool", RValue_MakeReal(1, KIND_BOOL), F_IsBool, "bool"},
        {"null", RValue_MakeKind(KIND_NULL), nullptr, "null"},
    };
    const TRoutine tests[] = {F_IsReal, F_IsString, F_IsArray, F_IsPtr, F_IsVec3, F_IsUndefined,
                              F_IsInt32, F_IsVec4, F_IsMatrix, F_IsInt64, F_IsBool};
    for (const Sample& s : samples) {
        for (TRoutine test : tests) {
            BuiltinCall call(test, {Ref(s.value)});
            call.Run();
            EXPECT_EQ(call.result.kind, KIND_NUMBER) << "a type test answers a number, not a bool";
            EXPECT_EQ(call.result.val, test == s.trueFor ? 1.0 : 0.0) << s.what;
        }
        BuiltinCall type(F_Typeof, {Ref(s.value)});
        EXPECT_STREQ(RValue_GetString(&type.Run().result), s.typeName) << "typeof " << s.what;
    }
    // The samples are const, so each is released through a plain copy, which stands for the
    // sample's own reference and adds none.
    for (const Sample& s : samples) {
        RValue v = s.value;
        RValue_Release(&v);
    }
}

TEST_F(ArrayBuiltins, LengthsAndHeight)
{
    Slot array;
    RValue empty = EmptyArray(array);
    BuiltinCall ofEmpty(F_ArrayLength1D, {empty});
    EXPECT_EQ(ofEmpty.Run().result.val, 0.0) << "an empty array has length 0";
    BuiltinCall emptyHeight(F_ArrayHeight2D, {Ref(array.v)});
    EXPECT_EQ(emptyHeight.Run().result.val, 0.0);

    Store(array, 4, 1);
    BuiltinCall grown(F_ArrayLength1D, {Ref(array.v)});
    EXPECT_EQ(grown.Run().result.val, 5.0) << "setting element 4 makes 5 elements";
    BuiltinCall oneRow(F_ArrayHeight2D, {Ref(array.v)});
    EXPECT_EQ(oneRow.Run().result.val, 1.0);
    BuiltinCall number(F_ArrayLength1D, {Num(3)});
    EXPECT_EQ(number.Run().result.val, 0.0) << "a number has no length";

    // Index(2, 6) creates row 2 with 7 elements, and row 1 comes into being empty on the way. That
    // is why the height becomes 3 and row 1 has length 0 below.
    Store(array, Index(2, 6), 1);
    BuiltinCall rows(F_ArrayHeight2D, {Ref(array.v)});
    EXPECT_EQ(rows.Run().result.val, 3.0);
    BuiltinCall twoArgs(F_ArrayHeight2D, {Ref(array.v), Num(0)});
    EXPECT_EQ(twoArgs.Run().result.val, 0.0) << "array_height_2d takes exactly one argument";

    const struct {
        double row;
        double length;
    } rowCases[] = {{0, 5}, {1, 0}, {2, 7}, {3, 0}, {-1, 0}};
    for (const auto& c : rowCases) {
        BuiltinCall length(F_ArrayLength2D, {Ref(array.v), Num(c.row)});
        EXPECT_EQ(length.Run().result.val, c.length) << "row " << c.row;
    }
}

TEST_F(ArrayBuiltins, GetOutsideTheArrayEndsTheGameNamingTheIndexAndRange)
{
    Slot array;
    // The parentheses give ten elements of 1.0; braces would give the two elements 10 and 1.
    Fill(array, std::vector<double>(10, 1.0));
    // 40000 is 1 * 32000 + 8000, so row 1, column 8000. The range shows the number of rows and the
    // length of the row asked for, which is -1 for a missing row.
    EXPECT_EQ(FatalReport(F_ArrayGet, {Ref(array.v), Num(40000)}),
              "array_get :: Index [1,8000] out of range [1,-1]");
    EXPECT_EQ(FatalReport(F_ArrayGet, {Ref(array.v), Num(12)}), "array_get :: Index [0,12] out of range [1,10]");

    BuiltinCall inside(F_ArrayGet, {Ref(array.v), Num(9)});
    EXPECT_EQ(inside.Run().result.val, 1.0);
    BuiltinCall notArray(F_ArrayGet, {Num(3), Num(0)});
    EXPECT_EQ(notArray.Run().result.kind, KIND_UNDEFINED) << "array_get of a number is undefined";

    EXPECT_EQ(FatalReport(F_ArrayGet, {Ref(array.v), Num(-2147483648.0)}),
              "array_get :: Index [0,-1] out of range [1,10]")
        << "the smallest index is reported like any other outside the array";
}

// The plain form answers undefined, the Post form the element as it was before the store, and the
// Pre form the value just stored. The order of the steps matters, since an expected old value can
// come from an earlier store.
TEST_F(ArrayBuiltins, SetFormsWriteInPlaceAndReturnWhatTheirNameSays)
{
    Slot array;
    Fill(array, {1, 2, 3});
    Slot sharer;
    RValue_AssignElement(sharer.get(), array.get(), ARRAY_INDEX_NONE);

    // The array has 3 elements, so a store at 7 grows it to 8 and fills elements 3 to 6 with 0.
    BuiltinCall post(F_ArraySetPost, {Ref(array.v), Num(7), Num(8)});
    post.Run();
    EXPECT_EQ(post.result.kind, KIND_NUMBER);
    EXPECT_EQ(post.result.val, 0.0) << "the element before the store was outside the array";
    EXPECT_EQ(Row0(array.v), (std::vector<double>{1, 2, 3, 0, 0, 0, 0, 8}));
    EXPECT_EQ(Row0(sharer.v), Row0(array.v)) << "every holder of the array sees the store";

    BuiltinCall postInside(F_ArraySetPost, {Ref(array.v), Num(1), Num(20)});
    EXPECT_EQ(postInside.Run().result.val, 2.0) << "post returns the old element";

    BuiltinCall pre(F_ArraySetPre, {Ref(array.v), Num(0), Str("new")});
    pre.Run();
    ASSERT_EQ(pre.result.kind, KIND_STRING) << "pre returns the value stored";
    EXPECT_STREQ(RValue_GetString(&pre.result), "new");

    BuiltinCall plain(F_ArraySet, {Ref(array.v), Num(2), Num(30)});
    EXPECT_EQ(plain.Run().result.kind, KIND_UNDEFINED);

    BuiltinCall set2d(F_ArraySet2DPost, {Ref(array.v), Num(1), Num(2), Num(5)});
    EXPECT_EQ(set2d.Run().result.val, 0.0);
    BuiltinCall get2d(F_ArrayGet2D, {Ref(array.v), Num(1), Num(2)});
    EXPECT_EQ(get2d.Run().result.val, 5.0);
    BuiltinCall get2dPacked(F_ArrayGet, {Ref(array.v), Num(32002)});
    EXPECT_EQ(get2dPacked.Run().result.val, 5.0) << "(1, 2) is packed index 32002";
    BuiltinCall pre2d(F_ArraySet2DPre, {Ref(array.v), Num(1), Num(2), Num(6)});
    EXPECT_EQ(pre2d.Run().result.val, 6.0);
}

// array_get ends the game for an index outside the array, but the two-index read answers the
// number 0. Undefined is the answer to a wrong argument count or a first argument that is no
// array.
TEST_F(ArrayBuiltins, TwoDimensionalReadsOutsideTheArrayAreSilent)
{
    Slot array;
    Fill(array, {1});
    // Covers a missing column, a missing row, a negative row, and rows whose packed index leaves
    // 32 bits: 100000 * 32000 is 3200000000, above 2147483647.
    const struct {
        double i, j;
    } outside[] = {{0, 5}, {3, 0}, {-1, 0}, {100000, 0}, {2147483647, 2147483647}};
    for (const auto& c : outside) {
        BuiltinCall get(F_ArrayGet2D, {Ref(array.v), Num(c.i), Num(c.j)});
        get.Run();
        EXPECT_EQ(get.result.kind, KIND_NUMBER) << "[" << c.i << "," << c.j << "]";
        EXPECT_EQ(get.result.val, 0.0);
    }
    BuiltinCall wrongCount(F_ArrayGet2D, {Ref(array.v), Num(0)});
    EXPECT_EQ(wrongCount.Run().result.kind, KIND_UNDEFINED);
    BuiltinCall notArray(F_ArrayGet2D, {Num(1), Num(0), Num(0)});
    EXPECT_EQ(notArray.Run().result.kind, KIND_UNDEFINED);

    BuiltinCall hugeStore(F_ArraySet2D, {Ref(array.v), Num(2147483647), Num(5), Num(1)});
    hugeStore.Run();
    EXPECT_EQ(array.v.pRefArray->m_rowCount, 1) << "an index beyond 32 bits names no cell and grows nothing";
}

// The Pre and Post forms report under the name of the plain form. A first argument that is no
// array is reported ahead of a wrong count: a call without arguments is told about argument 0, not
// about the count.
TEST_F(ArrayBuiltins, SetFormsRefuseNonArraysAndWrongArgumentCounts)
{
    Slot array;
    Fill(array, {1});
    EXPECT_EQ(FatalReport(F_ArraySet, {Num(1), Num(0), Num(0)}), "array_set :: argument 0 is not an array");
    EXPECT_EQ(FatalReport(F_ArraySetPre, {Ref(array.v), Num(0)}), "array_set :: takes 3 arguments");
    EXPECT_EQ(FatalReport(F_ArraySet2D, {Str("a"), Num(0), Num(0), Num(0)}),
              "array_set_2d :: argument 0 is not an array");
    EXPECT_EQ(FatalReport(F_ArraySet2DPost, {Ref(array.v), Num(0), Num(0)}), "array_set_2d :: takes 4 arguments");
    EXPECT_EQ(FatalReport(F_ArraySet, {}), "array_set :: argument 0 is not an array") << "no arguments at all";
}

TEST_F(ArrayBuiltins, CreateFillsWithZerosOrSharedCopies)
{
    BuiltinCall zeros(F_ArrayCreate, {Num(3)});
    zeros.Run();
    EXPECT_EQ(Row0(zeros.result), (std::vector<double>{0, 0, 0}));
    // The owner is the address of the value holding the array. A BuiltinCall cannot be copied, so
    // its result stays at that address.
    EXPECT_EQ(zeros.result.pRefArray->m_owner, &zeros.result) << "the new array belongs to the result";

    BuiltinCall empty(F_ArrayCreate, {Num(0), Num(5)});
    empty.Run();
    ASSERT_EQ(empty.result.kind, KIND_ARRAY);
    EXPECT_EQ(empty.result.pRefArray->m_rowCount, 0);
    BuiltinCall negative(F_ArrayCreate, {Num(-4)});
    EXPECT_EQ(negative.Run().result.kind, KIND_ARRAY);
    BuiltinCall noSize(F_ArrayCreate, {});
    EXPECT_EQ(noSize.Run().result.kind, KIND_ARRAY) << "no size reads no argument and gives the empty array";

    Slot text;
    SetText(text, "s");
    BuiltinCall strings(F_ArrayCreate, {Num(2), Ref(text.v)});
    strings.Run();
    const SharedArrayRow& row = strings.result.pRefArray->m_rows[0];
    ASSERT_EQ(row.m_length, 2);
    EXPECT_EQ(row.m_items[0].pRefString, text.v.pRefString) << "copies share the string";
    EXPECT_EQ(row.m_items[1].pRefString, text.v.pRefString);
    EXPECT_EQ(RefCount(text.v), 4) << "the slot, the argument and two elements";
}

// Numbers match within the current epsilon, while arrays inside arrays match only when they are
// the very same array, even if their contents are equal.
TEST_F(ArrayBuiltins, EqualsComparesShapeAndElementsWithinTheMathEpsilon)
{
    Slot one, nearOne, longer, inner, otherInner, holdsInner, holdsOther, holdsSame;
    Fill(one, {1});
    Fill(nearOne, {1 + 1e-12});
    Fill(longer, {1, 2});
    Fill(inner, {7});
    Fill(otherInner, {7});
    RValue_AssignElement(holdsInner.get(), inner.get(), 0);
    RValue_AssignElement(holdsOther.get(), otherInner.get(), 0);
    RValue_AssignElement(holdsSame.get(), inner.get(), 0);

    const struct {
        const char* what;
        Slot& a;
        Slot& b;
        bool equal;
    } cases[] = {
        {"1 and 1 + 1e-12", one, nearOne, true},
        {"[1] and [1, 2]", one, longer, false},
        {"[1, 2] and [1]", longer, one, false},
        {"distinct equal inner arrays", holdsInner, holdsOther, false},
        {"the same inner array", holdsInner, holdsSame, true},
    };
    for (const auto& c : cases) {
        BuiltinCall call(F_ArrayEquals, {Ref(c.a.v), Ref(c.b.v)});
        call.Run();
        EXPECT_EQ(call.result.kind, KIND_BOOL);
        EXPECT_EQ(call.result.val, c.equal ? 1.0 : 0.0) << c.what;
    }

    // The epsilon is global, so it is put back afterwards; otherwise later tests in the process
    // would compare with 0.5. The check in between is an EXPECT, which does not leave the test, so
    // the restore runs even when it fails.
    const double saved = g_MathEpsilon;
    Math_SetEpsilon(0.5);
    Slot looser;
    Fill(looser, {1.4});
    BuiltinCall withEpsilon(F_ArrayEquals, {Ref(one.v), Ref(looser.v)});
    EXPECT_EQ(withEpsilon.Run().result.val, 1.0) << "the epsilon is read when comparing";
    g_MathEpsilon = saved;

    EXPECT_EQ(FatalReport(F_ArrayEquals, {Ref(one.v)}), "array_equals :: takes 2 arguments");
    EXPECT_EQ(FatalReport(F_ArrayEquals, {Ref(one.v), Num(1)}), "array_equals :: argument 1 is not an array");
    EXPECT_EQ(FatalReport(F_ArrayEquals, {Num(1), Ref(one.v)}), "array_equals :: argument 0 is not an array");
    EXPECT_EQ(FatalReport(F_ArrayEquals, {Num(1), Num(1)}), "array_equals :: argument 0 is not an array");
}

struct CopyCase {
    const char* what;
    std::vector<double> start;
    double destIndex, srcIndex, length;
    std::vector<double> expected;
};

TEST_F(ArrayBuiltins, CopyWithinOneArrayKeepsOverlappingDataInBothDirections)
{
    // The first two cases need opposite directions. Copied upward one at a time, elements 0 to 2
    // onto index 1 would give 1, 1, 1, 1, since each write spoils the next read; copied downward,
    // elements 1 to 4 onto index 0 would give five 5s. With missing source elements only element 2
    // exists, so a single 3 is written and the array does not grow. With source index -1, element
    // 0 is left alone and the 1 at index 0 goes to element 1.
    const CopyCase cases[] = {
        {"elements 0 to 2 onto index 1", {1, 2, 3, 4}, 1, 0, 3, {1, 1, 2, 3}},
        {"elements 1 to 4 onto index 0", {1, 2, 3, 4, 5}, 0, 1, 4, {2, 3, 4, 5, 5}},
        {"elements 2 to 4 onto index 1", {1, 2, 3, 4, 5}, 1, 2, 3, {1, 3, 4, 5, 5}},
        {"onto itself", {1, 2, 3}, 0, 0, 3, {1, 2, 3}},
        {"past the end grows the array", {1, 2, 3}, 2, 0, 3, {1, 2, 1, 2, 3}},
        {"missing source elements leave the destination", {1, 2, 3}, 0, 2, 4, {3, 2, 3}},
        {"a length of 0 copies nothing", {1, 2}, 0, 1, 0, {1, 2}},
        {"a negative source index reads nothing there", {1, 2, 3}, 0, -1, 2, {1, 1, 3}},
    };
    for (const CopyCase& c : cases) {
        Slot array;
        Fill(array, c.start);
        BuiltinCall copy(F_ArrayCopy,
                         {Ref(array.v), Num(c.destIndex), Ref(array.v), Num(c.srcIndex), Num(c.length)});
        EXPECT_EQ(copy.Run().result.kind, KIND_UNDEFINED);
        EXPECT_EQ(Row0(array.v), c.expected) << c.what;
    }
}

TEST_F(ArrayBuiltins, CopyBetweenArraysSharesElementsAndStaysInBounds)
{
    Slot dest, src;
    Fill(dest, {9, 9});
    Fill(src, {1, 2, 3});
    Slot text;
    SetText(text, "t");
    RValue_AssignElement(src.get(), text.get(), Index(1, 0));

    BuiltinCall copy(F_ArrayCopy, {Ref(dest.v), Num(1), Ref(src.v), Num(1), Num(2)});
    copy.Run();
    EXPECT_EQ(Row0(dest.v), (std::vector<double>{9, 2, 3}));
    EXPECT_EQ(Row0(src.v), (std::vector<double>{1, 2, 3})) << "the source is unchanged";

    // Index(1, 0) is 32000 and Index(2, 0) is 64000. dest has one row so far, so the copy has to
    // create rows 1 and 2.
    BuiltinCall acrossRows(F_ArrayCopy, {Ref(dest.v), Num(Index(2, 0)), Ref(src.v), Num(Index(1, 0)), Num(1)});
    acrossRows.Run();
    ASSERT_EQ(dest.v.pRefArray->m_rowCount, 3);
    EXPECT_EQ(dest.v.pRefArray->m_rows[2].m_items[0].pRefString, text.v.pRefString) << "strings are shared";

    // Extreme indices and lengths neither overflow nor walk 2^31 cells: of
    // three elements copied to INT32_MAX - 1 the third has no 32-bit index.
    Slot far;
    Fill(far, {5});
    // Despite the huge length, only the 3 elements in row 0 of src come into play: 1 and 2 land on
    // indices 2147483646 and 2147483647, and 3 is dropped.
    BuiltinCall farDest(F_ArrayCopy, {Ref(far.v), Num(2147483646), Ref(src.v), Num(0), Num(2147483647)});
    farDest.Run();
    // With a stride of 32000 the last row is 67108, which starts at 2147456000. Index 2147483647
    // is its column 27647, so the row is 27648 long and the array has 67109 rows.
    const int32_t lastRow = 2147483647 / ARRAY_ROW_STRIDE;
    ASSERT_EQ(far.v.pRefArray->m_rowCount, lastRow + 1);
    const SharedArrayRow& row = far.v.pRefArray->m_rows[lastRow];
    ASSERT_EQ(row.m_length, 2147483647 - lastRow * ARRAY_ROW_STRIDE + 1);
    EXPECT_EQ(row.m_items[row.m_length - 2].val, 1.0);
    EXPECT_EQ(row.m_items[row.m_length - 1].val, 2.0);
    // src holds nothing at the largest index, and counting on from there would leave 32 bits, so
    // dest stays as it was.
    BuiltinCall farSrc(F_ArrayCopy, {Ref(dest.v), Num(0), Ref(src.v), Num(2147483647), Num(2147483647)});
    farSrc.Run();
    EXPECT_EQ(Row0(dest.v), (std::vector<double>{9, 2, 3}));
}

TEST_F(ArrayBuiltins, CopyRefusesNonArraysAndWrongArgumentCounts)
{
    Slot array;
    Fill(array, {1});
    EXPECT_EQ(FatalReport(F_ArrayCopy, {Ref(array.v), Num(0), Ref(array.v), Num(0)}),
              "array_copy :: takes 5 arguments");
    EXPECT_EQ(FatalReport(F_ArrayCopy, {Ref(array.v), Num(0), Num(1), Num(0), Num(1)}),
              "array_copy :: argument 2 is not an array");
    EXPECT_EQ(FatalReport(F_ArrayCopy, {Num(1), Num(0), Ref(array.v), Num(0), Num(1)}),
              "array_copy :: argument 0 is not an array");
}

}  // namespace
