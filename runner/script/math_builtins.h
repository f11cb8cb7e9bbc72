#pragma once
// The math family of built-ins: rounding, elementary and trigonometric
// functions, statistics, random numbers, value conversions, geometry and the
// comparison epsilon, with the direct entries compiled code calls without the
// function table. InitMathFunctions registers them together with the string, type-test and array built-ins.
//
// Each body reads its arguments, calls the engine rules of game_math.h and
// writes its result; the caller has released the result and set it undefined.

#include <cstdint>

#include "runner/script/function_table.h"
#include "runner/script/value.h"

// Enters the math, string, type-test and array built-ins in their fixed order.
void InitMathFunctions();

#define MATH_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
MATH_BUILTIN(F_Random);
MATH_BUILTIN(F_RandomRange);
MATH_BUILTIN(F_IRandom);
MATH_BUILTIN(F_IRandomRange);
MATH_BUILTIN(F_RandomSetSeed);
MATH_BUILTIN(F_RandomGetSeed);
MATH_BUILTIN(F_RandomUseOldVersion);
MATH_BUILTIN(F_Randomize);
MATH_BUILTIN(F_Abs);
MATH_BUILTIN(F_Round);
MATH_BUILTIN(F_Floor);
MATH_BUILTIN(F_Ceil);
MATH_BUILTIN(F_Sign);
MATH_BUILTIN(F_Frac);
MATH_BUILTIN(F_Sqrt);
MATH_BUILTIN(F_Sqr);
MATH_BUILTIN(F_Exp);
MATH_BUILTIN(F_Ln);
MATH_BUILTIN(F_Log2);
MATH_BUILTIN(F_Log10);
MATH_BUILTIN(F_Sin);
MATH_BUILTIN(F_Cos);
MATH_BUILTIN(F_Tan);
MATH_BUILTIN(F_ArcSin);
MATH_BUILTIN(F_ArcCos);
MATH_BUILTIN(F_ArcTan);
MATH_BUILTIN(F_ArcTan2);
MATH_BUILTIN(F_DSin);
MATH_BUILTIN(F_DCos);
MATH_BUILTIN(F_DTan);
MATH_BUILTIN(F_DArcSin);
MATH_BUILTIN(F_DArcCos);
MATH_BUILTIN(F_DArcTan);
MATH_BUILTIN(F_DArcTan2);
MATH_BUILTIN(F_DegToRad);
MATH_BUILTIN(F_RadToDeg);
MATH_BUILTIN(F_Power);
MATH_BUILTIN(F_LogN);
MATH_BUILTIN(F_Min);
MATH_BUILTIN(F_Max);
MATH_BUILTIN(F_Mean);
MATH_BUILTIN(F_Median);
MATH_BUILTIN(F_Choose);
MATH_BUILTIN(F_Clamp);
MATH_BUILTIN(F_Lerp);
MATH_BUILTIN(F_Real);
MATH_BUILTIN(F_Bool);
MATH_BUILTIN(F_String);
MATH_BUILTIN(F_Int64);
MATH_BUILTIN(F_Ptr);
MATH_BUILTIN(F_PointDistance);
MATH_BUILTIN(F_PointDirection);
MATH_BUILTIN(F_LengthDirX);
MATH_BUILTIN(F_LengthDirY);
MATH_BUILTIN(F_PointDistance3D);
MATH_BUILTIN(F_DotProduct);
MATH_BUILTIN(F_DotProduct3D);
MATH_BUILTIN(F_DotProductNormalised);
MATH_BUILTIN(F_DotProduct3DNormalised);
MATH_BUILTIN(F_MathSetEpsilon);
MATH_BUILTIN(F_MathGetEpsilon);
MATH_BUILTIN(F_AngleDifference);
#undef MATH_BUILTIN

// A new text of the value as RValue_AppendText prints it, allocated through
// the memory manager; the caller frees it (MemoryManager_Free).
char* RValue_ToText(const RValue* v);

// Direct entries: the same results as the registered built-ins, on plain
// machine values; they allocate nothing.
double Direct_Random(double x);
int64_t Direct_IRandom(int32_t n);
double Direct_Abs(double x);
double Direct_Sign(double x);
double Direct_DegToRad(double x);
float Direct_PointDirection(float x1, float y1, float x2, float y2);
float Direct_LengthDirX(float len, float dir);
float Direct_LengthDirY(float len, float dir);
// argc and args as the registered forms; args holds pointers to the values.
RValue& Direct_Min(RValue& result, int argc, RValue** args);
RValue& Direct_Max(RValue& result, int argc, RValue** args);
// argc is at least 1.
RValue& Direct_Choose(RValue& result, int argc, RValue** args);
