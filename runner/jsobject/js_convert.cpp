/*
 * Implements the script conversions and comparisons on RValue. F_JS_ToPrimitive is the hub:
 * objects go through JS_Object_DefaultValue, which calls their valueOf or toString, and the
 * string, number and comparison routines then work on the primitive that comes back. Conversions
 * that can fail return a status: JS_OK, JS_FAILED when no result can be had, or JS_PROPAGATE when
 * a script call must be unwound. Script code can re-enter these routines, so a shared depth
 * counter bounds the nesting.
 */
#include "runner/jsobject/js_convert.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "runner/core/console.h"
#include "runner/jsobject/js_builtins.h"
#include "runner/jsobject/js_exception.h"
#include "runner/jsobject/js_function.h"
#include "runner/jsobject/js_object.h"
#include "runner/script/number_text.h"
#include "runner/script/object_base.h"
#include "runner/script/shared_string.h"
#include "runner/script/text_to_number.h"
#include "runner/script/utf8.h"
#include "runner/script/value_convert.h"
#include "runner/script/vm_error.h"

namespace {

// Conversions that call toString/valueOf may re-enter themselves through
// script code; past this depth a conversion fails instead of exhausting the
// native stack.
constexpr int kMaxConversionDepth = 200;
int g_conversionDepth = 0;

// Counts nested conversions for the life of a scope. The counter rises even when ok is false, so
// the destructor's decrement balances it; the holder must test ok and leave.
struct DepthGuard {
    bool ok;
    DepthGuard() : ok(g_conversionDepth < kMaxConversionDepth) { ++g_conversionDepth; }
    ~DepthGuard() { --g_conversionDepth; }
};

bool IsNumberKind(uint32_t k) { return k == KIND_NUMBER || k == KIND_INT32 || k == KIND_INT64; }

// The default branch reads val, so the argument must be of a kind that keeps its number there. An
// int64 above 2^53 can lose its lowest digits in the double.
double NumberOf(const RValue* v)
{
    switch (RValue_Kind(*v)) {
    case KIND_INT32: return v->v32;
    case KIND_INT64: return static_cast<double>(v->v64);
    default: return v->val;
    }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

const char* Text(const RValue* v)
{
    const char* t = RValue_GetString(v);
    return t != nullptr ? t : "";
}

// The number arrives already worked out, so out may be the very value it was read from, even a
// string that this release gives up.
void SetNumber(RValue* out, double d)
{
    RValue_Release(out);
    *out = RValue_MakeReal(d);
}

}  // namespace

bool JS_ToBoolean(const RValue* v)
{
    switch (RValue_Kind(*v)) {
    case KIND_NUMBER: return !(v->val == 0.0 || std::isnan(v->val));
    case KIND_INT32: return v->v32 != 0;
    case KIND_INT64: return v->v64 != 0;
    case KIND_STRING: return Text(v)[0] != '\0';
    // Objects are true without a look inside, so a Boolean wrapper around false is true as well.
    case KIND_OBJECT: return true;
    case KIND_UNDEFINED:
    case KIND_NULL: return false;
    case KIND_BOOL: return v->val != 0.0;
    default:
        VM_RuntimeError("unhandled type (%d) for JS_ToBoolean", static_cast<int>(RValue_Kind(*v)));
        return false;
    }
}

bool JS_IsPrimitive(const RValue* v)
{
    switch (RValue_Kind(*v)) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_UNDEFINED:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_NULL:
    case KIND_BOOL: return true;
    default: return false;
    }
}

bool JS_IsCallableObject(const ZBObjectBase* object) { return object != nullptr && object->m_kind == OBJECT_KIND_SCRIPTREF; }

bool JS_IsCallable(const RValue* v)
{
    switch (RValue_Kind(*v)) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_UNDEFINED:
    case KIND_UNSET:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_NULL:
    case KIND_BOOL: return false;
    case KIND_OBJECT: return JS_IsCallableObject(v->pObj);
    default:
        VM_RuntimeError("unhandled type for JS_IsCallable %d", static_cast<int>(RValue_Kind(*v)));
        return false;
    }
}

