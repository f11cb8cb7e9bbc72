/*
 * Turns a value into a double, an integer, a pointer-sized integer or a boolean. Each RValue
 * conversion first lets ArrayTarget replace an array by the value found through its element 0,
 * then switches on the kind of that value. Doubles are narrowed by the Real helpers, and strings
 * are read by the Text helpers, which take a fitting prefix and ignore the rest. Kinds without a
 * conversion go to VM_RuntimeError, with 0 or false as the result if that call returns.
 */
#include "runner/script/value_convert.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/vm_error.h"

namespace {

// An array holding itself at element 0 would convert forever.
constexpr int kMaxArrayNesting = 256;

// isspace is undefined for negative arguments, which a plain char above 127 can be, hence the
// cast.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Element 0 of row 0 of the array in v, or null when there is none (the
// conversion then reads the number 0). Grows the element in place when v may
// write there: it owns the record or is its only holder.
const RValue* FirstElement(const RValue* v)
{
    SharedArray* array = v->pRefArray;
    if (!array) return nullptr;
    // The address points into the array itself and no reference is taken, so it must be used
    // before the array changes.
    if (array->m_rowCount > 0 && array->m_rows[0].m_length > 0) return &array->m_rows[0].m_items[0];
    if (array->m_owner == v || array->m_refCount == 1) {
        RValue zero = RValue_MakeReal(0.0);
        // This writes through a const value: merely converting an empty array can give it an
        // element. The null returned afterwards still yields 0, the same value as the new element.
        RValue_SetElement(const_cast<RValue*>(v), &zero, 0);
    }
    return nullptr;
}

// Follows element 0 through nested arrays to the value converted.
const RValue* ArrayTarget(const RValue* v, const RValue& zero)
{
    // For an array nested as [[5]], the first step reaches the inner array and the second reaches
    // 5, whose kind ends the loop.
    for (int depth = 0; depth < kMaxArrayNesting && RValue_Kind(*v) == KIND_ARRAY; ++depth) {
        const RValue* first = FirstElement(v);
        // zero lives in the calling conversion, so its address stays valid after this function
        // returns.
        if (!first) return &zero;
        v = first;
    }
    return RValue_Kind(*v) == KIND_ARRAY ? &zero : v;
}

}  // namespace

int32_t Real_ToInt32(double d)
{
    // (-2^31 - 1, 2^31) truncates into range; NaN fails both tests.
    if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
    // 3000000000.0 ends here, because casting an out-of-range double to an integer is undefined.
    return INT32_MIN;
}

int64_t Real_ToInt64(double d)
{
    // The lower bound is included because -2^63 is itself a double. The upper one is excluded
    // because 2^63 is one past the largest int64.
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<int64_t>(d);
    return INT64_MIN;
}

float Real_ToFloat(double d)
{
    if (std::isnan(d) || std::fabs(d) <= static_cast<double>(FLT_MAX)) return static_cast<float>(d);
    // Round to nearest: half an ulp of FLT_MAX beyond it, or more, is infinite.
    const double halfway = 0x1.ffffffp127;
    // 3.4028235e38 lies just past FLT_MAX and rounds back to it, while 1e39 becomes infinity. The
    // sign is put back afterwards.
    float magnitude = std::fabs(d) < halfway ? FLT_MAX : INFINITY;
    return d < 0 ? -magnitude : magnitude;
}

double Text_LeadingReal(const char* text)
{
    if (!text) return 0.0;
    const char* p = text;
    while (IsSpace(*p)) ++p;
    const char* begin = p;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (IsDigit(*p)) ++p;
    // At least one digit is needed on either side of the point: "5." and ".5" are numbers, "."
    // alone is 0.
    bool any = p != digits;
    if (*p == '.') {
        const char* fraction = ++p;
        while (IsDigit(*p)) ++p;
        any = any || p != fraction;
    }
    if (!any) return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        // The exponent counts only if a digit follows, so "3e+" reads as 3 and "-12.5e3kg" as
        // -12500.
        if (IsDigit(*e)) {
            while (IsDigit(*e)) ++e;
            p = e;
        }
    }
    // strtod alone would also take hexadecimal and "inf": give it only the
    // decimal number found (on the stack when it is short, as it nearly always is).
    auto length = static_cast<size_t>(p - begin);
    char shortCopy[64];
    // Strictly less, to leave room for the terminator.
    if (length < sizeof shortCopy) {
        std::memcpy(shortCopy, begin, length);
        shortCopy[length] = '\0';
        return std::strtod(shortCopy, nullptr);
    }
    std::string number(begin, length);
    return std::strtod(number.c_str(), nullptr);
}

int64_t Text_LeadingInt64(const char* text)
{
    if (!text) return 0;
    const char* p = text;
    while (IsSpace(*p)) ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    uint64_t magnitude = 0;
    // The negative side reaches one further, to 2^63.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    for (; IsDigit(*p); ++p) {
        auto digit = static_cast<uint64_t>(*p - '0');
        // Tests before multiplying, so the magnitude cannot overflow. On the positive side,
        // 922337203685477580 followed by 8 is compared with (limit - 8) / 10 = 922337203685477579
        // and saturates; followed by 7 it still fits.
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    // 2^63 has no positive int64 to negate, so it is answered separately.
    if (negative) return magnitude == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(magnitude);
    return static_cast<int64_t>(magnitude);
}

