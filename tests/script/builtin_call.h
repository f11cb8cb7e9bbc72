#pragma once
// Calls a built-in as the interpreter does: an argument block whose values each
// hold their own reference, and a result released and set undefined before the
// call. Arguments are numbers, texts, or values that hand over their reference
// (make them with Num, Str or Ref). The call runs on Run(), or on the first
// read of its result; arguments and result are released when it goes.

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "runner/script/function_table.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"
#include "tests/script/value_helpers.h"

// The routine registered under the name; null, and a test failure, when
// nothing is.
inline TRoutine RegisteredRoutine(const char* name)
{
    int id = -1;
    TRoutine routine = nullptr;
    if (Function_Find(name, &id)) Function_GetInfo(id, nullptr, &routine, nullptr, nullptr);
    EXPECT_NE(routine, nullptr) << name << " is registered";
    return routine;
}

struct BuiltinArg {
    BuiltinArg(double d) : value(RValue_MakeReal(d)) {}
    BuiltinArg(int n) : value(RValue_MakeReal(n)) {}
    BuiltinArg(const char* text) : value(RValue_MakeKind(KIND_UNDEFINED)), text(text), isText(true) {}
    BuiltinArg(const std::string& text) : value(RValue_MakeKind(KIND_UNDEFINED)), text(text), isText(true) {}
    // Takes over the value's reference.
    BuiltinArg(const RValue& v) : value(v) {}

    RValue value;
    std::string text;
    bool isText = false;
};

class BuiltinCall {
public:
    [[nodiscard("a call runs on Run() or when its result is read")]] BuiltinCall(TRoutine routine, std::initializer_list<BuiltinArg> args)
        : m_routine(routine)
    {
        m_args.reserve(args.size());
        for (const BuiltinArg& a : args) {
            m_args.push_back(a.value);
            if (a.isText) RValue_CreateString(&m_args.back(), a.text.c_str());
        }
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
        m_ran = true;
        return *this;
    }
    RValue* args() { return m_args.data(); }

    const RValue& Result() { return Ran().result; }
    bool IsNumber() { return RValue_Kind(Ran().result) == KIND_NUMBER; }
    bool IsText() { return RValue_Kind(Ran().result) == KIND_STRING; }
    // NaN when the result is not a number, so that no expected number matches.
    double Number() { return IsNumber() ? result.val : std::numeric_limits<double>::quiet_NaN(); }
    std::string Text()
    {
        if (!IsText()) return "<not a string>";
        const char* text = RValue_GetString(&result);
        return text ? text : "";
    }

    RValue result = RValue_MakeKind(KIND_UNDEFINED);

private:
    BuiltinCall& Ran() { return m_ran ? *this : Run(); }

    TRoutine m_routine;
    std::vector<RValue> m_args;
    bool m_ran = false;
};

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

// The bytes of a text as hexadecimal pairs, for messages about encodings.
inline std::string HexBytes(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}
