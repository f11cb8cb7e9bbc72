#pragma once
// Conversions of a value to a plain number, integer, pointer or boolean, used
// by the operators, the interpreter and compiled code. They accept almost
// every kind and report (VM_RuntimeError) only unset or unusable values, then
// yield 0 (false).
//
// A number out of an integer's range converts to that integer's smallest
// value, written out here rather than left to the hardware. An array converts
// through its element 0 of row 0; an array with no element there converts as
// the number 0 and, when the converted value may write it in place, gains it.
// A conversion never duplicates an array nor takes a reference: the value
// converted may be a bitwise argument copy that holds none.

#include <cstdint>

#include "runner/script/value.h"

double RValue_ToReal(const RValue* v);
int32_t RValue_ToInt32(const RValue* v);
int64_t RValue_ToInt64(const RValue* v);
// Pointer-width: numbers and texts give an address-sized integer.
intptr_t RValue_ToPtr(const RValue* v);
bool RValue_ToBool(const RValue* v);

// Truncation toward zero with the out-of-range results written out.
int32_t Real_ToInt32(double d);  // NaN or out of range: INT32_MIN
int64_t Real_ToInt64(double d);  // NaN or out of range: INT64_MIN
// Nearest float, with the out-of-range results written out.
float Real_ToFloat(double d);

// Leading-text readers of the string conversions.
double Text_LeadingReal(const char* text);     // longest leading decimal number, 0 when none
int64_t Text_LeadingInt64(const char* text);   // leading decimal integer, saturating
uint64_t Text_LeadingHex(const char* text);    // leading hexadecimal integer, optional 0x, wrapping
