#pragma once
// Code objects: every piece of game code the runner can run. In this build
// each CCode is bound to a function of the compiled-code table by its code
// index; bytecode run by the interpreter comes with the interpreter.
// Code_Execute is the one entry that runs a code object for a self and other.

#include <cstdint>

#include "runner/core/function_table.h"

class CInstance;
struct CompiledCodeEntry;
struct RValue;

class CCode {
public:
    CCode(int32_t codeIndex, bool flag);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    CCode* m_next = nullptr;
    int32_t m_kind = 1;
    bool m_valid = true;
    const char* m_name = nullptr;
    int32_t m_index = -1;
    const CompiledCodeEntry* m_compiledEntry = nullptr;
    bool m_unlisted = false;
};

// Listed code objects (index 0 or more).
int Code_ListedCount();

int Code_AddCode(int32_t codeIndex, bool flag);
CCode* Code_Data(int position);
void Code_FreeList();

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int extra);
bool Code_ExecuteReport(CInstance* self, CInstance* other, CCode* code, RValue* result, int extra);
bool Code_ExecuteValue(CInstance* self, CInstance* other, CCode* code, RValue* result, int extra);
// The "-oldexec" switch: no game code runs at all.
extern bool g_OldExec;

// Calls built-in number index with bitwise copies of the arguments.
RValue& VM_CallBuiltin(CInstance* self, CInstance* other, RValue& result, int argc, int index, RValue** args);
// Calls extension function number (500000 and up). External libraries come
// with the extension subsystem; until then nothing is called.
RValue& VM_CallExtension(CInstance* self, CInstance* other, RValue& result, int argc, int number, RValue** args);
