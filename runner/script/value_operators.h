#pragma once
// Arithmetic of compiled code on values: the compound operators (members of
// RValue, the left value changes in place) and the two-operand forms, which
// copy the left operand, apply the compound rule to the copy and hand it back
// as a new value that the caller releases.
//
// Kinds of results: a number or bool keeps its kind (and any ds mark); an
// int32 stays int32 under + and - and under x and / by an int32, meets an
// int64 as int64, and otherwise becomes a number; a string adds only a string
// (concatenation). Integer division by zero is reported, never trapped, and
// the smallest integer divided by -1 wraps to itself.

#include "runner/script/value.h"

// Reports "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)".
void RValue_TypeError(const char* op, const RValue* lhs, const RValue* rhs);

RValue operator+(const RValue& lhs, const RValue& rhs);
RValue operator-(const RValue& lhs, const RValue& rhs);
RValue operator*(const RValue& lhs, const RValue& rhs);
RValue operator/(const RValue& lhs, const RValue& rhs);

RValue operator+(const RValue& lhs, int n);
RValue operator+(const RValue& lhs, double x);
RValue operator-(const RValue& lhs, int n);
RValue operator-(const RValue& lhs, double x);
RValue operator*(const RValue& lhs, int n);
RValue operator*(const RValue& lhs, double x);
RValue operator/(const RValue& lhs, double x);

RValue operator+(int n, const RValue& rhs);
RValue operator-(int n, const RValue& rhs);
RValue operator*(int n, const RValue& rhs);
RValue operator/(double x, const RValue& rhs);
