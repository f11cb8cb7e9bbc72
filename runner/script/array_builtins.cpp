// Type tests and the array library. Packed indices are computed in 64 bits:
// a pair (i, j) or an index plus an offset that leaves the 32-bit range names
// no cell, and is read as missing and never written.

#include "runner/script/array_builtins.h"

#include <algorithm>

#include "runner/script/arg_readers.h"
#include "runner/script/game_math.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/value_compare.h"
#include "runner/script/vm_error.h"

namespace {

// An index that no cell has (row 0, column -1): reads miss, writes are ignored.
constexpr int32_t NO_CELL = -1;

// Narrows a packed index for the element calls. Anything that does not fit, such as 2147483648,
// becomes NO_CELL instead of wrapping round to some real element.
int32_t CellIndex(int64_t packed)
{
    if (packed < INT32_MIN || packed > INT32_MAX) return NO_CELL;
    // The whole-value marker is no element index.
    if (packed == ARRAY_INDEX_NONE) return NO_CELL;
    return static_cast<int32_t>(packed);
}

// Row 0, column 5 packs to 5, and row 1, column 0 to the stride itself. The row is widened before
// the multiplication, so a large row cannot overflow before CellIndex tests it.
int32_t PackedIndex(int32_t row, int32_t column)
{
    return CellIndex(int64_t{row} * ARRAY_ROW_STRIDE + column);
}

// Must hold before RowCount or RowLength is used, since both read the value as an array.
bool IsArray(const RValue& v) { return RValue_Kind(v) == KIND_ARRAY; }

// An array value may carry no record at all; that counts as zero rows.
int32_t RowCount(const RValue& v) { return v.pRefArray ? v.pRefArray->m_rowCount : 0; }

// Unchecked: row must lie in 0 to RowCount - 1, which also rules out a null record.
int32_t RowLength(const RValue& v, int32_t row) { return v.pRefArray->m_rows[row].m_length; }

void SetTest(RValue& result, const RValue* args, uint32_t kind)
{
    // The kind word as a whole: a ds-marked number is not a plain number.
    result = RValue_MakeReal(args[0].kind == kind ? 1.0 : 0.0);
}

// What the script expression yields: None leaves result untouched, Stored gives the value written,
// Previous gives the element as it was before the write.
enum class StoreResult { None, Stored, Previous };

// The body shared by array_set and array_set_2D and their pre and post forms.
void StoreElement(RValue& result, int argc, RValue* args, bool twoD, StoreResult mode)
{
    const char* name = twoD ? "array_set_2d" : "array_set";
    const int expected = twoD ? 4 : 3;
    // Tested before the count, so a call with no arguments at all is reported as a missing array,
    // not as a wrong count.
    if (argc < 1 || !IsArray(args[0])) {
        VM_RuntimeError("%s :: argument 0 is not an array", name);
        return;
    }
    // From here on args[1] up to args[expected - 1] are known to exist.
    if (argc != expected) {
        VM_RuntimeError("%s :: takes %d arguments", name, expected);
        return;
    }
    int32_t index = twoD ? PackedIndex(Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2))
                         : CellIndex(Code_GetArgInt32(args, 1));
    // The value is the last argument in both forms: args[2] with one index, args[3] with two.
    const RValue* value = &args[argc - 1];
    // Has to come before the write, or the post form would return the new value.
    if (mode == StoreResult::Previous) RValue_GetElement(&result, &args[0], index);
    RValue_SetElement(&args[0], value, index);
    // The result is set from the argument, not read back from the array, so it is the given value
    // even when the index names no cell and nothing was stored. What result held is released
    // before the copy replaces it.
    if (mode == StoreResult::Stored) {
        RValue_Release(&result);
        RValue_Copy(&result, value);
    }
}

}  // namespace

