#pragma once
// How the built-in variables' setters read the value they are given: the
// number (a number's payload directly, anything else converted), and the
// rounded forms, which go through single precision first and then round half
// to even, exactly as the single-precision fields they feed.

#include <cmath>
#include <cstdint>

#include "runner/script/value.h"
#include "runner/script/value_convert.h"

inline double BuiltinValue_Number(const RValue* v)
{
    return RValue_Kind(*v) == KIND_NUMBER ? v->val : RValue_ToReal(v);
}

inline float BuiltinValue_Float(const RValue* v) { return Real_ToFloat(BuiltinValue_Number(v)); }

// Half to even under the default rounding mode; out of range or NaN gives
// INT32_MIN, written out rather than left to the conversion.
inline int32_t BuiltinValue_Rounded(const RValue* v)
{
    return Real_ToInt32(std::nearbyint(static_cast<double>(BuiltinValue_Float(v))));
}

inline bool BuiltinValue_Flag(const RValue* v) { return BuiltinValue_Rounded(v) != 0; }
inline bool BuiltinValue_AtLeastOne(const RValue* v) { return BuiltinValue_Rounded(v) >= 1; }

inline bool BuiltinResult_Number(RValue* result, double d)
{
    RValue_Release(result);
    *result = RValue_MakeReal(d);
    return true;
}
