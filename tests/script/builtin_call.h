#pragma once
// One call of a built-in routine with numbers and texts as arguments: the
// arguments and the result are released when the call object goes.

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "runner/core/function_table.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"

struct BuiltinArg {
    BuiltinArg(double d) : value(RValue_MakeReal(d)) {}
    BuiltinArg(int n) : value(RValue_MakeReal(n)) {}
    BuiltinArg(const char* text) : value(RValue_MakeKind(KIND_UNDEFINED)), text(text), isText(true) {}
    BuiltinArg(const std::string& text) : value(RValue_MakeKind(KIND_UNDEFINED)), text(text), isText(true) {}
    explicit BuiltinArg(const RValue& v) : value(v) {}

    RValue value;
    std::string text;
    bool isText = false;
};

class BuiltinCall {
public:
    BuiltinCall(TRoutine routine, std::initializer_list<BuiltinArg> args)
    {
        for (const BuiltinArg& a : args) {
            m_args.push_back(a.value);
            if (a.isText) RValue_CreateString(&m_args.back(), a.text.c_str());
        }
        routine(m_result, nullptr, nullptr, static_cast<int>(m_args.size()), m_args.data());
    }
    ~BuiltinCall()
    {
        for (RValue& a : m_args) RValue_Release(&a);
        RValue_Release(&m_result);
    }
    BuiltinCall(const BuiltinCall&) = delete;
    BuiltinCall& operator=(const BuiltinCall&) = delete;

    const RValue& Result() const { return m_result; }
    bool IsNumber() const { return RValue_Kind(m_result) == KIND_NUMBER; }
    bool IsText() const { return RValue_Kind(m_result) == KIND_STRING; }
    // NaN when the result is not a number, so that no expected number matches.
    double Number() const { return IsNumber() ? m_result.val : std::numeric_limits<double>::quiet_NaN(); }
    std::string Text() const
    {
        const char* text = RValue_GetString(&m_result);
        return IsText() ? std::string(text ? text : "") : std::string("<not a string>");
    }

private:
    std::vector<RValue> m_args;
    RValue m_result = RValue_MakeKind(KIND_UNDEFINED);
};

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
