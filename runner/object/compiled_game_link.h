#pragma once
// The record through which compiled game code describes itself to the
// runner: its container, its variable counts, the names of the variables and
// built-in functions it uses (resolved to numbers once, while loading) and the
// compiled-code table that every script, event and room record binds to by
// code index. The stack-trace chain runs through frames that every compiled
// function keeps in its own automatic storage.

#include <cstdint>
#include <string>

#include "runner/core/game_data.h"

class CInstance;
struct RValue;

struct StackTraceFrame {
    StackTraceFrame* previous;
    const char* name;
    int32_t line;  // negative: printed without a line
};

using PFUNC_EVENT = void (*)(CInstance* self, CInstance* other);
using PFUNC_SCRIPT = RValue& (*)(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);

struct CompiledCodeEntry {
    const char* name;
    union {
        PFUNC_EVENT event;
        PFUNC_SCRIPT script;
    };
};

struct VariableRef {
    const char* name;
    int32_t id;
};

struct FunctionRef {
    const char* name;
    int32_t index;
};

struct CompiledGameLink {
    const uint8_t* containerData;
    uint32_t containerSize;
    int32_t globalVariableCount;
    int32_t instanceVariableCount;
    int32_t functionCount;
    VariableRef** variableRefs;
    FunctionRef** functionRefs;
    CompiledCodeEntry* codeTable;
    StackTraceFrame** stackTraceHead;
};

using CompiledGame_GetLinkFunction = void (*)(CompiledGameLink* link);

// Makes the runner's link record, cleared, and lets the game fill it. A null
// fill function unbinds (a game delivered as bytecode).
void CompiledGame_Bind(CompiledGame_GetLinkFunction fill);
void CompiledGame_Unbind();
// The bound record, or null.
const CompiledGameLink* CompiledGame_Link();
// Entry index of the compiled-code table, or null outside it.
const CompiledCodeEntry* CompiledGame_Entry(int32_t codeIndex);

// The passes of LoadGameData: names to slots and built-in numbers before the
// chunks, every reference's number after them. Before the chunks, the link's
// counts replace the given ones where it has any (the global count only
// while no global object exists); without a link nothing changes.
void CompiledGame_ResolveBeforeChunks(int32_t& globalCount, int32_t& instanceCount);
// After the chunks: the variable ids again and every function reference's
// number; a reference that names no built-in, script or extension function
// fails the load, naming each such name.
LoadResult CompiledGame_ResolveAfterChunks();

// The cell holding the innermost frame (the game's when bound, else the
// runner's own).
StackTraceFrame** StackTrace_Head();
// The call stack of a report (VM_DescribeCallStack: these frames merged
// with the bytecode runs' code and script calls): "called from - %s (line
// %d)" per entry, innermost first, each line ended by "\n"; an entry without
// a line prints "called from - %s".
std::string StackTrace_Format();

// Links a frame of the runner's own for the life of a scope.
class StackTraceScope {
public:
    StackTraceScope(const char* name, int32_t line);
    ~StackTraceScope();
    StackTraceScope(const StackTraceScope&) = delete;
    StackTraceScope& operator=(const StackTraceScope&) = delete;

private:
    StackTraceFrame m_frame;
};
