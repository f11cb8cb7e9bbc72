// Number objects, Number.prototype and the Math object.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "runner/jsobject/js_builtins.h"
#include "runner/jsobject/js_convert.h"
#include "runner/jsobject/js_exception.h"
#include "runner/jsobject/js_function.h"
#include "runner/jsobject/js_object.h"
#include "runner/object/variable_access.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/object_base.h"
#include "runner/script/shared_string.h"

namespace {

// Raw cached pointer. Read it through JS_NumberPrototype(), which also checks that the object is
// still in the object table.
ZBObjectBase* g_numberPrototype = nullptr;

// Builds one fixed NaN, sign bit clear and every fraction bit set, so the pattern does not depend
// on the C library.
double NaNValue()
{
    const uint64_t bits = 0x7fffffffffffffffull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Copies the bits with memcpy because reading them through a cast pointer would break the aliasing
// rules. FromBits(1) is the smallest positive denormal, about 4.94e-324.
double FromBits(uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The number a text conversion of the runtime gives.
std::string NumberText(double d)
{
    RValue v = RValue_MakeReal(d);
    std::string text;
    JS_TextOf(&v, &text);
    return text;
}

// The receiver's "[[PrimitiveValue]]" as a number; false when it has none.
bool ThisNumber(CInstance* self, double* d)
{
    const RValue* v = JS_PrimitiveValue(JS_Receiver(self));
    if (v == nullptr) return false;
    const uint32_t k = RValue_Kind(*v);
    // Strings, objects and the like are refused here. A bool passes and is read from val, as a
    // number is.
    if (k != KIND_NUMBER && k != KIND_INT32 && k != KIND_INT64 && k != KIND_BOOL) return false;
    *d = k == KIND_INT32 ? v->v32 : k == KIND_INT64 ? static_cast<double>(v->v64) : v->val;
    return true;
}

// Number(x) called as a plain function: no argument gives 0, and a failed conversion leaves result
// untouched.
void NumberCall(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        JS_SetResultNumber(result, 0);
        return;
    }
    RValue n = RValue_MakeReal(0);
    const int status = JS_ToNumber(&n, &args[0]);
    // Throws for JS_FAILED alone; another status that is not JS_OK just returns, as for
    // JS_PROPAGATE in the constructor.
    if (status == JS_FAILED) JS_ThrowTypeError("Could not convert to a number");
    if (status != JS_OK) return;
    JS_SetResultNumber(result, n.val);
}

void NumberConstruct(RValue& result, CScriptRef*, int argc, RValue* args) { JS_NewNumberObject(result, nullptr, nullptr, argc, args); }

// Needs both the class name and a numeric primitive value. Number.prototype itself passes, because
// JS_InitNumberObject gives it the class "Number" and the value 0.
void ValueOf(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    double d = 0;
    if (!JS_HasClass(JS_Receiver(self), "Number") || !ThisNumber(self, &d)) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    JS_SetResultNumber(result, d);
}

void ToLocaleString(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    double d = 0;
    if (!JS_HasClass(JS_Receiver(self), "Number") || !ThisNumber(self, &d)) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    JS_SetResultString(result, NumberText(d).c_str());
}

void ToStringMethod(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    double v = 0;
    if (!JS_HasClass(JS_Receiver(self), "Number") || !ThisNumber(self, &v)) {
        JS_ThrowTypeError("Cannot use Number.prototype.toString on an object which is not of type Number.");
        return;
    }
    int radix = 10;
    // The radix is read when it is the sole argument; otherwise, or when it is undefined, it stays
    // 10.
    if (argc == 1 && RValue_Kind(args[0]) != KIND_UNDEFINED) {
        const double r = JS_ToInteger(&args[0]);
        // Converting a double outside the int range is undefined behaviour, so such a radix, NaN
        // included, becomes 0 and fails the range test below.
        radix = std::fabs(r) < 2147483648.0 ? static_cast<int>(r) : 0;
        if (radix < 2 || radix > 36) {
            JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
            return;
        }
    }
    // NaN and the infinities have no digits to convert, so they share the runtime's own text with
    // radix 10.
    if (radix == 10 || std::isnan(v) || std::isinf(v)) {
        JS_SetResultString(result, NumberText(v).c_str());
        return;
    }
    char buffer[1280] = {};
    std::string text;
    double integer = 0;
    // Sign, integer part and fraction are written separately: -10.5 in radix 2 yields '-', then
    // the digits of 10, then '.' and the digits of 0.5. Negative zero gets no sign, since v < 0 is
    // false for it.
    const double fraction = std::modf(std::fabs(v), &integer);
    if (v < 0) text += '-';
    if (integer == 0) {
        text += '0';
    } else {
        // Radix 2 needs the most room: a finite double is below 2^1024, so its integer part has at
        // most 1024 digits, which fits in 1100.
        JS_WriteRadixInteger(integer, radix, buffer, 1100);
        text += buffer;
    }
    if (fraction != 0) {
        text += '.';
        JS_WriteRadixFraction(fraction, radix, buffer, 160);
        text += buffer;
    }
    JS_SetResultString(result, text.c_str());
}

// The digits argument of toFixed and toExponential; false after throwing.
bool Digits(int argc, RValue* args, double fallback, bool undefinedIsFallback, const char* message, int* digits)
{
    double d = fallback;
    // With undefinedIsFallback an explicit undefined counts as a missing argument; without it,
    // undefined goes through JS_ToInteger like other values.
    if (argc >= 1 && !(undefinedIsFallback && RValue_Kind(args[0]) == KIND_UNDEFINED)) d = JS_ToInteger(&args[0]);
    // Accepts 0 to 20, both ends included. The upper bound also keeps the callers' fixed print
    // buffers large enough.
    if (d < 0 || d > 20) {
        JS_ThrowRangeError(message);
        return false;
    }
    *digits = static_cast<int>(d);
    return true;
}

// The digit count is checked before the receiver, so a bad count throws even when the receiver
// holds no number. A receiver without a number leaves result as it was.
void ToFixed(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    int digits = 0;
    if (!Digits(argc, args, 0, false, "Number.prototype.toFixed fraction digits should be >= 1 and <= 20", &digits)) return;
    double v = 0;
    if (!ThisNumber(self, &v)) return;
    if (std::isnan(v)) {
        JS_SetResultString(result, "NaN");
        return;
    }
    // Large values and the infinities use the runtime's text. Below this limit the output has at
    // most a sign, 21 integer digits, a point and 20 decimals, 43 characters in all.
    if (std::fabs(v) >= 1e21) {
        JS_SetResultString(result, NumberText(v).c_str());
        return;
    }
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%.*f", digits, v);
    JS_SetResultString(result, buffer);
}

// Prints in the C exponent form, with at least two exponent digits: 12345 with 2 digits gives
// "1.23e+04". A missing or undefined count means 5 digits.
void ToExponential(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    int digits = 0;
    if (!Digits(argc, args, 5, true, "Number.prototype.toExponential fraction digits should be >= 1 and <= 20", &digits)) return;
    double v = 0;
    if (!ThisNumber(self, &v)) return;
    if (std::isnan(v)) {
        JS_SetResultString(result, "NaN");
        return;
    }
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%.*e", digits, v);
    JS_SetResultString(result, buffer);
}

void ToPrecision(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    double v = 0;
    if (!ThisNumber(self, &v)) return;
    if (std::isnan(v)) {
        JS_SetResultString(result, "NaN");
        return;
    }
    if (argc < 1 || RValue_Kind(args[0]) == KIND_UNDEFINED) {
        JS_SetResultString(result, NumberText(v).c_str());
        return;
    }
    const double p = JS_ToInteger(&args[0]);
    if (p < 1 || p > 20) {
        JS_ThrowRangeError("Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
        return;
    }
    const int precision = static_cast<int>(p);
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, v);
    const int length = static_cast<int>(std::strlen(buffer));
    // %g drops trailing zeros, so a short result without a point is printed again with decimals.
    // For 5 at precision 3 the first pass gives "5", length 1, and the second uses 3 - 1 = 2
    // decimals for "5.00".
    if (precision > length && std::strchr(buffer, '.') == nullptr) {
        std::snprintf(buffer, sizeof buffer, "%.*f", precision - length, v);
    }
    JS_SetResultString(result, buffer);
}

// ---- Math ----

// The argument as a number; false after throwing.
bool MathArgument(RValue* args, int i, double* d)
{
    RValue n = RValue_MakeReal(0);
    const int status = JS_ToNumber(&n, &args[i]);
    // The kind is tested as well as the status because n.val is read next as a double.
    if (status != JS_OK || RValue_Kind(n) != KIND_NUMBER) {
        if (status == JS_FAILED) JS_ThrowTypeError("NoMessage");
        return false;
    }
    *d = n.val;
    return true;
}

double RoundHalfEven(double x)
{
    if (!std::isfinite(x)) return -2147483648.0;
    const double r = std::nearbyint(x);
    if (r < -2147483648.0 || r > 2147483647.0) return -2147483648.0;
    return r;
}

// Makes one native callback per math function: F is a template argument, so the instance is a
// plain function pointer that fits the table in JS_InitMathObject. Without an argument the result
// is NaN; extra arguments are ignored.
template <double (*F)(double)>
void Unary(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        JS_SetResultNumber(result, NaNValue());
        return;
    }
    double x = 0;
    if (!MathArgument(args, 0, &x)) return;
    JS_SetResultNumber(result, F(x));
}

// Plain double functions for Unary to take as template arguments; the <cmath> names are overloaded
// for several types.
double Abs(double x) { return std::fabs(x); }
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Ceil(double x) { return std::ceil(x); }
double Cos(double x) { return std::cos(x); }
double Exp(double x) { return std::exp(x); }
double Floor(double x) { return std::floor(x); }
double Log(double x) { return std::log(x); }
double Sin(double x) { return std::sin(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Tan(double x) { return std::tan(x); }

// The first argument is y, the second x. The || stops at the first failed conversion, so at most
// one error is thrown.
void Atan2(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) {
        JS_SetResultNumber(result, NaNValue());
        return;
    }
    double y = 0;
    double x = 0;
    if (!MathArgument(args, 0, &y) || !MathArgument(args, 1, &x)) return;
    JS_SetResultNumber(result, std::atan2(y, x));
}

// Starts from the infinity that loses against other numbers, so Math.max() without arguments gives
// -Infinity and Math.min() gives Infinity.
void Extreme(RValue& result, int argc, RValue* args, bool max)
{
    double r = max ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    for (int i = 0; i < argc; ++i) {
        double x = 0;
        if (!MathArgument(args, i, &x)) return;
        // Once NaN is found it stays the result, but later arguments are still converted so that
        // their errors surface: max(1, NaN, 3) converts the 3 and returns NaN.
        if (std::isnan(r)) continue;
        if (std::isnan(x) || (max ? x > r : x < r)) r = x;
    }
    JS_SetResultNumber(result, r);
}

void Max(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Extreme(result, argc, args, true); }
void Min(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Extreme(result, argc, args, false); }

// Settles the special cases before calling std::pow, which differs in some: C gives 1 for a base
// of 1 with a NaN or infinite exponent, while this gives NaN. The order counts too, as a zero
// exponent is tested before a NaN base and so gives 1.
double Power(double x, double y)
{
    const auto isInteger = [](double d) {
        // The range test comes first because casting a double outside int32 is undefined.
        return std::fabs(d) < 2147483648.0 && static_cast<double>(static_cast<int32_t>(d)) == d;
    };
    const auto isOdd = [&](double d) { return isInteger(d) && (static_cast<int32_t>(d) & 1) != 0; };
    const double inf = std::numeric_limits<double>::infinity();
    if (std::isnan(y)) return NaNValue();
    if (y == 0) return 1;
    if (std::isnan(x)) return NaNValue();
    if (std::isinf(y)) {
        const double a = std::fabs(x);
        // The base's sign does not matter for an infinite exponent: -2 to +infinity gives
        // infinity, and 0.5 to +infinity gives 0.
        if (a > 1) return y > 0 ? inf : 0;
        if (a == 1) return NaNValue();
        return y > 0 ? 0 : inf;
    }
    if (x == inf) return y > 0 ? inf : 0;
    if (x == -inf) {
        if (y > 0) return isOdd(y) ? -inf : inf;
        return isOdd(y) ? -0.0 : 0.0;
    }
    // Both zeros compare equal to 0, so signbit tells them apart. For -0 the exponent's parity
    // decides the sign: -0 to the power -3 is -infinity, to the power -2 it is +infinity.
    if (x == 0 && !std::signbit(x)) return y > 0 ? 0 : inf;
    if (x == 0) {
        if (y > 0) return isOdd(y) ? -0.0 : 0.0;
        return isOdd(y) ? -inf : inf;
    }
    // A negative base with a fractional exponent has no real result.
    if (x < 0 && !isInteger(y)) return NaNValue();
    return std::pow(x, y);
}

void Pow(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) {
        JS_SetResultNumber(result, NaNValue());
        return;
    }
    double x = 0;
    double y = 0;
    // The exponent is converted before the base, so its error is the one raised when both would
    // fail.
    if (!MathArgument(args, 1, &y) || !MathArgument(args, 0, &x)) return;
    JS_SetResultNumber(result, Power(x, y));
}

void Random(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Fifteen random bits over 32767: both ends possible, whatever the C
    // library's own range.
    JS_SetResultNumber(result, static_cast<double>(std::rand() % 32768) / 32767.0);
}

}  // namespace

