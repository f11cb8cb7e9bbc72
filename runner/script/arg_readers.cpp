/*
 * Turns one script argument into a C++ value: each reader switches on the kind of args[i],
 * converts the kinds it accepts and hands the rest to ReportType, which names the built-in held in
 * CurrentBuiltin. Strings and objects pass through ScriptNumber in the integer and double readers,
 * while the pointer, bool and float readers refuse them. After a report the reader still returns a
 * fallback, so its caller carries on with a value. Text comes back in an ArgText, which frees only
 * newly made text. No reader checks i against the argument count; the caller must know args[i]
 * exists.
 */
#include "runner/script/arg_readers.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "runner/jsobject/js_convert.h"
#include "runner/script/function_table.h"
#include "runner/script/shared_string.h"
#include "runner/script/text_builder.h"
#include "runner/script/text_to_number.h"
#include "runner/script/value_convert.h"
#include "runner/script/value_text.h"
#include "runner/script/vm_error.h"

// Null while no built-in is set; ReportType then words its message with an empty name.
const FunctionEntry* CurrentBuiltin = nullptr;

namespace {

// What a reader expects, as its message words it.
enum Expecting {
    // Each value indexes kMessages, so the two lists must keep the same order and length.
    EXPECT_NUMBER_OR_POINTER,
    EXPECT_BOOL,
    EXPECT_INT32,
    EXPECT_UINT32,
    EXPECT_INT64,
    EXPECT_REAL,
    EXPECT_FLOAT,
    EXPECT_STRING,
};

constexpr const char* kMessages[] = {
    "%s argument %d incorrect type (%s) expecting a Number or Pointer",
    "%s argument %d incorrect type (%s) expecting a Number (ZBKB)",
    "%s argument %d incorrect type (%s) expecting a Number (ZBKI32)",
    "%s argument %d incorrect type (%s) expecting a Number (ZBKU32)",
    "%s argument %d incorrect type (%s) expecting a Number",
    "%s argument %d incorrect type (%s) expecting a Number (ZBKR)",
    "%s argument %d incorrect type (%s) expecting a Number (ZBKF)",
    "%s argument %d incorrect type (%s) expecting a String (ZBKS)",
};

void ReportType(Expecting expecting, const RValue* args, int i)
{
    // A null pointer must not reach the %s of the message.
    const char* name = CurrentBuiltin ? CurrentBuiltin->m_name : "";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Scripts see arguments counted from 1, so args[0] is reported as argument 1.
    VM_RuntimeError(kMessages[expecting], name, i + 1, RValue_KindName(&args[i]));
#pragma GCC diagnostic pop
}

// A finite double, or 0 for NaN and the infinities.
double Finite(double d) { return std::isfinite(d) ? d : 0.0; }

// Number of a string or object argument through the object runtime's
// reading; an object whose conversion fails reads as NaN, which each reader
// turns into its default.
double ScriptNumber(const RValue* v)
{
    // Callers pass only strings and objects; the other kinds are read straight from the value by
    // the readers.
    if (RValue_Kind(*v) == KIND_STRING) return JS_ToNumber(RValue_GetString(v));
    return JS_ValueToNumber(v);
}

// A new text of the value for the caller, grown from 16 bytes.
char* NewValueText(const RValue* v)
{
    // Start, cursor and capacity all go by address so the append can move and enlarge the buffer;
    // start must therefore be read again afterwards.
    int32_t capacity = 16;
    char* start = static_cast<char*>(Code_Alloc(static_cast<size_t>(capacity)));
    if (!start) return nullptr;
    // Terminated at once, so a value that appends nothing still yields an empty text.
    start[0] = '\0';
    char* cursor = start;
    RValue_AppendText(&cursor, &start, &capacity, v);
    return start;
}

}  // namespace

// Borrowed text leaves m_owned null, so the argument's own string is not released here.
ArgText::~ArgText() { Code_Free(m_owned); }

// The source is emptied so that two objects never free the same text.
ArgText::ArgText(ArgText&& other) noexcept
    : m_text(std::exchange(other.m_text, nullptr)), m_owned(std::exchange(other.m_owned, nullptr))
{
}

ArgText& ArgText::operator=(ArgText&& other) noexcept
{
    // Without this test a self-move would free the text and then keep pointing at it.
    if (this != &other) {
        Code_Free(m_owned);
        m_text = std::exchange(other.m_text, nullptr);
        m_owned = std::exchange(other.m_owned, nullptr);
    }
    return *this;
}

