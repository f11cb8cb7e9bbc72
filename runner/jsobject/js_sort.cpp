/*
 * Partitions a range of values around its middle element, recurses into the shorter side and loops
 * on the longer one until nothing is left to split. A stop code from the comparison is returned at
 * once through every level of recursion, so a sort that ends early leaves the range partly
 * ordered. JS_SortCompareCall is one source of such codes: it runs a script function and passes a
 * failed call's status through JS_SortResultCode.
 */
#include "runner/jsobject/js_sort.h"

#include <cmath>
#include <utility>

#include "runner/jsobject/js_convert.h"
#include "runner/jsobject/js_function.h"
#include "runner/script/object_base.h"

namespace {

void Swap(RValue* values, int i, int j) { std::swap(values[i], values[j]); }

}  // namespace

int JS_SortRange(RValue* values, int lo, int hi, void* context, JSSortCompare compare, bool undefinedLast)
{
    const auto undefined = [values](int i) { return RValue_Kind(values[i]) == KIND_UNDEFINED; };
    // The smaller part recurses, the larger one loops: the depth stays
    // logarithmic whatever the comparison answers.
    while (lo < hi) {
        // Taking the middle value as pivot splits an already sorted range evenly. For lo 4 and hi
        // 9 it is index 6, and this form of the sum cannot overflow.
        Swap(values, lo, lo + (hi - lo) / 2);
        const bool pivotUndefined = undefinedLast && undefined(lo);
        // While the scan runs, lo + 1 ... last sort before the pivot and last + 1 ... i - 1 do
        // not. A pivot 5 followed by 8 3 9 4 becomes 5 3 4 9 8 with last at lo + 2, and the swap
        // after the loop gives 4 3 5 9 8.
        int last = lo;
        for (int i = lo + 1; i <= hi; ++i) {
            int r;
            if (undefinedLast && undefined(i)) r = 1;
            else if (pivotUndefined) r = -1;
            else r = compare(context, &values[i], &values[lo]);
            // Both stop codes are negative, so they must be caught before the test below takes
            // them for "sorts before the pivot".
            if (r == JS_SORT_EXCEPTION || r == JS_SORT_NOT_CALLABLE) return r;
            if (r < 0) Swap(values, ++last, i);
        }
        Swap(values, lo, last);
        // After an undefined pivot, last + 1 ... hi holds undefined values
        // only: each round there compares nothing, swaps its first place
        // with its middle one and goes on with the rest.
        const auto permuteUndefined = [values](int from, int to) {
            for (; from < to; ++from) Swap(values, from, from + (to - from) / 2);
        };
        if (last - lo < hi - last) {
            const int r = JS_SortRange(values, lo, last - 1, context, compare, undefinedLast);
            if (r != 0) return r;
            if (pivotUndefined) {
                permuteUndefined(last + 1, hi);
                return 0;
            }
            lo = last + 1;
        } else {
            if (pivotUndefined) {
                permuteUndefined(last + 1, hi);
            } else {
                const int r = JS_SortRange(values, last + 1, hi, context, compare, undefinedLast);
                if (r != 0) return r;
            }
            hi = last - 1;
        }
    }
    return 0;
}

int JS_SortResultCode(int status)
{
    if (status == JS_FAILED) return JS_SORT_NOT_CALLABLE;
    if (status == JS_PROPAGATE) return JS_SORT_EXCEPTION;
    return 0;
}

int JS_SortCompareCall(const RValue* function, RValue* a, RValue* b)
{
    RValue args[2] = {*a, *b};
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    const int status = JS_CallIfCallable(nullptr, &result, function, 2, args);
    if (status != JS_OK) {
        RValue_Release(&result);
        return JS_SortResultCode(status);
    }
    double d = RValue_Kind(result) == KIND_INT32 ? result.v32 : RValue_Kind(result) == KIND_INT64 ? static_cast<double>(result.v64) : result.val;
    RValue_Release(&result);
    int32_t i = INT32_MIN;
    // Converting NaN or an out-of-range double to int32_t is undefined, so those keep INT32_MIN
    // and answer -1. Fractions are cut towards zero: 0.5 and -0.5 both count as equal.
    if (!std::isnan(d) && d > -2147483649.0 && d < 2147483648.0) i = static_cast<int32_t>(std::trunc(d));
    return i < 0 ? -1 : i > 0 ? 1 : 0;
}