double JS_MathPow(double x, double y) { return Power(x, y); }

// A negative table index counts as no prototype, so callers get null instead of a stale object.
ZBObjectBase* JS_NumberPrototype() { return g_numberPrototype != nullptr && g_numberPrototype->m_tableIndex >= 0 ? g_numberPrototype : nullptr; }
// May push null, so the code that walks the roots has to accept null entries.
void JS_NumberRoots(std::vector<ZBObjectBase*>& roots) { roots.push_back(g_numberPrototype); }
void JS_ResetNumberObjects() { g_numberPrototype = nullptr; }

void JS_NewNumberObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    double d = 0;
    if (argc >= 1) {
        RValue n = RValue_MakeReal(0);
        const int status = JS_ToNumber(&n, &args[0]);
        // Leaves before the new object replaces result, so a propagating error does not disturb
        // it.
        if (status == JS_PROPAGATE) return;
        d = RValue_Kind(n) == KIND_NUMBER ? n.val : NaNValue();
    }
    ZBObjectBase* o = JS_NewStandardObject(&result);
    o->m_className = "Number";
    // Without a live Number prototype the object keeps the general one from JS_NewStandardObject.
    if (JS_NumberPrototype() != nullptr) o->m_prototype = JS_NumberPrototype();
    // Attributes 0 make the value read-only and hidden from enumeration; property iterators also
    // skip names that begin with "[[" by default.
    JS_DefineNumber(o, "[[PrimitiveValue]]", d, 0);
}

