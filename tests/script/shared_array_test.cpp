/*
 * Checks how script arrays are shared, duplicated and grown. Several values can point at one
 * SharedArray, and its m_owner, the address of one of those values, helps decide whether a store
 * writes in place or first makes a duplicate, so the tests compare pRefArray pointers, owners and
 * reference counts as well as elements. One packed int32_t names both row and column. A bad index
 * surfaces either as an ending error, caught with EndingErrorCapture, or in the global
 * g_ArrayBounds, which is reset before a call whose report is checked.
 */
#include "runner/script/shared_array.h"

#include <gtest/gtest.h>

#include "tests/script/value_helpers.h"
#include "tests/support/ending_error_capture.h"

namespace {

// Reads the raw storage, with no check of kind, row or column, so the caller must know that the
// element exists. Going around the index operator also keeps the read from changing m_owner.
double NumberAt(const RValue& array, int32_t row, int32_t column)
{
    return array.pRefArray->m_rows[row].m_items[column].val;
}

TEST(PackedIndex, SplitsByTruncatingDivision)
{
    struct Case {
        int32_t index, row, column;
    };
    // A row spans 32000 columns: 64005 is 2 * 32000 + 5, so row 2, column 5. Division truncates
    // towards zero, so -1 gives row 0 with column -1, not row -1. A check on the row alone would
    // therefore let a negative index through.
    const Case cases[] = {{31999, 0, 31999}, {32000, 1, 0}, {-1, 0, -1}, {64005, 2, 5}, {-32001, -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ArrayIndex_Row(c.index), c.row) << "index " << c.index;
        EXPECT_EQ(ArrayIndex_Column(c.index), c.column) << "index " << c.index;
    }
}

TEST(ArrayStore, StoringIntoAnUndefinedVariableGrowsRowsAndTheRow)
{
    Slot a;
    RValue seven = RValue_MakeReal(7.0);
    RValue_AssignElement(a.get(), &seven, 64005);
    ASSERT_EQ(a.v.kind, KIND_ARRAY);
    const SharedArray* array = a.v.pRefArray;
    EXPECT_EQ(array->m_owner, a.get());
    ASSERT_EQ(array->m_rowCount, 3);
    // Only the row written to grows. Rows 0 and 1 exist because row 2 needs them, but they hold no
    // items.
    EXPECT_EQ(array->m_rows[0].m_length, 0);
    EXPECT_EQ(array->m_rows[1].m_length, 0);
    ASSERT_EQ(array->m_rows[2].m_length, 6);
    // The gap before the stored column is filled with the number 0, not with undefined values.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(array->m_rows[2].m_items[i].kind, KIND_NUMBER);
        EXPECT_EQ(array->m_rows[2].m_items[i].val, 0.0);
    }
    EXPECT_EQ(NumberAt(a.v, 2, 5), 7.0);
}

TEST(CopyOnWrite, AHolderThatIsNotOwnerWritesItsOwnCopy)
{
    Slot a;
    Store(a, 0, 1.0);
    Slot b;
    // ARRAY_INDEX_NONE assigns the whole value instead of an element, so b now refers to a's array
    // and a stays its owner.
    RValue_AssignElement(b.get(), a.get(), ARRAY_INDEX_NONE);
    ASSERT_EQ(b.v.pRefArray, a.v.pRefArray);

    // b is not the owner and a still holds the array, so this store has to duplicate it before
    // writing.
    Store(b, 0, 2.0);
    EXPECT_NE(b.v.pRefArray, a.v.pRefArray) << "b took its own duplicate";
    EXPECT_EQ(NumberAt(a.v, 0, 0), 1.0) << "a is unchanged by a store into b";
    EXPECT_EQ(NumberAt(b.v, 0, 0), 2.0);
    // The reference that b had on the shared array is given up when b moves to its duplicate.
    EXPECT_EQ(a.v.pRefArray->m_refCount, 1);
    EXPECT_EQ(b.v.pRefArray->m_owner, b.get());
}

TEST(CopyOnWrite, TheOwnerWritesInPlaceAndOthersSeeIt)
{
    Slot a;
    Store(a, 0, 1.0);
    Slot b;
    RValue_AssignElement(b.get(), a.get(), ARRAY_INDEX_NONE);
    // a became the owner when its first store created the array. Ownership outweighs the reference
    // count here: two values hold the array, yet no duplicate is made.
    Store(a, 0, 5.0);
    EXPECT_EQ(b.v.pRefArray, a.v.pRefArray);
    EXPECT_EQ(NumberAt(b.v, 0, 0), 5.0) << "a store by the owner is seen through b";
}