bool JS_KindsDiffer(uint32_t a, uint32_t b)
{
    if (a == b) return false;
    // The number kinds and KIND_BOOL form one group, so an int32 5 and a real 5 go on to be
    // compared by value, while 5 and "5" differ at once.
    const auto group = [](uint32_t k) { return IsNumberKind(k) || k == KIND_BOOL; };
    return !(group(a) && group(b));
}

bool JS_IsNonFinite(const double* d) { return !std::isfinite(*d); }
bool JS_IsSignClear(double d) { return !std::signbit(d); }

int F_JS_ToObject(RValue* out, const RValue* v)
{
    switch (RValue_Kind(*v)) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_STRING:
    case KIND_BOOL: {
        // The wrapper objects of Number, String and Boolean.
        RValue argument = *v;
        RValue wrapped = RValue_MakeKind(KIND_UNDEFINED);
        const uint32_t k = RValue_Kind(*v);
        if (k == KIND_STRING) {
            JS_NewStringObject(wrapped, nullptr, nullptr, 1, &argument);
        } else if (k == KIND_BOOL) {
            JS_NewBooleanObject(wrapped, nullptr, nullptr, 1, &argument);
        } else {
            JS_NewNumberObject(wrapped, nullptr, nullptr, 1, &argument);
        }
        // A maker that leaves no object has failed. The status tells a script exception under way
        // from a plain failure, and out keeps its old value.
        if (RValue_Kind(wrapped) != KIND_OBJECT) {
            RValue_Release(&wrapped);
            return JS_IsUnwinding() ? JS_PROPAGATE : JS_FAILED;
        }
        RValue_Release(out);
        *out = wrapped;
        return JS_OK;
    }
    case KIND_OBJECT: {
        RValue copy;
        // Copied before out is released, because out may be v itself.
        RValue_Copy(&copy, v);
        RValue_Release(out);
        *out = copy;
        return JS_OK;
    }
    case KIND_UNDEFINED:
    // Nothing is thrown here for undefined and null; a caller that wants an error must raise it on
    // JS_FAILED.
    case KIND_NULL: return JS_FAILED;
    default:
        VM_RuntimeError("unhandled type (%d) for F_JS_ToObject", static_cast<int>(RValue_Kind(*v)));
        return JS_FAILED;
    }
}

int JS_Object_DefaultValue(ZBObjectBase* object, RValue* out, int preferred)
{
    DepthGuard guard;
    if (!guard.ok) return JS_FAILED;
    bool stringFirst = preferred == 1;
    // 1 asks for toString first; 0, 7 and 10 ask for valueOf first. With any other number the
    // class decides, and only Date objects start with toString.
    if (preferred != 0 && preferred != 1 && preferred != 7 && preferred != 10) {
        stringFirst = object != nullptr && object->m_className != nullptr && std::strcmp(object->m_className, "Date") == 0;
    }
    const char* order[2] = {stringFirst ? "toString" : "valueOf", stringFirst ? "valueOf" : "toString"};
    // Each name gets one try: a missing or uncallable method, or one that returns an object, moves
    // on to the next name. When neither gives a primitive the answer is JS_FAILED, with out
    // untouched.
    for (const char* name : order) {
        RValue method = RValue_MakeKind(KIND_UNDEFINED);
        JS_GetProperty(object, &method, name);
        if (JS_IsCallable(&method)) {
            RValue result = RValue_MakeKind(KIND_UNDEFINED);
            const int status = JS_CallFunction(object, &result, static_cast<CScriptRef*>(method.pObj), 0, nullptr);
            RValue_Release(&method);
            if (status == JS_PROPAGATE) {
                RValue_Release(&result);
                return JS_PROPAGATE;
            }
            if (JS_IsPrimitive(&result)) {
                RValue_Release(out);
                *out = result;
                return JS_OK;
            }
            RValue_Release(&result);
        } else {
            RValue_Release(&method);
        }
    }
    return JS_FAILED;
}

