/*
 * Reads, writes, grows and frees the reference-counted arrays that script values hold. A packed
 * index is split into row and column; reads look up an existing slot and report a miss, while
 * writes grow the row table and then the row before touching the slot. Copy on write is settled
 * earlier, in the callers of RValue_SetElement. Ownership is the address of a slot, so code that
 * moves a value in memory must also correct m_owner. Where an old value is replaced by a copy, the
 * copy is taken before the old one is released, since the old one may keep the source alive.
 */
#include "runner/script/shared_array.h"

#include <cstring>

#include "runner/core/ending_error.h"
#include "runner/core/memory_manager.h"
#include "runner/script/vm_error.h"

// Filled on a failed RValue_GetElement or RValue_SetElement. A successful access leaves m_failed
// as it was, so a caller that tests it must clear it beforehand.
ArrayBoundsReport g_ArrayBounds;

namespace {

// While a record's elements are being released its count holds this, so a
// release reaching the record again through a stray reference cannot free it
// a second time.
constexpr int32_t kCountWhileFreeing = INT32_MAX / 2;

[[noreturn]] void OutOfMemory() { Runner_EndWithError(-1, "Out of memory: array storage"); }

// Moves a value made in a temporary into its slot, keeping an ownership the
// temporary took (the owner names the slot's address).
void MoveInto(RValue* slot, RValue& made)
{
    *slot = made;
    // The temporary's address goes stale when the caller returns, so an owner naming it must be
    // redirected. The reference count is unchanged: the temporary's reference passes to the slot,
    // and the temporary must not be released afterwards.
    if (RValue_Kind(made) == KIND_ARRAY && made.pRefArray && made.pRefArray->m_owner == &made) {
        made.pRefArray->m_owner = slot;
    }
}

// Releases a value that was moved out of slot (bitwise), as if slot released it.
void ReleaseMovedOut(RValue& old, const RValue* slot)
{
    // The holder passed on is the original slot, not &old, because m_owner was recorded with the
    // slot's address and would otherwise not be cleared.
    if (RValue_Kind(old) == KIND_ARRAY) {
        SharedArray_Release(old.pRefArray, slot);
    } else if (RValue_IsReleasable(old)) {
        RValue_Free(&old);
    }
}

void GrowRows(SharedArray* array, int32_t rowCount)
{
    if (rowCount <= array->m_rowCount) return;
    size_t bytes = static_cast<size_t>(rowCount) * sizeof(SharedArrayRow);
    // Only the row headers move here. The elements stay at their addresses, so no nested owner
    // needs correcting, unlike in GrowRow.
    auto* rows = static_cast<SharedArrayRow*>(MemoryManager_ReAlloc(array->m_rows, bytes, __FILE__, __LINE__));
    if (!rows) OutOfMemory();
    // A zeroed row has length 0 and null items, the state from which GrowRow makes its first
    // allocation.
    std::memset(rows + array->m_rowCount, 0,
                static_cast<size_t>(rowCount - array->m_rowCount) * sizeof(SharedArrayRow));
    array->m_rows = rows;
    array->m_rowCount = rowCount;
}

void GrowRow(SharedArrayRow* row, int32_t length)
{
    if (length <= row->m_length) return;
    int32_t old = row->m_length < 0 ? 0 : row->m_length;
    size_t bytes = static_cast<size_t>(length) * sizeof(RValue);
    // Kept as an integer, since the old block may no longer exist once the reallocation returns.
    auto oldBase = reinterpret_cast<uintptr_t>(row->m_items);
    auto* items = static_cast<RValue*>(MemoryManager_ReAlloc(row->m_items, bytes, __FILE__, __LINE__));
    if (!items) OutOfMemory();
    // Nested arrays owned by an element name it by address: follow the move.
    if (reinterpret_cast<uintptr_t>(items) != oldBase) {
        // Example: an array owned by element 2 has an owner of oldBase + 2 * sizeof(RValue) and is
        // given &items[2]. Arrays owned by a slot elsewhere keep their owner. Elements from old
        // upwards are not yet initialised and must not be inspected.
        for (int32_t j = 0; j < old; ++j) {
            RValue& element = items[j];
            if (RValue_Kind(element) == KIND_ARRAY && element.pRefArray &&
                reinterpret_cast<uintptr_t>(element.pRefArray->m_owner) == oldBase + j * sizeof(RValue)) {
                element.pRefArray->m_owner = &element;
            }
        }
    }
    // Skipped columns are filled too: writing column 5 of a row of length 2 zeroes elements 2 to
    // 5.
    std::memset(static_cast<void*>(items + old), 0, static_cast<size_t>(length - old) * sizeof(RValue));
    row->m_items = items;
    row->m_length = length;
}

// The element at (row, column), or null when outside the rows and lengths.
RValue* ExistingElement(SharedArray* array, int32_t row, int32_t column)
{
    // Negative parts do arise: index -1 splits into row 0 and column -1.
    if (!array || row < 0 || column < 0 || row >= array->m_rowCount) return nullptr;
    SharedArrayRow& r = array->m_rows[row];
    if (column >= r.m_length) return nullptr;
    return &r.m_items[column];
}

void SetBoundsReport(const SharedArray* array, int32_t row, int32_t column)
{
    g_ArrayBounds.m_failed = true;
    g_ArrayBounds.m_row = row;
    g_ArrayBounds.m_column = column;
    g_ArrayBounds.m_rowCount = array ? array->m_rowCount : 0;
    g_ArrayBounds.m_rowLength =
        (array && row >= 0 && row < array->m_rowCount) ? array->m_rows[row].m_length : -1;
}

// Copy on write: a holder that is neither the owner nor the only holder takes
// its own duplicate before writing.
void MakeWritable(RValue* v)
{
    SharedArray* array = v->pRefArray;
    // Example: a owns an array of count 2 and b writes. b gets a copy of count 1 that it owns, and
    // the original drops to count 1, because SharedArray_Duplicate releases b's reference itself.
    if (array->m_owner != v && array->m_refCount != 1) v->pRefArray = SharedArray_Duplicate(array, v);
}

// The value read back should the report of an error return.
RValue& Placeholder()
{
    // Static so the returned reference outlives the call, and reset each time so a value stored
    // through an earlier one is not read back. All failed accesses share it.
    static RValue placeholder;
    placeholder = RValue_MakeReal(0.0);
    return placeholder;
}

}  // namespace

