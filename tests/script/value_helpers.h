#pragma once
// Value slots for the tests: a slot lives at one address (arrays name their
// owner by address) and releases its value when the test ends.

#include <limits>
#include <string>

#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/text_builder.h"
#include "runner/script/value.h"

struct Slot {
    RValue v;
    Slot() : v(RValue_MakeKind(KIND_UNDEFINED)) {}
    explicit Slot(const RValue& made) : v(made) {}
    ~Slot() { RValue_Release(&v); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    RValue* get() { return &v; }
};

inline void SetText(Slot& s, const char* text) { RValue_SetString(s.get(), text); }

// Stores a number at a packed index of the slot's array (made when missing).
inline void Store(Slot& s, int32_t index, double number)
{
    RValue n = RValue_MakeReal(number);
    RValue_AssignElement(s.get(), &n, index);
}

inline int32_t Index(int32_t row, int32_t column) { return row * ARRAY_ROW_STRIDE + column; }

// The printed form of a value.
inline std::string TextOf(const RValue& v)
{
    CTextBuilder builder;
    builder.AppendValue(&v);
    return builder.Text();
}

inline int32_t RefCount(const RValue& v)
{
    if (RValue_Kind(v) == KIND_STRING) return v.pRefString ? v.pRefString->m_refCount : 0;
    if (RValue_Kind(v) == KIND_ARRAY) return v.pRefArray ? v.pRefArray->m_refCount : 0;
    return 0;
}

inline const double kNaN = std::numeric_limits<double>::quiet_NaN();
inline const double kInf = std::numeric_limits<double>::infinity();

// Values of each number kind, for the operator and comparison tables.
inline RValue Num(double d) { return RValue_MakeReal(d); }
inline RValue Bool(double d) { return RValue_MakeReal(d, KIND_BOOL); }
inline RValue I32(int32_t n) { return RValue_MakeInt32(n); }
inline RValue I64(int64_t n) { return RValue_MakeInt64(n); }
