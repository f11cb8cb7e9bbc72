#pragma once
// Argument readers of the built-in library: each reads argument i of a call
// in place (nothing copied, no reference taken), converts strings and objects
// through the object runtime's number reading where the reader allows it, and
// words its error with the running built-in's name (CurrentBuiltin).

#include <cstdint>

#include "runner/script/value.h"

struct FunctionEntry;

// The built-in being run through VM_CallBuiltin or the bytecode call; saved
// and restored around each call.
extern const FunctionEntry* CurrentBuiltin;

// The text handed back by Code_GetArgString: a string argument's own text
// (borrowed) or a new text of the value, which this object frees.
class ArgText {
public:
    ArgText() = default;
    ArgText(const char* borrowed, char* owned) : m_text(borrowed), m_owned(owned) {}
    ~ArgText();
    ArgText(ArgText&& other) noexcept;
    ArgText& operator=(ArgText&& other) noexcept;
    ArgText(const ArgText&) = delete;
    ArgText& operator=(const ArgText&) = delete;

    const char* get() const { return m_text; }
    bool owned() const { return m_owned != nullptr; }

private:
    const char* m_text = nullptr;
    char* m_owned = nullptr;
};

intptr_t Code_GetArgPtr(RValue* args, int i);      // error: -1
bool Code_GetArgBool(RValue* args, int i);         // error: false
int32_t Code_GetArgInt32(RValue* args, int i);     // error: 0
uint32_t Code_GetArgUInt32(RValue* args, int i);   // error: 0
int64_t Code_GetArgInt64(RValue* args, int i);     // error: 0
double Code_GetArgReal(RValue* args, int i);       // error: 0
float Code_GetArgFloat(RValue* args, int i);       // error: 0
ArgText Code_GetArgString(RValue* args, int i);    // error: null