// The count of 1 stands for the owner's reference; the caller must store the returned pointer in
// that slot itself.
SharedArray* SharedArray_Create(RValue* owner)
{
    auto* array = static_cast<SharedArray*>(MemoryManager_Alloc(sizeof(SharedArray), __FILE__, __LINE__, true));
    if (!array) OutOfMemory();
    array->m_refCount = 1;
    array->m_rows = nullptr;
    array->m_owner = owner;
    array->m_visitStamp = 0;
    array->m_rowCount = 0;
    return array;
}

SharedArray* SharedArray_Duplicate(SharedArray* array, RValue* newOwner)
{
    if (!array) return nullptr;
    SharedArray* copy = SharedArray_Create(newOwner);
    GrowRows(copy, array->m_rowCount);
    for (int32_t i = 0; i < array->m_rowCount; ++i) {
        const SharedArrayRow& from = array->m_rows[i];
        // The empty row stays in the copy as a zeroed header, so later rows keep their numbers.
        if (from.m_length <= 0) continue;
        SharedArrayRow& to = copy->m_rows[i];
        GrowRow(&to, from.m_length);
        for (int32_t j = 0; j < from.m_length; ++j) RValue_Copy(&to.m_items[j], &from.m_items[j]);
    }
    // Released last, because this may free the source when newOwner held its only reference.
    SharedArray_Release(array, newOwner);
    return copy;
}

