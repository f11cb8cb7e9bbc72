#pragma once
// Code objects: every piece of game code the runner can run. A CCode is bound
// to a function of the compiled-code table by its code index, or, when the
// game carries bytecode, holds a VMBuffer over its CODE entry that the
// interpreter runs.
// Code_Execute is the one entry that runs a code object for a self and other;
// under "-oldexec" it runs nothing.

#include <cstdint>

#include "runner/script/function_table.h"

class CInstance;
class ZBObjectBase;
struct CompiledCodeEntry;
struct RValue;
class VMBuffer;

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
    // Bytecode mode: the CODE entry's instructions, and of the newer layout
    // its entry offset, local count, argument count and call flags (bit 0
    // arguments object, bit 1 keep the caller's self, bit 2 no locals).
    VMBuffer* m_bytecode = nullptr;
    VMBuffer* m_debugInfo = nullptr;
    const char* m_source = "";
    int32_t m_entryOffset = 0;
    int32_t m_localCount = 0;
    int32_t m_argumentCount = 0;
    int32_t m_callFlags = 0;
};

// A CODE entry of the loaded game as its code object runs it: the
// instructions (size bytes at container offset start, as the VMBuffer takes
// them), where execution starts inside them, and the newer layout's counts.
struct CodeBytecodeEntry {
    const char* name = nullptr;
    uint64_t start = 0;
    int32_t size = 0;
    int32_t entryOffset = 0;
    int32_t localCount = 0;
    int32_t argumentCount = 0;
    int32_t callFlags = 0;
};
// False when the game carries no bytecode entry of that index.
bool Code_BytecodeEntry(int32_t codeIndex, CodeBytecodeEntry* out);

// Listed code objects (index 0 or more).
int Code_ListedCount();

// The position of a new code object of the index; -1 (no position) for code
// index -1 or a game without code.
int Code_AddCode(int32_t codeIndex, bool flag);
CCode* Code_Data(int position);
// Positions of the code list (Code_Data answers for 0 up to this).
int Code_Count();
// Every code object of a code index 0 or more (events' own included), newest
// first through m_next.
CCode* Code_ListHead();
// Whether a listed code object belongs to the game loaded now: one whose
// bytecode lay in an earlier game's container (a room's code kept from an
// earlier turn) names and holds bytes that are gone.
bool Code_OfLoadedGame(const CCode* code);
void Code_FreeList();

// Self and other are the objects the code runs for: instances, or the global
// object (global initialisation). Compiled code takes only instances and gets
// null for any other object.
bool Code_Execute(ZBObjectBase* self, ZBObjectBase* other, CCode* code, RValue* result, int extra);
bool Code_ExecuteReport(ZBObjectBase* self, ZBObjectBase* other, CCode* code, RValue* result, int extra);
// Runs a script's code with the interpreter's current arguments; false when
// the run raised an error (the result is then the string "ERROR").
bool Code_ExecuteValue(CInstance* self, CInstance* other, CCode* code, RValue* result, int extra);

// Calls built-in number index with bitwise copies of the arguments.
RValue& VM_CallBuiltin(CInstance* self, CInstance* other, RValue& result, int argc, int index, RValue** args);
// Calls extension function number (500000 + its id) with copies of the
// arguments; a number that names no bound function leaves the result alone.
RValue& VM_CallExtension(CInstance* self, CInstance* other, RValue& result, int argc, int number, RValue** args);