TEST(CopyOnWrite, TheLastHolderWritesInPlaceAfterTheOwnerIsReleased)
{
    Slot b;
    SharedArray* array = nullptr;
    {
        Slot a;
        Store(a, 0, 1.0);
        array = a.v.pRefArray;
        RValue_Copy(b.get(), a.get());
    }
    // Leaving the block released a's reference, so b is the only holder. Its store takes over the
    // ownership instead of copying.
    Store(b, 0, 3.0);
    EXPECT_EQ(b.v.pRefArray, array) << "no duplicate for the only holder";
    EXPECT_EQ(array->m_owner, b.get());
    EXPECT_EQ(NumberAt(b.v, 0, 0), 3.0);
}

TEST(CopyOnWrite, ADuplicateSharesNestedArraysAndStrings)
{
    Slot inner;
    Store(inner, 0, 1.0);
    Slot text;
    SetText(text, "gem");
    Slot a;
    RValue_AssignElement(a.get(), inner.get(), 0);
    RValue_AssignElement(a.get(), text.get(), 1);
    Slot b;
    RValue_Copy(b.get(), a.get());
    // Index 2 lies past both existing elements, so the store forces a duplicate without replacing
    // either of the values whose counts are checked next.
    Store(b, 2, 0.0);  // duplicates for b
    ASSERT_NE(b.v.pRefArray, a.v.pRefArray);
    EXPECT_EQ(RefCount(inner.v), 3) << "inner is held by inner, a and the duplicate";
    EXPECT_EQ(RefCount(text.v), 3);
    // The duplicate is shallow: its element points at the same nested array, and only the
    // reference count goes up.
    EXPECT_EQ(b.v.pRefArray->m_rows[0].m_items[0].pRefArray, inner.v.pRefArray);
}

TEST(CopyOnWrite, AnOwnerlessNestedArrayIsOwnedByTheDuplicatesElement)
{
    Slot a;
    {
        Slot inner;
        Store(inner, 0, 1.0);
        RValue_AssignElement(a.get(), inner.get(), 0);
    }
    RValue& element = a.v.pRefArray->m_rows[0].m_items[0];
    // The nested array was owned by inner. Releasing inner clears the owner, while the reference
    // held by a's element keeps the array alive.
    ASSERT_EQ(element.pRefArray->m_owner, nullptr);
    SharedArray* nested = element.pRefArray;
    Slot b;
    RValue_Copy(b.get(), a.get());
    Store(b, 1, 0.0);
    RValue& copied = b.v.pRefArray->m_rows[0].m_items[0];
    EXPECT_EQ(copied.pRefArray, nested);
    // The owner has to be the element's final address, after the duplicate's row has grown to take
    // column 1.
    EXPECT_EQ(nested->m_owner, &copied);
}

TEST(CopyOnWrite, AnElementOwningANestedArrayStaysOwnerWhenItsRowMoves)
{
    Slot a;
    {
        Slot inner;
        Store(inner, 0, 1.0);
        RValue_AssignElement(a.get(), inner.get(), 0);
    }
    SharedArray* nested = a.v.pRefArray->m_rows[0].m_items[0].pRefArray;
    // Ownership is set by hand, because the element has not claimed the array itself. The pointer
    // leads into the row's block, so it would dangle if growth moved the items without updating
    // it.
    nested->m_owner = &a.v.pRefArray->m_rows[0].m_items[0];
    Store(a, 20000, 2.0);  // the row's block is reallocated
    EXPECT_EQ(nested->m_owner, &a.v.pRefArray->m_rows[0].m_items[0]);
}

TEST(ArrayRead, OutOfRangeReadsThroughTheIndexOperatorAreReported)
{
    EndingErrorCapture capture;
    Slot a;
    // Row 0 gets length 3 and row 1 length 1, which gives the maximum sizes 2 (rows) and 3
    // (columns of row 0) named in the messages.
    Store(a, Index(0, 2), 1.0);
    Store(a, Index(1, 0), 1.0);
    struct Case {
        int32_t index;
        const char* message;
    };
    // Index -1 splits into row 0, column -1. Row 0 exists, so it is the second index that gets
    // reported.
    const Case cases[] = {
        {Index(2, 0), "first index out of bounds request 2 maximum size is 2"},
        {Index(0, 5), "second index out of bounds request 0,5 maximum size is 3"},
        {-1, "second index out of bounds request 0,-1 maximum size is 3"},
    };
    for (const Case& c : cases) {
        auto e = capture.Run([&] { (void)a.v[c.index]; });
        ASSERT_TRUE(e) << "reading index " << c.index;
        EXPECT_EQ(e->exitCode, 1);
        EXPECT_STREQ(e->what(), c.message);
    }
    Slot n(RValue_MakeReal(4.0));
    auto e = capture.Run([&] { (void)n.v[0]; });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->what(), "trying to index variable that is not an array");
}