SharedArray* SharedArray_Release(SharedArray* array, const RValue* holder)
{
    if (!array) return nullptr;
    // Tests the count before the decrement: 2 leaves the record to the other holder, 1 goes on to
    // free it.
    int32_t before = array->m_refCount--;
    if (array->m_owner == holder) array->m_owner = nullptr;
    if (before > 1) return array;
    array->m_refCount = kCountWhileFreeing;
    for (int32_t i = 0; i < array->m_rowCount; ++i) {
        SharedArrayRow& row = array->m_rows[i];
        for (int32_t j = 0; j < row.m_length; ++j) RValue_Release(&row.m_items[j]);
        MemoryManager_Free(row.m_items);
        row.m_items = nullptr;
        row.m_length = 0;
    }
    MemoryManager_Free(array->m_rows);
    MemoryManager_Free(array);
    return nullptr;
}

// Neither grows nor duplicates the array, so a store through the returned reference is seen by
// every holder.
RValue& RValue::operator[](int index)
{
    if (RValue_Kind(*this) != KIND_ARRAY || pRefArray == nullptr) {
        VM_RuntimeError("trying to index variable that is not an array");
        return *this;
    }
    SharedArray* array = pRefArray;
    if (!array->m_owner) array->m_owner = this;
    int32_t row = ArrayIndex_Row(index);
    int32_t column = ArrayIndex_Column(index);
    if (row < 0 || row >= array->m_rowCount) {
        VM_RuntimeError("first index out of bounds request %d maximum size is %d", row, array->m_rowCount);
        return Placeholder();
    }
    const SharedArrayRow& r = array->m_rows[row];
    if (column < 0 || column >= r.m_length) {
        VM_RuntimeError("second index out of bounds request %d,%d maximum size is %d", row, column, r.m_length);
        return Placeholder();
    }
    return r.m_items[column];
}

bool RValue_GetElement(RValue* result, RValue* source, int32_t index)
{
    bool isArray = RValue_Kind(*source) == KIND_ARRAY;
    // If the report returns, a source that is not an array is copied whole below and the answer is
    // true.
    if (index != ARRAY_INDEX_NONE && !isArray) {
        VM_RuntimeError("trying to index a variable which is not an array");
    }
    if (index == ARRAY_INDEX_NONE || !isArray) {
        // Claimed for the source first, so that the copy does not become the owner of an ownerless
        // array.
        if (isArray && source->pRefArray && !source->pRefArray->m_owner) source->pRefArray->m_owner = source;
        if (result == source) return true;
        RValue old = *result;
        *result = RValue_MakeKind(KIND_UNDEFINED);
        RValue_Copy(result, source);
        ReleaseMovedOut(old, result);
        return true;
    }
    SharedArray* array = source->pRefArray;
    if (array && !array->m_owner) array->m_owner = source;
    int32_t row = ArrayIndex_Row(index);
    int32_t column = ArrayIndex_Column(index);
    RValue* element = ExistingElement(array, row, column);
    // The element was located before result is overwritten, so result and source may be the same
    // slot.
    RValue old = *result;
    *result = RValue_MakeReal(0.0);
    if (!element) {
        SetBoundsReport(array, row, column);
        ReleaseMovedOut(old, result);
        return false;
    }
    // The copy is taken before the old result goes: the result may hold the
    // only reference to the array the element lives in.
    RValue_Copy(result, element);
    ReleaseMovedOut(old, result);
    return true;
}

