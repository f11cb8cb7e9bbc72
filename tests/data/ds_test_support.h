/*
 * Gives container tests values that clean up after themselves and texts they can compare. An Owned
 * holds one value, lends its address through get() and releases it when it dies; a temporary Owned
 * lives until the end of the full expression, so it can be passed straight into a call. Show turns
 * a value into a short text for expectations, and Text turns a writer's allocated buffer into a
 * std::string and frees it.
 */
#pragma once
// Values for the container tests: owned slots, makers and readable forms.

#include <cstdio>
#include <string>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/data/ds_stream.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"
#include "tests/support/console_recorder.h"

// A value that releases itself.
struct Owned {
    RValue v = RValue_MakeKind(KIND_UNDEFINED);
    Owned() = default;
    Owned(double d) : v(RValue_MakeReal(d)) {}
    Owned(int d) : v(RValue_MakeReal(d)) {}
    Owned(const char* text)
    {
        RValue_CreateString(&v, text);
        v.kind = KIND_STRING;
        v.flags = 0;
    }
    explicit Owned(const RValue& made) : v(made) {}
    Owned(const Owned& other) { RValue_Copy(&v, &other.v); }
    Owned& operator=(const Owned&) = delete;
    ~Owned() { RValue_Release(&v); }
    RValue* get() { return &v; }
};

// "1", "2.50", "\"a\"", "undefined", "int32 5", ... for messages and comparisons.
inline std::string Show(const RValue* v)
{
    if (v == nullptr) return "null";
    char buffer[64];
    switch (v->kind) {
    case KIND_NUMBER:
        std::snprintf(buffer, sizeof buffer, "%g", v->val);
        return buffer;
    case KIND_STRING: {
        const char* text = RValue_GetString(v);
        std::string quoted = "\"";
        quoted += text != nullptr ? text : "";
        quoted += '"';
        return quoted;
    }
    case KIND_UNDEFINED: return "undefined";
    case KIND_INT32: std::snprintf(buffer, sizeof buffer, "int32 %d", v->v32); return buffer;
    case KIND_INT64: std::snprintf(buffer, sizeof buffer, "int64 %lld", static_cast<long long>(v->v64)); return buffer;
    case KIND_BOOL: return v->val > 0.5 ? "true" : "false";
    case KIND_ARRAY: return "array";
    // The switch compares the whole kind word, so a number that also carries a flag bit lands here
    // and not in KIND_NUMBER.
    default: std::snprintf(buffer, sizeof buffer, "kind %u", v->kind); return buffer;
    }
}
inline std::string Show(const RValue& v) { return Show(&v); }

// Takes over a writer's text.
inline std::string Text(char* written)
{
    std::string text = written != nullptr ? written : "";
    MemoryManager_Free(written);
    return text;
}