int F_JS_ToPrimitive(RValue* out, const RValue* v, int preferred)
{
    if (JS_IsPrimitive(v)) {
        RValue copy;
        RValue_Copy(&copy, v);
        RValue_Release(out);
        *out = copy;
        return JS_OK;
    }
    if (RValue_Kind(*v) == KIND_OBJECT) {
        // An object value with a null pointer counts as null, so later steps turn it into "null"
        // or 0 without calling a method.
        if (v->pObj == nullptr) {
            RValue_Release(out);
            *out = RValue_MakeKind(KIND_NULL);
            return JS_OK;
        }
        return JS_Object_DefaultValue(v->pObj, out, preferred);
    }
    VM_RuntimeError("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(RValue_Kind(*v)));
    return JS_FAILED;
}

// Overwrites out without releasing it, unlike JS_ToNumber, so out must hold nothing that needs a
// release and must not be v. When an object's conversion fails, out stays KIND_UNSET; a kind not
// listed here still gives a text and JS_OK.
int JS_ToString(RValue* out, const RValue* v)
{
    *out = RValue_MakeKind(KIND_UNSET);
    const uint32_t k = RValue_Kind(*v);
    if (IsNumberKind(k)) {
        const double d = NumberOf(v);
        if (std::isnan(d)) {
            RValue_CreateString(out, "NaN");
        } else if (std::isinf(d)) {
            RValue_CreateString(out, d > 0 ? "Infinity" : "-Infinity");
        } else if (d == 0.0) {
            // Also reached by -0.0, which therefore loses its sign in the text.
            RValue_CreateString(out, "0");
        } else {
            char buffer[256];
            Number_ToShortestText(buffer, &d, 0, sizeof buffer);
            RValue_CreateString(out, buffer);
        }
        return JS_OK;
    }
    switch (k) {
    case KIND_STRING: RValue_Copy(out, v); return JS_OK;
    case KIND_UNDEFINED: RValue_CreateString(out, "undefined"); return JS_OK;
    case KIND_NULL: RValue_CreateString(out, "null"); return JS_OK;
    case KIND_BOOL: RValue_CreateString(out, v->val != 0.0 ? "true" : "false"); return JS_OK;
    case KIND_OBJECT: {
        RValue p = RValue_MakeKind(KIND_UNDEFINED);
        const int status = F_JS_ToPrimitive(&p, v, 1);
        if (status != JS_OK) {
            RValue_Release(&p);
            return status;
        }
        const int result = JS_ToString(out, &p);
        RValue_Release(&p);
        return result;
    }
    default: RValue_CreateString(out, "[[unknown]]"); return JS_OK;
    }
}

int JS_ToNumber(RValue* out, const RValue* v)
{
    const uint32_t k = RValue_Kind(*v);
    switch (k) {
    case KIND_NUMBER:
    case KIND_BOOL: SetNumber(out, v->val); return JS_OK;
    case KIND_INT32:
    case KIND_INT64: SetNumber(out, NumberOf(v)); return JS_OK;
    case KIND_NULL: SetNumber(out, 0.0); return JS_OK;
    case KIND_UNDEFINED: SetNumber(out, kNaN); return JS_OK;
    case KIND_STRING: SetNumber(out, JS_ToNumber(RValue_GetString(v))); return JS_OK;
    case KIND_OBJECT: {
        RValue p = RValue_MakeKind(KIND_UNDEFINED);
        const int status = F_JS_ToPrimitive(&p, v, 0);
        if (status != JS_OK) {
            RValue_Release(&p);
            return status;
        }
        const int result = JS_ToNumber(out, &p);
        RValue_Release(&p);
        return result;
    }
    // out is left as it was although the status is JS_OK, so callers preset it: JS_ToUint32 with
    // 0, JS_ValueToNumber with NaN.
    default: return JS_OK;
    }
}

int JS_ToUint32(RValue* out, const RValue* v)
{
    RValue n = RValue_MakeReal(0.0);
    const int status = JS_ToNumber(&n, v);
    if (status != JS_OK) return status;
    const double d = n.val;
    uint32_t u = 0;
    // The bound of 2^63 keeps the cast to int64 defined; NaN, infinities and larger values give 0.
    // The cast to 32 bits then wraps: -1 gives 4294967295 and 4294967297 gives 1.
    if (std::isfinite(d) && d != 0.0 && std::fabs(d) < 9.2233720368547758e18) {
        u = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(std::trunc(d))));
    }
    SetNumber(out, static_cast<double>(u));
    return JS_OK;
}