TEST(ArrayRead, TheIndexOperatorReadsAndTakesOwnership)
{
    Slot a;
    Store(a, Index(0, 1), 9.0);
    a.v.pRefArray->m_owner = nullptr;
    // Reading through the index operator is not free of side effects: an array without an owner is
    // claimed by the value it was read through.
    EXPECT_EQ(a.v[1].val, 9.0);
    EXPECT_EQ(a.v.pRefArray->m_owner, a.get());
}

TEST(ArrayRead, GetElementOutOfRangeSetsTheBoundsReport)
{
    Slot a;
    Store(a, Index(0, 2), 1.0);
    Slot result;
    SetText(result, "previous");
    struct Case {
        int32_t index;
        ArrayBoundsReport expected;
    };
    // The last field is the length of the requested row, or -1 when that row does not exist, as
    // for row 4 of an array with one row.
    const Case cases[] = {
        {Index(0, 3), {true, 0, 3, 1, 3}},
        {Index(4, 0), {true, 4, 0, 1, -1}},
        {-5, {true, 0, -5, 1, 3}},
    };
    for (const Case& c : cases) {
        // Without this reset, the report left by the previous case could pass for a new one.
        g_ArrayBounds = {};
        EXPECT_FALSE(RValue_GetElement(result.get(), a.get(), c.index));
        // A failed read still overwrites the result, with the number 0, so the earlier text does
        // not remain in it.
        EXPECT_EQ(result.v.kind, KIND_NUMBER);
        EXPECT_EQ(result.v.val, 0.0);
        EXPECT_TRUE(g_ArrayBounds.m_failed);
        EXPECT_EQ(g_ArrayBounds.m_row, c.expected.m_row);
        EXPECT_EQ(g_ArrayBounds.m_column, c.expected.m_column);
        EXPECT_EQ(g_ArrayBounds.m_rowCount, c.expected.m_rowCount);
        EXPECT_EQ(g_ArrayBounds.m_rowLength, c.expected.m_rowLength) << "index " << c.index;
    }
}