// Links both ways: the prototype's "constructor" is the function, and the function's internal slot
// 0 holds the prototype. The prototype is cached first, and objects made by JS_NewNumberObject
// afterwards pick it up.
void JS_InitNumberObject()
{
    ZBObjectBase* p = JS_NewStandardObject();
    p->m_className = "Number";
    g_numberPrototype = p;
    JS_DefineMethod(p, "toString", ToStringMethod, 0);
    JS_DefineMethod(p, "toLocaleString", ToLocaleString, 0);
    JS_DefineMethod(p, "valueOf", ValueOf, 0);
    JS_DefineMethod(p, "toFixed", ToFixed, 1);
    JS_DefineMethod(p, "toExponential", ToExponential, 1);
    JS_DefineMethod(p, "toPrecision", ToPrecision, 1);
    JS_DefineNumber(p, "[[PrimitiveValue]]", 0, 0);
    CScriptRef* c = JS_NewNativeFunction(NumberCall, 0, false);
    JS_SetNativeConstruct(c, NumberConstruct);
    JS_DefineValue(p, "constructor", JS_ObjectValue(c), 0);
    // Given as bits to be exact: the largest finite double here, the smallest positive denormal on
    // the next line.
    JS_DefineNumber(c, "MAX_VALUE", FromBits(0x7FEFFFFFFFFFFFFFull), 0);
    JS_DefineNumber(c, "MIN_VALUE", FromBits(1), 0);
    JS_DefineNumber(c, "NaN", NaNValue(), 0);
    JS_DefineNumber(c, "NEGATIVE_INFINITY", -std::numeric_limits<double>::infinity(), 0);
    JS_DefineNumber(c, "POSITIVE_INFINITY", std::numeric_limits<double>::infinity(), 0);
    c->m_prototype = JS_ObjectPrototype();
    JS_SetInternalObject(c, JS_INTERNAL_SLOT0, p, JS_ATTR_METHOD);
    if (g_pGlobal != nullptr) JS_DefineValue(g_pGlobal, "Number", JS_ObjectValue(c), 0);
}