int JS_ToInt32(RValue* out, const RValue* v)
{
    RValue n = RValue_MakeReal(0.0);
    const int status = JS_ToNumber(&n, v);
    if (status != JS_OK) return status;
    const double d = n.val;
    double result = 0.0;
    if (std::isfinite(d) && d != 0.0) {
        const double m = std::floor(std::fabs(d));
        const int64_t i = m < 9.2233720368547758e18 ? static_cast<int64_t>(m) : 0;
        const uint32_t u = static_cast<uint32_t>(static_cast<uint64_t>(d < 0 ? -i : i));
        // Bit patterns from 0x80000000 up stand for negatives: 4294967295 becomes -1 and
        // 2147483648 becomes -2147483648.
        result = u >= 0x80000000u ? static_cast<double>(u) - 4294967296.0 : static_cast<double>(u);
    }
    SetNumber(out, result);
    return JS_OK;
}

bool JS_StrictEquals(const RValue* x, const RValue* y)
{
    const uint32_t kx = RValue_Kind(*x);
    if (JS_KindsDiffer(kx, RValue_Kind(*y))) return false;
    switch (kx) {
    case KIND_UNDEFINED:
    case KIND_NULL: return true;
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64: {
        const double a = NumberOf(x);
        const double b = RValue_ToReal(y);
        return !std::isnan(a) && !std::isnan(b) && a == b;
    }
    case KIND_BOOL: return x->val == RValue_ToReal(y);
    case KIND_STRING: return std::strcmp(Text(x), Text(y)) == 0;
    case KIND_OBJECT: return x->pObj == y->pObj;
    default: return false;
    }
}

int JS_Equals(RValue* result, const RValue* xIn, const RValue* yIn)
{
    DepthGuard guard;
    if (!guard.ok) return JS_FAILED;
    // Plain copies that borrow the caller's contents and are not released here. Integers are then
    // widened to reals so that the kind test below sees one number kind.
    RValue x = *xIn;
    RValue y = *yIn;
    if (RValue_Kind(x) == KIND_INT32 || RValue_Kind(x) == KIND_INT64) x = RValue_MakeReal(NumberOf(&x));
    if (RValue_Kind(y) == KIND_INT32 || RValue_Kind(y) == KIND_INT64) y = RValue_MakeReal(NumberOf(&y));
    const uint32_t kx = RValue_Kind(x);
    const uint32_t ky = RValue_Kind(y);
    // Only val is written, here and below, so the caller must pass a result whose kind is already
    // set to a number.
    result->val = 0.0;
    if (kx == ky) {
        bool eq = false;
        switch (kx) {
        case KIND_UNDEFINED:
        case KIND_NULL: eq = true; break;
        case KIND_NUMBER: eq = !std::isnan(x.val) && !std::isnan(y.val) && x.val == y.val; break;
        case KIND_BOOL: eq = x.val == y.val; break;
        case KIND_STRING: eq = std::strcmp(Text(&x), Text(&y)) == 0; break;
        case KIND_OBJECT: eq = x.pObj == y.pObj; break;
        default: break;
        }
        result->val = eq ? 1.0 : 0.0;
        return JS_OK;
    }
    if ((kx == KIND_UNDEFINED && ky == KIND_NULL) || (kx == KIND_NULL && ky == KIND_UNDEFINED)) {
        result->val = 1.0;
        return JS_OK;
    }
    // One side converted, then compared again.
    const auto compareConverted = [&](bool convertLeft, int how, const char* message) {
        RValue converted = RValue_MakeKind(KIND_UNDEFINED);
        const RValue* source = convertLeft ? &x : &y;
        const int status = how == 0 ? JS_ToNumber(&converted, source) : F_JS_ToPrimitive(&converted, source, 0);
        // A failed conversion is thrown as a TypeError here, whereas JS_PROPAGATE means an
        // exception is already on its way and is handed on as it is.
        if (status == JS_FAILED) {
            RValue_Release(&converted);
            JS_ThrowTypeError(message);
            return JS_FAILED;
        }
        if (status != JS_OK) {
            RValue_Release(&converted);
            return status;
        }
        const int r = convertLeft ? JS_Equals(result, &converted, &y) : JS_Equals(result, &x, &converted);
        RValue_Release(&converted);
        return r;
    };
    if (kx == KIND_NUMBER && ky == KIND_STRING) return compareConverted(false, 0, "Failed to convert right-hand-side of == to a number.");
    if (kx == KIND_STRING && ky == KIND_NUMBER) return compareConverted(true, 0, "Failed to convert left-hand-side of == to a number.");
    // A boolean becomes a number first whatever it faces: true == "1" turns into 1 == "1" and then
    // 1 == 1. This comes before the object cases, so an object on the other side is converted in
    // the next round.
    if (kx == KIND_BOOL) return compareConverted(true, 0, "Failed to convert left-hand-side of == to a number.");
    if (ky == KIND_BOOL) return compareConverted(false, 0, "Failed to convert right-hand-side of == to a number.");
    if ((kx == KIND_NUMBER || kx == KIND_STRING) && ky == KIND_OBJECT) {
        return compareConverted(false, 1, "Failed to convert right-hand-side of == to a primitive.");
    }
    if (kx == KIND_OBJECT && (ky == KIND_NUMBER || ky == KIND_STRING)) {
        return compareConverted(true, 1, "Failed to convert left-hand-side of == to a primitive.");
    }
    // No rule matches, for instance for null == 0, or for null == false once the boolean has
    // become 0; val is still 0 from above.
    return JS_OK;
}