uint64_t Text_LeadingHex(const char* text)
{
    if (!text) return 0;
    const char* p = text;
    while (IsSpace(*p)) ++p;
    // The prefix is skipped only before a hex digit; a bare "0x" reads as the digit 0 and stops at
    // the x. The tests run left to right and so never read past the terminator.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2]))) p += 2;
    uint64_t n = 0;
    for (; std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
        int c = std::tolower(static_cast<unsigned char>(*p));
        n = n * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return n;
}

double RValue_ToReal(const RValue* v)
{
    // Declared before the array step because ArrayTarget may return its address.
    RValue zero = RValue_MakeReal(0.0);
    if (RValue_Kind(*v) == KIND_ARRAY) v = ArrayTarget(v, zero);
    switch (RValue_Kind(*v)) {
    case KIND_NUMBER:
    case KIND_BOOL: return v->val;
    case KIND_STRING: return Text_LeadingReal(RValue_GetString(v));
    case KIND_INT32: return v->v32;
    // Above 2^53 an int64 may round to a neighbouring double.
    case KIND_INT64: return static_cast<double>(v->v64);
    case KIND_UNDEFINED: return 0.0;
    case KIND_UNSET: VM_RuntimeError("REAL argument is unset"); return 0.0;
    default: VM_RuntimeError("REAL argument incorrect type %d", RValue_Kind(*v)); return 0.0;
    }
}

int32_t RValue_ToInt32(const RValue* v)
{
    RValue zero = RValue_MakeReal(0.0);
    if (RValue_Kind(*v) == KIND_ARRAY) v = ArrayTarget(v, zero);
    switch (RValue_Kind(*v)) {
    case KIND_NUMBER:
    case KIND_BOOL: return Real_ToInt32(v->val);
    case KIND_STRING: {
        int64_t n = Text_LeadingInt64(RValue_GetString(v));
        // Texts clamp where numbers do not: "3000000000" gives INT32_MAX, the number 3000000000.0
        // gives INT32_MIN.
        return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<int32_t>(n);
    }
    case KIND_PTR: return static_cast<int32_t>(reinterpret_cast<uintptr_t>(v->ptr));
    case KIND_INT32: return v->v32;
    // Keeps the low 32 bits, so 4294967297 becomes 1.
    case KIND_INT64: return static_cast<int32_t>(v->v64);
    case KIND_UNDEFINED: return 0;
    case KIND_UNSET: VM_RuntimeError("I32 argument is unset"); return 0;
    default: VM_RuntimeError("I32 argument incorrect type %d", RValue_Kind(*v)); return 0;
    }
}

int64_t RValue_ToInt64(const RValue* v)
{
    RValue zero = RValue_MakeReal(0.0);
    if (RValue_Kind(*v) == KIND_ARRAY) v = ArrayTarget(v, zero);
    switch (RValue_Kind(*v)) {
    case KIND_NUMBER:
    case KIND_BOOL: return Real_ToInt64(v->val);
    // Digits alone are read, so "1e3" gives 1 here but 1000 in RValue_ToReal.
    case KIND_STRING: return Text_LeadingInt64(RValue_GetString(v));
    case KIND_PTR: return static_cast<int64_t>(reinterpret_cast<intptr_t>(v->ptr));
    case KIND_INT32: return v->v32;
    case KIND_INT64: return v->v64;
    case KIND_UNDEFINED: return 0;
    case KIND_UNSET: VM_RuntimeError("I64 argument is unset"); return 0;
    default: VM_RuntimeError("I64 argument incorrect type %d", RValue_Kind(*v)); return 0;
    }
}

intptr_t RValue_ToPtr(const RValue* v)
{
    RValue zero = RValue_MakeReal(0.0);
    if (RValue_Kind(*v) == KIND_ARRAY) v = ArrayTarget(v, zero);
    switch (RValue_Kind(*v)) {
    case KIND_NUMBER:
    case KIND_BOOL: return static_cast<intptr_t>(Real_ToInt64(v->val));
    // Text is taken as hexadecimal even without a prefix: "10" gives 16, while the number 10 gives
    // 10.
    case KIND_STRING: return static_cast<intptr_t>(Text_LeadingHex(RValue_GetString(v)));
    case KIND_PTR: return reinterpret_cast<intptr_t>(v->ptr);
    case KIND_OBJECT: return reinterpret_cast<intptr_t>(v->pObj);
    case KIND_INT32: return v->v32;
    case KIND_INT64: return static_cast<intptr_t>(v->v64);
    case KIND_UNDEFINED: return 0;
    case KIND_UNSET: VM_RuntimeError("PTR argument is unset"); return 0;
    default: VM_RuntimeError("PTR argument incorrect type %d", RValue_Kind(*v)); return 0;
    }
}

bool RValue_ToBool(const RValue* v)
{
    RValue zero = RValue_MakeReal(0.0);
    if (RValue_Kind(*v) == KIND_ARRAY) v = ArrayTarget(v, zero);
    switch (RValue_Kind(*v)) {
    case KIND_NUMBER:
    // 0.5 itself is false, and so are NaN and negative numbers.
    case KIND_BOOL: return v->val > 0.5;
    // Text without a leading number reads as 0, so even "true" is false.
    case KIND_STRING: return Text_LeadingReal(RValue_GetString(v)) > 0.5;
    case KIND_PTR: return reinterpret_cast<intptr_t>(v->ptr) >= 1;
    case KIND_INT32: return v->v32 >= 1;
    case KIND_INT64: return v->v64 > 0;
    case KIND_UNDEFINED: return false;
    case KIND_UNSET: VM_RuntimeError("bool argument is unset"); return false;
    default: VM_RuntimeError("bool argument incorrect type %d", RValue_Kind(*v)); return false;
    }
}