void JS_InitMathObject()
{
    ZBObjectBase* m = JS_NewStandardObject();
    m->m_className = "Math";
    static const struct {
        const char* name;
        double value;
    } kConstants[] = {
        {"E", 2.718281828459045},     {"LN10", 2.302585092994046},   {"LN2", 0.6931471805599453},
        {"LOG2E", 1.4426950408889634}, {"LOG10E", 0.4342944819032518}, {"PI", 3.141592653589793},
        {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951},
    };
    for (const auto& k : kConstants) JS_DefineNumber(m, k.name, k.value, 0);
    static const struct {
        const char* name;
        JSNativeCallback body;
    } kFunctions[] = {
        {"abs", Unary<Abs>}, {"acos", Unary<Acos>}, {"asin", Unary<Asin>}, {"atan", Unary<Atan>},
        {"atan2", Atan2},   {"ceil", Unary<Ceil>},  {"cos", Unary<Cos>},   {"exp", Unary<Exp>},
        {"floor", Unary<Floor>}, {"log", Unary<Log>}, {"max", Max},        {"min", Min},
        {"pow", Pow},       {"random", Random},     {"round", Unary<RoundHalfEven>}, {"sin", Unary<Sin>},
        {"sqrt", Unary<Sqrt>}, {"tan", Unary<Tan>},
    };
    // A new function needs just a table row; those with one double argument can go through Unary
    // for conversion and the missing-argument case.
    for (const auto& f : kFunctions) JS_DefineMethod(m, f.name, f.body, 0, 0);
    if (g_pGlobal != nullptr) JS_DefineValue(g_pGlobal, "Math", JS_ObjectValue(m), 0);
}
