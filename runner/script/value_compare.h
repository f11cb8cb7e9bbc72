#pragma once
// The one three-way comparison of script values and the key hash of ds_maps.
//
// The comparison dispatches once on the pair of kinds (low 24 bits; the ds
// marks are ignored) and allocates nothing. Numbers and bools compare within
// an epsilon; a number against an int32 compares in single precision; int64s
// and truncated reals compare exactly with wrap-around; strings compare by
// unsigned bytes; arrays are equal only to themselves; any pair without a rule
// gives 1, or -1 when the first value is a number, so such values are never
// equal. The hash is the bitwise complement of the usual CRC-32 over the
// value's bytes, with integer kinds hashed as their double, so that values
// which compare equal across int32 / int64 / number find each other as keys.

#include <cstdint>

#include "runner/script/value.h"

// Tolerance of every container comparison; never negative.
extern double DS_Epsilon;

// -1, 0 or 1; both values are read only.
int DS_CompareValues(const RValue* first, const RValue* second, double epsilon);
// DS_Epsilon := |epsilon|.
void DS_SetPrecision(double epsilon);
uint32_t DS_HashValue(const RValue* v);
