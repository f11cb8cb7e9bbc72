/*
 * Orders two script values and hashes one. The comparison masks off the mark bits, then tests
 * pairs of kinds from the top; a pair with a rule is reduced to a difference, a text comparison or
 * an identity test, and the helpers turn that into -1, 0 or 1. The hash takes no tolerance, so two
 * numbers that compare equal within epsilon can still hash differently.
 */
#include "runner/script/value_compare.h"

#include <zlib.h>

#include <cmath>
#include <cstring>

#include "runner/script/shared_string.h"
#include "runner/script/value_convert.h"

// Nothing here reads it back: DS_CompareValues works with the epsilon it is passed.
double DS_Epsilon = 1e-08;

namespace {

int SignOf(int64_t d) { return d == 0 ? 0 : (d > 0 ? 1 : -1); }

// A NaN difference counts as greater.
int WithinEpsilon(double d, double epsilon)
{
    if (std::fabs(d) <= epsilon) return 0;
    return d < 0 ? -1 : 1;
}

int Diff32(int32_t a, int32_t b)
{
    // Subtracting unsigned keeps overflow defined, and the result is 0 exactly when a equals b.
    // The sign is that of the wrapped difference: 2000000000 against -2000000000 wraps to
    // -294967296 and gives -1.
    return SignOf(static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)));
}

int Diff64(int64_t a, int64_t b)
{
    return SignOf(static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)));
}

// Both kinds keep their payload as a double, so either may be read through val.
bool IsReal(uint32_t kind) { return kind == KIND_NUMBER || kind == KIND_BOOL; }

int CompareStrings(const RValue* first, const RValue* second)
{
    // A missing record equals nothing, not even another missing one, whereas a missing text below
    // equals an empty text.
    if (!first->pRefString || !second->pRefString) return 1;
    const char* a = first->pRefString->m_text;
    const char* b = second->pRefString->m_text;
    if (a && b) {
        int c = std::strcmp(a, b);  // compares as unsigned bytes
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const char* other = a ? a : b;
    return (other == nullptr || other[0] == '\0') ? 0 : 1;
}

// The runtime's CRC: reflected 0xEDB88320, preset all ones, no final
// complement, i.e. the complement of the usual CRC-32.
uint32_t Crc(const void* data, size_t n)
{
    // crc32 applies the preset and the final complement itself, so the extra complement undoes the
    // last step.
    return ~static_cast<uint32_t>(crc32(0L, static_cast<const Bytef*>(data), static_cast<uInt>(n)));
}

}  // namespace

int DS_CompareValues(const RValue* first, const RValue* second, double epsilon)
{
    uint32_t k1 = RValue_Kind(*first);
    uint32_t k2 = RValue_Kind(*second);
    if (IsReal(k1) && IsReal(k2)) return WithinEpsilon(first->val - second->val, epsilon);
    if (k1 == KIND_NUMBER && k2 == KIND_INT32) {
        // Rounding to float can merge neighbours: 16777216.0 and the int32 16777217 become the
        // same float and compare equal.
        float d = Real_ToFloat(first->val) - static_cast<float>(second->v32);
        return WithinEpsilon(d, epsilon);
    }
    if (k1 == KIND_INT32 && k2 == KIND_NUMBER) {
        float d = static_cast<float>(first->v32) - Real_ToFloat(second->val);
        return WithinEpsilon(d, epsilon);
    }
    // The real is truncated first and epsilon plays no part, so 2.9 equals an int64 2.
    if (k1 == KIND_NUMBER && k2 == KIND_INT64) return Diff64(Real_ToInt64(first->val), second->v64);
    if (k1 == KIND_INT64 && IsReal(k2)) return Diff64(first->v64, Real_ToInt64(second->val));
    if (k1 == KIND_BOOL && k2 == KIND_INT64) return Diff64(Real_ToInt64(first->val), second->v64);
    if (k1 == KIND_INT32 && k2 == KIND_INT32) return Diff32(first->v32, second->v32);
    if (k1 == KIND_INT32 && k2 == KIND_INT64) return Diff64(first->v32, second->v64);
    if (k1 == KIND_INT64 && k2 == KIND_INT32) return Diff64(first->v64, second->v32);
    if (k1 == KIND_INT64 && k2 == KIND_INT64) return Diff64(first->v64, second->v64);
    if (k1 == KIND_INT32 && k2 == KIND_BOOL) return Diff32(first->v32, Real_ToInt32(second->val));
    if (k1 == KIND_BOOL && k2 == KIND_INT32) return Diff32(Real_ToInt32(first->val), second->v32);
    if (k1 == KIND_STRING && k2 == KIND_STRING) return CompareStrings(first, second);
    if (k1 == KIND_ARRAY && k2 == KIND_ARRAY) {
        return (first->pRefArray && first->pRefArray == second->pRefArray) ? 0 : 1;
    }
    if (k1 == KIND_PTR && k2 == KIND_PTR) {
        auto a = reinterpret_cast<uintptr_t>(first->ptr);
        auto b = reinterpret_cast<uintptr_t>(second->ptr);
        return a == b ? 0 : (a < b ? 1 : -1);
    }
    if (k1 == KIND_UNDEFINED && k2 == KIND_UNDEFINED) return 0;
    return k1 == KIND_NUMBER ? -1 : 1;
}

// A negative tolerance would make even identical numbers unequal, as a difference of 0 would
// exceed it.
void DS_SetPrecision(double epsilon) { DS_Epsilon = std::fabs(epsilon); }

uint32_t DS_HashValue(const RValue* v)
{
    switch (RValue_Kind(*v)) {
    case KIND_NUMBER:
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_VEC3:
    case KIND_OBJECT:
    case KIND_VEC4:
    case KIND_VEC44:
    case KIND_ACCESSOR: {
        // Pointer kinds are hashed by address, not by what they point to.
        unsigned char bytes[8];
        std::memcpy(bytes, &v->v64, sizeof bytes);
        return Crc(bytes, sizeof bytes);
    }
    case KIND_STRING: {
        const char* text = RValue_GetString(v);
        // Empty and absent texts both give 0xFFFFFFFF, in step with CompareStrings, which treats
        // them as equal.
        return text ? Crc(text, std::strlen(text)) : 0xFFFFFFFFu;
    }
    case KIND_UNDEFINED:
    case KIND_UNSET:
        return 0;
    default: {
        // An int32 5 and an int64 5 both hash the bytes of 5.0, as the number 5 does. Null and
        // iterator values arrive here too, and RValue_ToReal reports them.
        double d = RValue_ToReal(v);
        unsigned char bytes[8];
        std::memcpy(bytes, &d, sizeof bytes);
        return Crc(bytes, sizeof bytes);
    }
    }
}
