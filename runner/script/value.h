#pragma once
// RValue: the one dynamically typed value of the runtime.
//
// A value is 16 bytes: an 8-byte payload, a flags word and a kind word, in that
// order, with no constructor or destructor, so values are made in place and
// copied bitwise wherever the runtime moves them without taking a reference
// (argument blocks, stacks). Ownership is by kind: strings and arrays are shared
// by reference count and released by RValue_Free; objects belong to the
// collector; a KIND_PTR owns its pointee only with FLAG_OWNED_PTR.
//
// Invariants:
//  - the kind is the low 24 bits of the kind word; bits 30 and 31 mark a number
//    that is a ds_list / ds_map index and travel with copies;
//  - the releasable kinds are exactly codes 1..4, tested as ((kind - 1) & mask) < 4;
//  - whoever overwrites a value releases it first (RValue_Release), and a
//    released value is KIND_UNDEFINED with flags 0 and payload 0.

#include <cstdint>
#include <type_traits>

struct SharedString;
struct SharedArray;
class ZBObjectBase;
class IBuffer;

enum RValueKind : uint32_t {
    KIND_NUMBER = 0,
    KIND_STRING = 1,
    KIND_ARRAY = 2,
    KIND_PTR = 3,
    KIND_VEC3 = 4,
    KIND_UNDEFINED = 5,
    KIND_OBJECT = 6,
    KIND_INT32 = 7,
    KIND_VEC4 = 8,
    KIND_VEC44 = 9,
    KIND_INT64 = 10,
    KIND_ACCESSOR = 11,
    KIND_NULL = 12,
    KIND_BOOL = 13,
    KIND_ITERATOR = 14,
    KIND_UNSET = 0x00ffffff,
};

inline constexpr uint32_t KIND_MASK = 0x00ffffffu;
inline constexpr uint32_t KIND_FLAG_LIST = 1u << 30;
inline constexpr uint32_t KIND_FLAG_MAP = 1u << 31;

inline constexpr uint32_t FLAG_ENUMERABLE = 1;
inline constexpr uint32_t FLAG_CONFIGURABLE = 2;
inline constexpr uint32_t FLAG_WRITABLE = 4;
inline constexpr uint32_t FLAG_OWNED_PTR = 8;

// Base of every object a KIND_PTR value may own: freeing the value runs the
// pointee's virtual deleting destructor.
class OwnedPtrObject {
public:
    virtual ~OwnedPtrObject() = default;
};

struct RValue {
    union {
        double val;                // number, bool
        int32_t v32;               // int32, iterator (low 4 bytes only)
        int64_t v64;               // int64
        void* ptr;                 // ptr, accessor
        SharedString* pRefString;  // string
        SharedArray* pRefArray;    // array
        ZBObjectBase* pObj;        // object
    };
    uint32_t flags;
    uint32_t kind;

    // Element read of compiled code (packed index row * 32000 + column): the
    // element's address, or a readable placeholder after a reported error.
    RValue& operator[](int index);

    // Arithmetic of compiled code: the left value changes in place.
    RValue& operator+=(const RValue& rhs);
    RValue& operator-=(const RValue& rhs);
    RValue& operator*=(const RValue& rhs);
    RValue& operator/=(const RValue& rhs);
};

static_assert(sizeof(RValue) == 16, "RValue is a 16-byte cell");
static_assert(std::is_trivially_copyable_v<RValue>, "RValue is copied bitwise");
static_assert(std::is_standard_layout_v<RValue>, "RValue keeps its field order");

inline uint32_t RValue_Kind(const RValue& v) { return v.kind & KIND_MASK; }

// One masked subtraction and compare: codes 1 to 4 need a release call.
inline bool RValue_IsReleasable(const RValue& v) { return ((v.kind - 1u) & KIND_MASK) < 4u; }

// Releases the payload by kind; kind word and flags are left as they were.
void RValue_Free(RValue* v);

// The release idiom every writer of values uses before overwriting one.
inline void RValue_Release(RValue* v)
{
    if (RValue_IsReleasable(*v)) RValue_Free(v);
    v->flags = 0;
    v->kind = KIND_UNDEFINED;
    v->v64 = 0;
}

// Copies source into dest without releasing dest first (see value.cpp for
// which payload bytes each kind carries).
void RValue_Copy(RValue* dest, const RValue* src);

// Fresh object values (the old payload is not released): a new plain object,
// or a new function object with nothing to call yet.
ZBObjectBase* RValue_CreateObject(RValue* v);
class CScriptRef* RValue_CreateScriptRef(RValue* v);

// Constant name of the value's kind: "number", "string", ..., "unknown".
const char* RValue_KindName(const RValue* v);

// The value's stored form in a saved game: the kind word, then the payload by
// kind (arrays row by row). Reading refuses a malformed or cut-short form:
// false, and the value is left undefined.
void RValue_Serialise(const RValue* v, IBuffer* buffer);
bool RValue_Deserialise(RValue* v, IBuffer* buffer);

// Makers of fresh values (the old payload is not released).
inline RValue RValue_MakeReal(double d, uint32_t kind = KIND_NUMBER)
{
    RValue v;
    v.val = d;
    v.flags = 0;
    v.kind = kind;
    return v;
}
// Overwrites v with a real, releasing what it held first: how a built-in
// sets its result.
inline void RValue_SetReal(RValue* v, double d, uint32_t kind = KIND_NUMBER)
{
    RValue_Release(v);
    *v = RValue_MakeReal(d, kind);
}
inline RValue RValue_MakeInt32(int32_t n)
{
    RValue v;
    v.v64 = 0;
    v.v32 = n;
    v.flags = 0;
    v.kind = KIND_INT32;
    return v;
}
inline RValue RValue_MakeInt64(int64_t n)
{
    RValue v;
    v.v64 = n;
    v.flags = 0;
    v.kind = KIND_INT64;
    return v;
}
inline RValue RValue_MakeKind(uint32_t kind)
{
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = kind;
    return v;
}
