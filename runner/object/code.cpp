#include "runner/object/code.h"

#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/object/compiled_game_link.h"
#include "runner/script/arg_readers.h"
#include "runner/script/value.h"
#include "runner/script/vm_error.h"

#include <cstring>

bool g_OldExec = false;

namespace {

CCode* g_listHead = nullptr;
int g_listedCount = 0;

struct CodeList {
    CCode** items = nullptr;
    int count = 0;
    int capacity = 0;
};
CodeList g_codeList;

}  // namespace

CCode::CCode(int32_t codeIndex, bool flag) : m_kind(flag ? 2 : 1), m_index(codeIndex)
{
    if (const CompiledCodeEntry* entry = CompiledGame_Entry(codeIndex)) {
        m_compiledEntry = entry;
        m_name = entry->name;
    }
    if (codeIndex >= 0) {
        m_next = g_listHead;
        g_listHead = this;
        ++g_listedCount;
    } else {
        m_unlisted = true;
    }
}

CCode::~CCode()
{
    if (m_unlisted) return;
    for (CCode** link = &g_listHead; *link != nullptr; link = &(*link)->m_next) {
        if (*link == this) {
            *link = m_next;
            --g_listedCount;
            break;
        }
    }
}

int Code_ListedCount() { return g_listedCount; }

int Code_AddCode(int32_t codeIndex, bool flag)
{
    if (g_codeList.count == g_codeList.capacity) {
        int capacity = (g_codeList.capacity * 3 + 1) / 2;
        if (g_codeList.capacity == 0) {
            const CompiledGameLink* link = CompiledGame_Link();
            capacity = link != nullptr && link->functionCount > 0 ? link->functionCount : 1;
        }
        MemoryManager_SetLength(&g_codeList.items, sizeof(CCode*) * static_cast<size_t>(capacity), __FILE__, __LINE__);
        g_codeList.capacity = capacity;
    }
    const bool compiled = CompiledGame_Link() != nullptr;
    g_codeList.items[g_codeList.count] = compiled && codeIndex != -1 ? new CCode(codeIndex, flag) : nullptr;
    return g_codeList.count++;
}

CCode* Code_Data(int position)
{
    return position >= 0 && position < g_codeList.count ? g_codeList.items[position] : nullptr;
}

void Code_FreeList()
{
    for (int i = 0; i < g_codeList.count; ++i) delete g_codeList.items[i];
    MemoryManager_Free(g_codeList.items);
    g_codeList = CodeList{};
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* /*result*/, int /*extra*/)
{
    if (g_OldExec) return true;
    g_VMErrorOccurred = false;
    if (code == nullptr || code->m_kind <= 0) return true;
    if (code->m_compiledEntry != nullptr && code->m_compiledEntry->event != nullptr) {
        code->m_compiledEntry->event(self, other);
    }
    return true;
}

bool Code_ExecuteReport(CInstance* self, CInstance* other, CCode* code, RValue* result, int extra)
{
    return Code_Execute(self, other, code, result, extra);
}

bool Code_ExecuteValue(CInstance* self, CInstance* other, CCode* code, RValue* result, int extra)
{
    return Code_Execute(self, other, code, result, extra);
}

RValue& VM_CallBuiltin(CInstance* self, CInstance* other, RValue& result, int argc, int index, RValue** args)
{
    // The table keeps its entries to itself; the running entry is described
    // by a copy of its fields, which is all the argument readers look at.
    FunctionEntry entry{};
    const char* name = nullptr;
    Function_GetInfo(index, &name, &entry.m_routine, &entry.m_argumentCount, &entry.m_flag);
    if (name != nullptr) std::strncpy(entry.m_name, name, sizeof entry.m_name - 1);
    constexpr int kInline = 16;
    RValue inlineArgs[kInline];
    std::vector<RValue> heapArgs;
    RValue* block = inlineArgs;
    if (argc > kInline) {
        heapArgs.resize(static_cast<size_t>(argc));
        block = heapArgs.data();
    }
    for (int i = 0; i < argc; ++i) block[i] = *args[i];  // bitwise: the caller keeps ownership
    RValue_Release(&result);
    const FunctionEntry* saved = CurrentBuiltin;
    CurrentBuiltin = &entry;
    if (entry.m_routine != nullptr) entry.m_routine(result, self, other, argc, block);
    CurrentBuiltin = saved;
    return result;
}

RValue& VM_CallExtension(CInstance* /*self*/, CInstance* /*other*/, RValue& result, int argc, int /*number*/, RValue** args)
{
    std::vector<RValue> copies(static_cast<size_t>(argc < 0 ? 0 : argc), RValue_MakeKind(KIND_UNDEFINED));
    for (int i = 0; i < argc; ++i) RValue_Copy(&copies[static_cast<size_t>(i)], args[i]);
    for (RValue& copy : copies) RValue_Release(&copy);
    return result;
}
