#pragma once
// Calls a built-in as the interpreter does: an argument block whose values
// each hold their own reference, and a result released and set undefined
// beforehand. The call takes over the values it is given (make them with
// Num, Str or Ref) and releases them and the result when it goes.

#include <initializer_list>
#include <vector>

#include "runner/core/function_table.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"

class BuiltinCall {
public:
    BuiltinCall(TRoutine routine, std::initializer_list<RValue> args) : m_args(args.size())
    {
        size_t i = 0;
        for (const RValue& a : args) m_args[i++] = a;
        result = RValue_MakeKind(KIND_UNDEFINED);
        m_routine = routine;
    }
    ~BuiltinCall()
    {
        for (RValue& a : m_args) RValue_Release(&a);
        RValue_Release(&result);
    }
    BuiltinCall(const BuiltinCall&) = delete;
    BuiltinCall& operator=(const BuiltinCall&) = delete;

    BuiltinCall& Run()
    {
        RValue_Release(&result);
        m_routine(result, nullptr, nullptr, static_cast<int>(m_args.size()), m_args.data());
        return *this;
    }
    RValue* args() { return m_args.data(); }

    RValue result;

private:
    TRoutine m_routine;
    std::vector<RValue> m_args;
};

inline RValue Num(double d) { return RValue_MakeReal(d); }

// A string value that owns one reference.
inline RValue Str(const char* text)
{
    RValue v = RValue_MakeKind(KIND_UNDEFINED);
    RValue_CreateString(&v, text);
    v.flags = 0;
    return v;
}

// A copy of v that holds its own reference (strings and arrays shared).
inline RValue Ref(const RValue& v)
{
    RValue r = RValue_MakeKind(KIND_UNDEFINED);
    RValue_Copy(&r, &v);
    return r;
}