void F_IsReal(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetTest(result, args, KIND_NUMBER); }
void F_IsString(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetTest(result, args, KIND_STRING); }
void F_IsArray(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetTest(result, args, KIND_ARRAY); }
void F_IsPtr(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetTest(result, args, KIND_PTR); }
void F_IsVec3(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetTest(result, args, KIND_VEC3); }
void F_IsUndefined(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetTest(result, args, KIND_UNDEFINED); }
void F_IsInt32(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetTest(result, args, KIND_INT32); }
void F_IsVec4(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetTest(result, args, KIND_VEC4); }
void F_IsMatrix(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetTest(result, args, KIND_VEC44); }
void F_IsInt64(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetTest(result, args, KIND_INT64); }
void F_IsBool(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetTest(result, args, KIND_BOOL); }

// Uses the same kind names that the argument readers put in their type errors.
void F_Typeof(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetString(&result, RValue_KindName(&args[0]));
}

// Measures row 0 only. A value that is no array and an array without rows both give 0; the row
// count is tested first because RowLength does not check.
void F_ArrayLength1D(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    int32_t length = (IsArray(args[0]) && RowCount(args[0]) > 0) ? RowLength(args[0], 0) : 0;
    result = RValue_MakeReal(length);
}

// The row argument is read only for an array, so a non-array gives 0 without a type report about
// argument 1. Rows run from 0: in an array of 3 rows, row 3 gives 0.
void F_ArrayLength2D(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    int32_t length = 0;
    if (IsArray(args[0])) {
        int32_t row = Code_GetArgInt32(args, 1);
        if (row >= 0 && row < RowCount(args[0])) length = RowLength(args[0], row);
    }
    result = RValue_MakeReal(length);
}

void F_ArrayHeight2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A wrong argument count also answers 0 rather than being reported.
    int32_t rows = (argc == 1 && IsArray(args[0])) ? RowCount(args[0]) : 0;
    result = RValue_MakeReal(rows);
}

void F_ArrayGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Leaves result as the caller prepared it.
    if (!IsArray(args[0])) return;
    // The flag is shared by element reads, so it is cleared first; otherwise a miss from an
    // earlier read would be reported as this one's.
    g_ArrayBounds.m_failed = false;
    RValue_GetElement(&result, &args[0], CellIndex(Code_GetArgInt32(args, 1)));
    if (g_ArrayBounds.m_failed) {
        // Row, column and both limits come from the record of the failed read, not from the
        // script's argument.
        VM_RuntimeError("array_get :: Index [%d,%d] out of range [%d,%d]", g_ArrayBounds.m_row,
                        g_ArrayBounds.m_column, g_ArrayBounds.m_rowCount, g_ArrayBounds.m_rowLength);
    }
}

void F_ArraySet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    StoreElement(result, argc, args, false, StoreResult::None);
}

void F_ArraySetPre(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    StoreElement(result, argc, args, false, StoreResult::Stored);
}

void F_ArraySetPost(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    StoreElement(result, argc, args, false, StoreResult::Previous);
}

// Unlike array_get, a miss is not reported here, and a wrong count or a non-array leaves result
// untouched.
void F_ArrayGet2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 3 || !IsArray(args[0])) return;
    RValue_GetElement(&result, &args[0], PackedIndex(Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2)));
}

void F_ArraySet2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    StoreElement(result, argc, args, true, StoreResult::None);
}

void F_ArraySet2DPre(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    StoreElement(result, argc, args, true, StoreResult::Stored);
}

void F_ArraySet2DPost(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    StoreElement(result, argc, args, true, StoreResult::Previous);
}

// Carries one difference, c, that stays 0 while everything matches; the first nonzero value ends
// both loops. Two arrays without rows are equal.
bool Array_Equals(const RValue* a, const RValue* b, double epsilon)
{
    int32_t rows = RowCount(*a);
    // Equal row counts are what makes indexing b's rows with a's count valid.
    int c = RowCount(*b) - rows;
    for (int32_t i = 0; i < rows && c == 0; ++i) {
        const SharedArrayRow& rowA = a->pRefArray->m_rows[i];
        const SharedArrayRow& rowB = b->pRefArray->m_rows[i];
        // Likewise, a length difference stops the inner loop before it could index past the
        // shorter row.
        c = rowB.m_length - rowA.m_length;
        for (int32_t j = 0; j < rowA.m_length && c == 0; ++j) {
            c = DS_CompareValues(&rowA.m_items[j], &rowB.m_items[j], epsilon);
        }
    }
    return c == 0;
}

