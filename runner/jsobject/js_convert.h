#pragma once
// Conversions and operators of the object runtime. Every conversion that may
// run script code answers a status: 0 success, 1 failed (the caller usually
// throws a TypeError), 2 an exception is propagating; the out value is
// written only on success.

#include <cstdint>

#include "runner/script/value.h"

inline constexpr int JS_OK = 0;
inline constexpr int JS_FAILED = 1;
inline constexpr int JS_PROPAGATE = 2;

bool JS_ToBoolean(const RValue* v);
int F_JS_ToObject(RValue* out, const RValue* v);
int F_JS_ToPrimitive(RValue* out, const RValue* v, int preferred);
int JS_Object_DefaultValue(ZBObjectBase* object, RValue* out, int preferred);
int JS_ToString(RValue* out, const RValue* v);
int JS_ToNumber(RValue* out, const RValue* v);
int JS_ToUint32(RValue* out, const RValue* v);
int JS_ToInt32(RValue* out, const RValue* v);
int JS_Equals(RValue* result, const RValue* x, const RValue* y);
bool JS_StrictEquals(const RValue* x, const RValue* y);
int JS_RelationalCompare(RValue* result, const RValue* x, const RValue* y, bool leftFirst);
bool JS_KindsDiffer(uint32_t a, uint32_t b);
bool JS_IsCallable(const RValue* v);
bool JS_IsCallableObject(const ZBObjectBase* object);
bool JS_IsPrimitive(const RValue* v);
bool JS_IsNonFinite(const double* d);
bool JS_IsSignClear(double d);
const char* JS_TypeOf(const RValue* v);

int JS_DigitIndex(int c, int radix);
// Text of x >= 0 in the radix (integer part), and of 0 < f < 1 (fraction
// digits, stopped at the buffer's end); buffers are zero-terminated.
void JS_WriteRadixInteger(double x, int radix, char* buffer, int size);
void JS_WriteRadixFraction(double f, int radix, char* buffer, int size);

// The number a value reads as in the runner's argument readers: strings and
// objects through ToNumber (an object whose conversion fails reads as NaN).
double JS_ValueToNumber(const RValue* v);