void RValue_SetElement(RValue* arrayValue, const RValue* value, int32_t index)
{
    SharedArray* array = arrayValue->pRefArray;
    int32_t row = ArrayIndex_Row(index);
    int32_t column = ArrayIndex_Column(index);
    if (!array || row < 0 || column < 0) {
        SetBoundsReport(array, row, column);
        return;
    }
    // The value may live in this array's storage, which growing moves and
    // releasing the old element may free: copy it out first.
    RValue made = RValue_MakeKind(KIND_UNDEFINED);
    RValue_Copy(&made, value);
    // Index 64003 on an empty array means row 2, column 3: the table grows to 3 rows and row 2 to
    // 4 elements, while rows 0 and 1 stay empty.
    GrowRows(array, row + 1);
    GrowRow(&array->m_rows[row], column + 1);
    // Taken only after both growth steps, as either may move what it points into.
    RValue* element = &array->m_rows[row].m_items[column];
    RValue_Release(element);
    MoveInto(element, made);
}

void RValue_AssignElement(RValue* target, const RValue* value, int32_t index)
{
    if (index == ARRAY_INDEX_NONE) {
        if (target == value) return;
        if (RValue_Kind(*target) == KIND_ARRAY && RValue_Kind(*value) == KIND_ARRAY && value->pRefArray &&
            !value->pRefArray->m_owner) {
            value->pRefArray->m_owner = const_cast<RValue*>(value);
        }
        RValue old = *target;
        *target = RValue_MakeKind(KIND_UNDEFINED);
        RValue_Copy(target, value);
        ReleaseMovedOut(old, target);
        return;
    }
    RValue snapshot = RValue_MakeKind(KIND_UNDEFINED);
    // Covers x[3] = x with x a number: the target becomes an array before the value is stored, so
    // the number must be saved first. An array target is not emptied and needs no snapshot.
    bool aliased = (value == target) && RValue_Kind(*target) != KIND_ARRAY;
    if (aliased) {
        RValue_Copy(&snapshot, value);
        value = &snapshot;
    }
    if (RValue_Kind(*target) != KIND_ARRAY) {
        RValue_Release(target);
        target->kind = KIND_ARRAY;
        target->pRefArray = nullptr;
    }
    if (!target->pRefArray) {
        target->pRefArray = SharedArray_Create(target);
    } else {
        MakeWritable(target);
        if (!target->pRefArray->m_owner) target->pRefArray->m_owner = target;
    }
    RValue_SetElement(target, value, index);
    // RValue_SetElement stored its own copy, so the snapshot's reference is still to be dropped.
    if (aliased) RValue_Release(&snapshot);
}

// A value that is not an array is replaced by an empty one, even if the index then proves
// negative. The pointer holds only until the row next grows or the array is released.
RValue* RValue_GetElementPtr(RValue* v, int32_t index)
{
    if (RValue_Kind(*v) != KIND_ARRAY || v->pRefArray == nullptr) {
        RValue_Release(v);
        v->kind = KIND_ARRAY;
        v->pRefArray = SharedArray_Create(v);
    } else {
        MakeWritable(v);
    }
    SharedArray* array = v->pRefArray;
    int32_t row = ArrayIndex_Row(index);
    int32_t column = ArrayIndex_Column(index);
    if (row < 0) return nullptr;
    GrowRows(array, row + 1);
    if (column < 0) return nullptr;
    GrowRow(&array->m_rows[row], column + 1);
    return &array->m_rows[row].m_items[column];
}

RValue* RValue_FindElement(RValue* v, int32_t index)
{
    if (RValue_Kind(*v) == KIND_UNSET) {
        VM_RuntimeError("ARRAY argument is unset");
        return nullptr;
    }
    if (RValue_Kind(*v) != KIND_ARRAY) return nullptr;
    return ExistingElement(v->pRefArray, ArrayIndex_Row(index), ArrayIndex_Column(index));
}

void RValue_SetRealArray(RValue* result, std::span<const double> values)
{
    RValue_Release(result);
    result->kind = KIND_ARRAY;
    result->flags = 0;
    result->pRefArray = SharedArray_Create(result);
    // The last element first, so the row grows once.
    for (size_t i = values.size(); i-- > 0;) {
        const RValue element = RValue_MakeReal(values[i]);
        RValue_SetElement(result, &element, static_cast<int32_t>(i));
    }
}
