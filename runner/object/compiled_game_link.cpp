#include "runner/object/compiled_game_link.h"

#include <cstdio>

#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/vm_error.h"
#include "runner/core/memory_manager.h"
#include "runner/script/variable_registry.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/variable_access.h"

namespace {

CompiledGameLink* g_link = nullptr;
StackTraceFrame* g_ownHead = nullptr;

}  // namespace

void CompiledGame_Bind(CompiledGame_GetLinkFunction fill)
{
    CompiledGame_Unbind();
    if (fill == nullptr) return;
    g_link = static_cast<CompiledGameLink*>(MemoryManager_Alloc(sizeof(CompiledGameLink), __FILE__, __LINE__, true));
    fill(g_link);
}

void CompiledGame_Unbind()
{
    MemoryManager_Free(g_link);
    g_link = nullptr;
}

const CompiledGameLink* CompiledGame_Link() { return g_link; }

const CompiledCodeEntry* CompiledGame_Entry(int32_t codeIndex)
{
    // Checked here although the game's records always hold a valid index: a
    // malformed container must not make the runner call through garbage.
    if (g_link == nullptr || g_link->codeTable == nullptr || codeIndex < 0 || codeIndex >= g_link->functionCount) {
        return nullptr;
    }
    return &g_link->codeTable[codeIndex];
}

void CompiledGame_ResolveBeforeChunks(int32_t& globalCount, int32_t& instanceCount)
{
    if (g_link == nullptr) return;
    // A global object left by an earlier game keeps the global count it had.
    if (g_pGlobal == nullptr && g_link->globalVariableCount > 0) globalCount = g_link->globalVariableCount;
    if (g_link->instanceVariableCount > 0) instanceCount = g_link->instanceVariableCount;
    Code_Variable_Init(globalCount, instanceCount, 0);
    VariableRef** refs = g_link->variableRefs;
    auto nameAt = [&](int k) -> const char* {
        return refs != nullptr && refs[k] != nullptr ? refs[k]->name : nullptr;
    };
    // Positions beyond the terminator have no entry; stop at the null pointer.
    int listed = 0;
    while (refs != nullptr && refs[listed] != nullptr) ++listed;
    for (int k = 0; k < instanceCount && k < listed; ++k) Code_Variable_Define(nameAt(k), VARIABLE_KIND_INSTANCE, k);
    for (int k = 0; k < globalCount && k < listed; ++k) Code_Variable_Define(nameAt(k), VARIABLE_KIND_GLOBAL, k);
    for (int k = 0; k < listed; ++k) {
        if (refs[k]->id == -1) refs[k]->id = Variable_BuiltIn_Find(refs[k]->name);
    }
}

LoadResult CompiledGame_ResolveAfterChunks()
{
    if (g_link == nullptr) return LoadResult::Success();
    for (VariableRef** ref = g_link->variableRefs; ref != nullptr && *ref != nullptr; ++ref) {
        (*ref)->id = Code_Variable_IdOf((*ref)->name);
    }
    // A call by number to a name the runner lacks would reach no built-in
    // at all: the game is not started, as a bytecode game naming one is not.
    for (FunctionRef** ref = g_link->functionRefs; ref != nullptr && *ref != nullptr; ++ref) {
        int id = -1;
        if (!Function_Find((*ref)->name, &id)) id = -1;
        (*ref)->index = id;
        if (id == -1) {
            const char* name = (*ref)->name != nullptr ? (*ref)->name : "";
            return LoadResult::Failure("Error on load\nUnable to find function " + std::string(name) + "\n",
                                       LoadReport::UnknownFunction);
        }
    }
    return LoadResult::Success();
}

StackTraceFrame** StackTrace_Head()
{
    if (g_link != nullptr && g_link->stackTraceHead != nullptr) return g_link->stackTraceHead;
    return &g_ownHead;
}

std::string StackTrace_Format()
{
    std::string text;
    char line[512];
    for (const CallStackEntry& entry : VM_DescribeCallStack()) {
        if (entry.line < 0) std::snprintf(line, sizeof line, "called from - %s\n", entry.name.c_str());
        else std::snprintf(line, sizeof line, "called from - %s (line %d)\n", entry.name.c_str(), entry.line);
        text += line;
    }
    return text;
}

StackTraceScope::StackTraceScope(const char* name, int32_t line)
{
    StackTraceFrame** head = StackTrace_Head();
    m_frame = StackTraceFrame{*head, name, line};
    *head = &m_frame;
}

StackTraceScope::~StackTraceScope() { *StackTrace_Head() = m_frame.previous; }