TEST(ArrayRead, GetElementCopiesTheElementOrTheWholeValue)
{
    Slot a;
    Slot text;
    SetText(text, "key");
    RValue_AssignElement(a.get(), text.get(), 1);
    Slot result;
    EXPECT_TRUE(RValue_GetElement(result.get(), a.get(), 1));
    EXPECT_STREQ(RValue_GetString(result.get()), "key");
    // The three holders are the variable text, the element in a and the result.
    EXPECT_EQ(RefCount(text.v), 3);

    EXPECT_TRUE(RValue_GetElement(result.get(), a.get(), ARRAY_INDEX_NONE));
    EXPECT_EQ(result.v.pRefArray, a.v.pRefArray);
    EXPECT_EQ(RefCount(text.v), 2) << "the previous result was released";

    // Reading an element into the value holding the array itself.
    EXPECT_TRUE(RValue_GetElement(a.get(), a.get(), 1));
    EXPECT_STREQ(RValue_GetString(a.get()), "key");

    EndingErrorCapture capture;
    Slot n(RValue_MakeReal(2.0));
    // Indexing a number is an ending error, unlike an index out of range, which just returns
    // false.
    auto e = capture.Run([&] { RValue_GetElement(result.get(), n.get(), 0); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->what(), "trying to index a variable which is not an array");
}

TEST(ArrayStore, NegativeIndicesStoreNothing)
{
    Slot a;
    Store(a, 0, 1.0);
    g_ArrayBounds = {};
    RValue n = RValue_MakeReal(3.0);
    RValue_SetElement(a.get(), &n, Index(-1, 0));
    EXPECT_TRUE(g_ArrayBounds.m_failed);
    EXPECT_EQ(g_ArrayBounds.m_rowLength, -1);
    EXPECT_EQ(a.v.pRefArray->m_rowCount, 1);

    // Null is the answer for a negative row or column, so a caller has to test the pointer before
    // writing through it.
    EXPECT_EQ(RValue_GetElementPtr(a.get(), Index(-2, 0)), nullptr);
    EXPECT_EQ(a.v.pRefArray->m_rowCount, 1) << "a negative row touches nothing";
    EXPECT_EQ(RValue_GetElementPtr(a.get(), -1), nullptr);
    EXPECT_EQ(a.v.pRefArray->m_rows[0].m_length, 1);
}

TEST(ArrayStore, AValueFromTheArraysOwnStorageSurvivesGrowth)
{
    Slot a;
    Slot text;
    SetText(text, "stored");
    RValue_AssignElement(a.get(), text.get(), 0);
    // Leaves the array's element as the only holder of the text. Otherwise the variable would keep
    // the record alive and hide a reference lost during growth.
    RValue_Release(text.get());
    // The source element lives in the row that the store reallocates.
    RValue_AssignElement(a.get(), &a.v.pRefArray->m_rows[0].m_items[0], 500);
    EXPECT_STREQ(RValue_GetString(&a.v.pRefArray->m_rows[0].m_items[500]), "stored");
    // Elements 0 and 500 now share the one string record.
    EXPECT_EQ(RefCount(a.v.pRefArray->m_rows[0].m_items[0]), 2);

    // Storing an element over itself.
    RValue_AssignElement(a.get(), &a.v.pRefArray->m_rows[0].m_items[0], 0);
    EXPECT_STREQ(RValue_GetString(&a.v.pRefArray->m_rows[0].m_items[0]), "stored");
}

TEST(ArrayStore, AssigningAValueIntoItselfAtAnIndex)
{
    Slot s;
    SetText(s, "self");
    // Target and source are the same value, so the string has to be kept before the target is
    // turned into an array.
    RValue_AssignElement(s.get(), s.get(), 1);
    ASSERT_EQ(s.v.kind, KIND_ARRAY);
    EXPECT_STREQ(RValue_GetString(&s.v.pRefArray->m_rows[0].m_items[1]), "self");
}

TEST(ArrayStore, WholeAssignmentOfAnOwnerlessArrayMakesTheSourceItsOwner)
{
    Slot target;
    Store(target, 0, 1.0);
    Slot source;
    Store(source, 0, 2.0);
    source.v.pRefArray->m_owner = nullptr;
    RValue_AssignElement(target.get(), source.get(), ARRAY_INDEX_NONE);
    EXPECT_EQ(target.v.pRefArray, source.v.pRefArray);
    // The source becomes the owner, not the target, so a later store through the target would not
    // write in place while both hold the array.
    EXPECT_EQ(source.v.pRefArray->m_owner, source.get());
}

TEST(ArrayFind, FindsOnlyExistingElements)
{
    Slot a;
    Store(a, 3, 4.0);
    RValue* found = RValue_FindElement(a.get(), 3);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->val, 4.0);
    // The store at column 3 made the row 4 long, so column 4 is the first one past its end.
    EXPECT_EQ(RValue_FindElement(a.get(), 4), nullptr);
    EXPECT_EQ(RValue_FindElement(a.get(), Index(1, 0)), nullptr);
    EXPECT_EQ(a.v.pRefArray->m_rowCount, 1) << "finding grows nothing";
    Slot n(RValue_MakeReal(1.0));
    EXPECT_EQ(RValue_FindElement(n.get(), 0), nullptr);

    EndingErrorCapture capture;
    Slot unset(RValue_MakeKind(KIND_UNSET));
    // An unset value is an ending error, while a number, which is no array either, simply gives
    // null.
    auto e = capture.Run([&] { RValue_FindElement(unset.get(), 0); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->what(), "ARRAY argument is unset");
}

TEST(ArrayStore, GetElementPtrTurnsAnyValueIntoAnArrayItOwns)
{
    Slot s;
    SetText(s, "was a string");
    // The string is dropped and replaced by an array grown to row 1, column 2. The pointer leads
    // into the row's storage, so it must be used before that row grows again.
    RValue* element = RValue_GetElementPtr(s.get(), Index(1, 2));
    ASSERT_NE(element, nullptr);
    *element = RValue_MakeReal(8.0);
    EXPECT_EQ(s.v.kind, KIND_ARRAY);
    EXPECT_EQ(s.v.pRefArray->m_owner, s.get());
    EXPECT_EQ(NumberAt(s.v, 1, 2), 8.0);
}

}  // namespace