// Answers x < y with 1 or 0, or with undefined when a side is NaN. leftFirst changes only which
// side is converted first, which matters because valueOf and toString can have side effects.
// result is released at the start, so it must be neither x nor y.
int JS_RelationalCompare(RValue* result, const RValue* x, const RValue* y, bool leftFirst)
{
    RValue_Release(result);
    *result = RValue_MakeReal(0.0);
    RValue px = RValue_MakeKind(KIND_UNDEFINED);
    RValue py = RValue_MakeKind(KIND_UNDEFINED);
    const auto cleanup = [&] {
        RValue_Release(&px);
        RValue_Release(&py);
    };
    const RValue* first = leftFirst ? x : y;
    const RValue* second = leftFirst ? y : x;
    RValue* firstOut = leftFirst ? &px : &py;
    RValue* secondOut = leftFirst ? &py : &px;
    for (int i = 0; i < 2; ++i) {
        const int status = F_JS_ToPrimitive(i == 0 ? firstOut : secondOut, i == 0 ? first : second, 0);
        if (status == JS_FAILED) {
            cleanup();
            JS_ThrowTypeError("Comparison failed to convert left argument to primitive value.");
            return JS_FAILED;
        }
        if (status != JS_OK) {
            cleanup();
            return status;
        }
    }
    if (RValue_Kind(px) == KIND_STRING && RValue_Kind(py) == KIND_STRING) {
        const char* a = Text(&px);
        const char* b = Text(&py);
        const size_t la = std::strlen(a);
        const size_t lb = std::strlen(b);
        // Equal texts, or b being a prefix of a, mean not less: "ab" < "a" is 0. The next test is
        // the mirror image, so "a" < "ab" is 1.
        if (lb <= la && std::strncmp(a, b, lb) == 0) {
            result->val = 0.0;
        } else if (la <= lb && std::strncmp(a, b, la) == 0) {
            result->val = 1.0;
        } else {
            const char* pa = a;
            const char* pb = b;
            double r = 1.0;
            bool decided = false;
            // Neither text is a prefix of the other here, so they differ before either ends. The
            // first differing character decides: "10" < "9" is 1, since '1' comes before '9'.
            while (*pa != '\0' && *pb != '\0') {
                const uint16_t ca = UTF8_GetChar(&pa);
                const uint16_t cb = UTF8_GetChar(&pb);
                if (ca != cb) {
                    r = ca < cb ? 1.0 : 0.0;
                    decided = true;
                    break;
                }
            }
            if (!decided) VM_RuntimeError("I don't think we should get here...");
            result->val = r;
        }
        cleanup();
        return JS_OK;
    }
    RValue nx = RValue_MakeReal(0.0);
    RValue ny = RValue_MakeReal(0.0);
    // Both sides are primitive by now, and for those JS_ToNumber has no failing path, so its
    // status is not read. With "10" and 9 the text becomes 10 and the answer is 0.
    JS_ToNumber(&nx, &px);
    JS_ToNumber(&ny, &py);
    cleanup();
    const double a = nx.val;
    const double b = ny.val;
    if (std::isnan(a) || std::isnan(b)) {
        *result = RValue_MakeKind(KIND_UNDEFINED);
        return JS_OK;
    }
    // Equality goes first, so two infinities of the same sign answer 0 before the tests for a
    // single infinity.
    if (a == b) result->val = 0.0;
    else if (a == INFINITY) result->val = 0.0;
    else if (b == INFINITY) result->val = 1.0;
    else if (b == -INFINITY) result->val = 0.0;
    else if (a == -INFINITY) result->val = 1.0;
    else result->val = a < b ? 1.0 : 0.0;
    return JS_OK;
}