// The fallback -1 is also a possible value, so the result alone does not show that an error
// occurred.
intptr_t Code_GetArgPtr(RValue* args, int i)
{
    const RValue& v = args[i];
    switch (RValue_Kind(v)) {
    case KIND_NUMBER: return static_cast<intptr_t>(Real_ToInt64(v.val));
    case KIND_INT32: return v.v32;
    case KIND_INT64: return static_cast<intptr_t>(v.v64);
    case KIND_PTR: return reinterpret_cast<intptr_t>(v.ptr);
    default: ReportType(EXPECT_NUMBER_OR_POINTER, args, i); return -1;
    }
}

bool Code_GetArgBool(RValue* args, int i)
{
    const RValue& v = args[i];
    switch (RValue_Kind(v)) {
    // Plain numbers need more than one half: 0.5 and -1 are false, 0.6 is true. A bool slot is
    // true for anything but zero.
    case KIND_NUMBER: return v.val > 0.5;
    case KIND_BOOL: return v.val != 0.0;  // NaN counts as true
    case KIND_INT32: return v.v32 > 0;
    case KIND_INT64: return v.v64 > 0;
    default: ReportType(EXPECT_BOOL, args, i); return false;
    }
}

int32_t Code_GetArgInt32(RValue* args, int i)
{
    const RValue& v = args[i];
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL: return std::isfinite(v.val) ? Real_ToInt32(v.val) : 0;
    case KIND_STRING:
    case KIND_OBJECT: {
        double d = ScriptNumber(&v);
        return std::isfinite(d) ? Real_ToInt32(d) : 0;
    }
    case KIND_INT32: return v.v32;
    // Keeps the low 32 bits: 4294967297 becomes 1.
    case KIND_INT64: return static_cast<int32_t>(v.v64);
    default: ReportType(EXPECT_INT32, args, i); return 0;
    }
}

uint32_t Code_GetArgUInt32(RValue* args, int i)
{
    const RValue& v = args[i];
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    // Going through 64 bits lets negative numbers wrap instead of being undefined: -1 becomes
    // 4294967295.
    case KIND_BOOL: return static_cast<uint32_t>(Real_ToInt64(Finite(v.val)));
    case KIND_STRING:
    case KIND_OBJECT: return static_cast<uint32_t>(Real_ToInt64(Finite(ScriptNumber(&v))));
    case KIND_INT32: return static_cast<uint32_t>(v.v32);
    case KIND_INT64: return static_cast<uint32_t>(v.v64);
    default: ReportType(EXPECT_UINT32, args, i); return 0;
    }
}

int64_t Code_GetArgInt64(RValue* args, int i)
{
    const RValue& v = args[i];
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL: return Real_ToInt64(Finite(v.val));
    case KIND_STRING:
    case KIND_OBJECT: return Real_ToInt64(Finite(ScriptNumber(&v)));
    case KIND_INT32: return v.v32;
    case KIND_INT64: return v.v64;
    default: ReportType(EXPECT_INT64, args, i); return 0;
    }
}

double Code_GetArgReal(RValue* args, int i)
{
    const RValue& v = args[i];
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL: return Finite(v.val);
    case KIND_STRING:
    // Not passed through Finite, unlike the number case, so callers doing arithmetic must cope
    // with NaN.
    case KIND_OBJECT: return ScriptNumber(&v);  // may be NaN
    case KIND_INT32: return v.v32;
    case KIND_INT64: return static_cast<double>(v.v64);
    default: ReportType(EXPECT_REAL, args, i); return 0.0;
    }
}

float Code_GetArgFloat(RValue* args, int i)
{
    const RValue& v = args[i];
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL: return Real_ToFloat(Finite(v.val));
    case KIND_INT32: return static_cast<float>(v.v32);
    // Large integers lose low bits in a float: 16777217 becomes 16777216.
    case KIND_INT64: return static_cast<float>(v.v64);
    default: ReportType(EXPECT_FLOAT, args, i); return 0.0f;
    }
}

ArgText Code_GetArgString(RValue* args, int i)
{
    const RValue& v = args[i];
    switch (RValue_Kind(v)) {
    // Valid only as long as the argument keeps its string.
    case KIND_STRING: return ArgText(RValue_GetString(&v), nullptr);
    case KIND_NUMBER:
    case KIND_BOOL:
    case KIND_OBJECT:
    case KIND_INT32:
    case KIND_INT64: {
        char* text = NewValueText(&v);
        // Passed twice, as text and as owner; after a failed allocation both are null and get()
        // returns null.
        return ArgText(text, text);
    }
    default: ReportType(EXPECT_STRING, args, i); return ArgText();
    }
}
