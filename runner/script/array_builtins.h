#pragma once
// Type tests and array built-ins: kind tests that answer 1 or 0, typeof, and
// the array library (lengths, element access with pre- and post-assignment
// results, comparison, creation and bulk copy) over the shared arrays.
//
// Writes go to the array record in place, without copy on write, so every
// holder of the array sees them; reads outside the array give the number 0.

#include <cstdint>

#include "runner/script/function_table.h"
#include "runner/script/value.h"

#define ARRAY_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
ARRAY_BUILTIN(F_IsReal);
ARRAY_BUILTIN(F_IsString);
ARRAY_BUILTIN(F_IsArray);
ARRAY_BUILTIN(F_IsPtr);
ARRAY_BUILTIN(F_IsVec3);
ARRAY_BUILTIN(F_IsUndefined);
ARRAY_BUILTIN(F_IsInt32);
ARRAY_BUILTIN(F_IsVec4);
ARRAY_BUILTIN(F_IsMatrix);
ARRAY_BUILTIN(F_IsInt64);
ARRAY_BUILTIN(F_IsBool);
ARRAY_BUILTIN(F_Typeof);
ARRAY_BUILTIN(F_ArrayLength1D);
ARRAY_BUILTIN(F_ArrayLength2D);
ARRAY_BUILTIN(F_ArrayHeight2D);
ARRAY_BUILTIN(F_ArrayGet);
ARRAY_BUILTIN(F_ArraySet);
ARRAY_BUILTIN(F_ArraySetPre);
ARRAY_BUILTIN(F_ArraySetPost);
ARRAY_BUILTIN(F_ArrayGet2D);
ARRAY_BUILTIN(F_ArraySet2D);
ARRAY_BUILTIN(F_ArraySet2DPre);
ARRAY_BUILTIN(F_ArraySet2DPost);
ARRAY_BUILTIN(F_ArrayEquals);
ARRAY_BUILTIN(F_ArrayCreate);
ARRAY_BUILTIN(F_ArrayCopy);
#undef ARRAY_BUILTIN

// Same row count, same row lengths and every element pair equal under
// DS_CompareValues with epsilon. Both values must be arrays.
bool Array_Equals(const RValue* a, const RValue* b, double epsilon);

// Copies length elements from packed index srcIndex of src to destIndex of
// dest (both arrays); a missing source element leaves its destination alone.
// Overlapping ranges of one array copy as if through a snapshot.
void Array_CopyElements(RValue* dest, int32_t destIndex, RValue* src, int32_t srcIndex, int32_t length);