void F_ArrayEquals(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 2) {
        VM_RuntimeError("array_equals :: takes 2 arguments");
        return;
    }
    if (!IsArray(args[0]) || !IsArray(args[1])) {
        // Names the first offender: when both are wrong, argument 0.
        VM_RuntimeError("array_equals :: argument %d is not an array", IsArray(args[0]) ? 1 : 0);
        return;
    }
    // The only test here that marks its answer as a bool; the kind tests give a plain number.
    result = RValue_MakeReal(Array_Equals(&args[0], &args[1], g_MathEpsilon) ? 1.0 : 0.0, KIND_BOOL);
}

void F_ArrayCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Whatever result held is let go before the kind and pointer are overwritten. The kind is set
    // ahead of the element writes below, which need to find an array.
    RValue_Release(&result);
    result.kind = KIND_ARRAY;
    result.pRefArray = SharedArray_Create(&result);
    // Without a size there is nothing to read: the empty array.
    int32_t size = argc >= 1 ? Code_GetArgInt32(args, 0) : 0;
    // Zero and negative sizes give the empty array without a report.
    if (size <= 0) return;
    if (argc == 1) {
        RValue zero = RValue_MakeReal(0.0);
        // One write at the last index is enough to give the row its length: for size 5 only index
        // 4 is written, and 0 to 3 are left to the growth of the row.
        RValue_SetElement(&result, &zero, size - 1);
        return;
    }
    // The last element first, so the row grows once.
    for (int32_t i = size - 1; i >= 0; --i) RValue_SetElement(&result, &args[1], i);
}

// Clips the steps k to those whose source index can exist, then picks a direction that keeps
// overlapping ranges intact. Both values must already be known to be arrays.
void Array_CopyElements(RValue* dest, int32_t destIndex, RValue* src, int32_t srcIndex, int32_t length)
{
    if (length <= 0 || !src->pRefArray) return;
    // Only packed indices 0 .. rowCount * stride - 1 can name a source element.
    int64_t first = std::max<int64_t>(0, -int64_t{srcIndex});
    // With srcIndex -2 and length 5, first is 2, so source element 0 lands at destIndex + 2. The
    // upper bound keeps a huge length from looping far beyond the source's rows.
    int64_t end = std::min<int64_t>(length, int64_t{RowCount(*src)} * ARRAY_ROW_STRIDE - srcIndex);
    // Nothing overlaps the source, as with srcIndex -10 and length 5, where first is 10 and end is
    // 5.
    if (first >= end) return;
    auto copyOne = [&](int64_t k) {
        RValue* element = RValue_FindElement(src, CellIndex(srcIndex + k));
        if (element) RValue_SetElement(dest, element, CellIndex(destIndex + k));
    };
    // Within one array, copying away from the destination's side never reads
    // a cell this copy has already written.
    bool towardsLower = dest->pRefArray == src->pRefArray && destIndex < srcIndex;
    // Moving cells 1 to 3 down to 0 to 2 must go upwards, so that cell 1 is read before it is
    // overwritten.
    if (towardsLower) {
        for (int64_t k = first; k < end; ++k) copyOne(k);
    } else {
        // Moving cells 0 to 2 up to 1 to 3 goes 2, 1, 0; the other way round, cell 1 would be
        // overwritten first and element 0 repeated. For separate arrays either direction gives the
        // same values.
        for (int64_t k = end - 1; k >= first; --k) copyOne(k);
    }
}

// Arguments are destination, its index, source, its index and length. The result is left unset,
// and a length of zero or less copies nothing.
void F_ArrayCopy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 5) {
        VM_RuntimeError("array_copy :: takes 5 arguments");
        return;
    }
    if (!IsArray(args[0]) || !IsArray(args[2])) {
        VM_RuntimeError("array_copy :: argument %d is not an array", IsArray(args[0]) ? 2 : 0);
        return;
    }
    Array_CopyElements(&args[0], Code_GetArgInt32(args, 1), &args[2], Code_GetArgInt32(args, 3),
                       Code_GetArgInt32(args, 4));
}