const char* JS_TypeOf(const RValue* v)
{
    switch (RValue_Kind(*v)) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64: return "number";
    case KIND_STRING: return "string";
    case KIND_UNDEFINED:
    case KIND_UNSET: return "undefined";
    // Function objects are told by their object kind; a null pointer answers "object", like null
    // itself.
    case KIND_OBJECT: return v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_SCRIPTREF ? "function" : "object";
    case KIND_NULL: return "object";
    case KIND_BOOL: return "boolean";
    default: return "[[unknown]]";
    }
}

int JS_DigitIndex(int c, int radix)
{
    static const char kLower[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    static const char kUpper[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The radix limits the search, so 'f' gives 15 in radix 16 and 'g' gives -1. The cap of 36
    // keeps the index within the two tables.
    for (int i = 0; i < radix && i < 36; ++i) {
        if (kLower[i] == c || kUpper[i] == c) return i;
    }
    return -1;
}

void JS_WriteRadixInteger(double x, int radix, char* buffer, int size)
{
    static const char kLower[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (size <= 0) return;
    int n = 0;
    // Digits come lowest first and are reversed below: 10 in radix 2 yields 0, 1, 0, 1 and then
    // "1010". Running once before the test makes 0 print as "0". x must be whole, finite and not
    // negative: a negative digit would index before the table, and infinity would never end the
    // loop.
    do {
        const int digit = static_cast<int>(std::fmod(x, radix));
        if (n < size - 1) buffer[n++] = kLower[digit];
        x = std::floor(x / radix);
    } while (x > 0);
    buffer[n] = '\0';
    for (int i = 0, j = n - 1; i < j; ++i, --j) std::swap(buffer[i], buffer[j]);
}

void JS_WriteRadixFraction(double f, int radix, char* buffer, int size)
{
    static const char kLower[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (size <= 0) return;
    int n = 0;
    // Each multiplication moves one digit in front of the point: 0.625 in radix 2 gives 1.25, 0.5
    // and 1.0, so "101". Longer fractions stop when the buffer is full, cut and not rounded; 0
    // gives an empty text.
    while (f > 0 && n < size - 1) {
        double whole = 0;
        f = std::modf(f * radix, &whole);
        buffer[n++] = kLower[static_cast<int>(whole)];
    }
    buffer[n] = '\0';
}

double JS_ValueToNumber(const RValue* v)
{
    RValue n = RValue_MakeReal(kNaN);
    // A failure, a script exception under way and a real NaN all come back as NaN, so a caller
    // that must tell them apart needs the status of JS_ToNumber.
    if (JS_ToNumber(&n, v) != JS_OK || RValue_Kind(n) != KIND_NUMBER) return kNaN;
    return n.val;
}
