#pragma once
// SharedArray: a two-dimensional array of values (rows of different lengths)
// shared by reference count, with copy on write.
//
// One holder, the owner, writes in place even while others share the record,
// and they see the change; any other holder writes in place only when the
// count is 1, else it first takes its own duplicate. The owner pointer names a
// value slot and is advisory: it is set when an ownerless array is copied into
// or read through a slot, and cleared when that slot releases the array.
// Grown row tables and rows are zero-filled, so a new element is the number 0
// and a new row is empty. Script code addresses an element with one packed
// index, row * 32000 + column, split by truncating division.

#include <cstdint>
#include <span>

#include "runner/script/value.h"

struct SharedArrayRow {
    int32_t m_length;
    RValue* m_items;  // m_length values; null for an empty row
};

struct SharedArray {
    int32_t m_refCount;
    SharedArrayRow* m_rows;  // m_rowCount rows; null when empty
    RValue* m_owner;         // the slot allowed to write in place, or null
    int32_t m_visitStamp;    // recursion guard of the value text
    int32_t m_rowCount;
};

inline constexpr int32_t ARRAY_INDEX_NONE = INT32_MIN;
inline constexpr int32_t ARRAY_ROW_STRIDE = 32000;

// The last failed element read or write, for the callers that word it.
struct ArrayBoundsReport {
    bool m_failed;
    int32_t m_row;
    int32_t m_column;
    int32_t m_rowCount;
    int32_t m_rowLength;  // -1 when the row does not exist
};
extern ArrayBoundsReport g_ArrayBounds;

SharedArray* SharedArray_Create(RValue* owner);
// A new record for newOwner with its own rows; elements are copied with the
// RValue_Copy rules (strings and nested arrays shared). The source loses the
// duplicating holder's reference. Null gives null.
SharedArray* SharedArray_Duplicate(SharedArray* array, RValue* newOwner);
// Drops the reference of holder: clears the owner when holder is it, and the
// last reference releases every element and frees the record. Returns the
// record while others still hold it, else null.
SharedArray* SharedArray_Release(SharedArray* array, const RValue* holder);

// Element read into result (released first); false and the number 0 when the
// index is out of range. ARRAY_INDEX_NONE copies the whole source.
// Makes the value a new one-row array of reals, values[i] at index i (a
// built-in's array answer).
void RValue_SetRealArray(RValue* result, std::span<const double> values);

bool RValue_GetElement(RValue* result, RValue* source, int32_t index);
// Stores a copy of value at index into arrayValue's record, growing rows and
// the row table; no copy on write and no kind check.
void RValue_SetElement(RValue* arrayValue, const RValue* value, int32_t index);
// Assignment to a slot with an optional index (copy on write applies).
void RValue_AssignElement(RValue* target, const RValue* value, int32_t index);
// Element for writing (copy on write applies), grown as needed; null for a
// negative row or column.
RValue* RValue_GetElementPtr(RValue* v, int32_t index);
// An existing element, or null; grows nothing and changes no owner.
RValue* RValue_FindElement(RValue* v, int32_t index);

inline int32_t ArrayIndex_Row(int32_t index) { return index / ARRAY_ROW_STRIDE; }
inline int32_t ArrayIndex_Column(int32_t index) { return index - ArrayIndex_Row(index) * ARRAY_ROW_STRIDE; }
