#pragma once
// The in-place quicksort behind Array.prototype.sort. A comparison answers
// negative when a sorts before b, 0 or positive otherwise, or a stop code:
// -5 the compare function is not callable, -4 an exception is propagating.

#include "runner/script/value.h"

inline constexpr int JS_SORT_NOT_CALLABLE = -5;
inline constexpr int JS_SORT_EXCEPTION = -4;

using JSSortCompare = int (*)(void* context, RValue* a, RValue* b);

// 0, or the stop code that ended the sort. With undefinedLast the caller
// promises that compare answers 1 for an undefined first value and -1 for
// an undefined second one, with no other effect: those comparisons are not
// made, and a range known to hold only undefined values is permuted as the
// partitioning would permute it in one pass (a run of holes is not
// quadratic). The order produced is the same either way.
int JS_SortRange(RValue* values, int lo, int hi, void* context, JSSortCompare compare, bool undefinedLast = false);
// A script compare function (context: the function value) as a comparison.
int JS_SortCompareCall(const RValue* function, RValue* a, RValue* b);
int JS_SortResultCode(int status);
