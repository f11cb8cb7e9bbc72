#include "runner/object/code.h"

#include <span>
#include <vector>

#include "runner/core/command_line.h"
#include "runner/core/game_data.h"
#include "runner/core/memory_manager.h"
#include "runner/debugger/profiler.h"
#include "runner/extension/extension.h"
#include "runner/object/compiled_game_link.h"
#include "runner/object/instance.h"
#include "runner/script/arg_readers.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"
#include "runner/script/vm_error.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/vm_exec.h"

#include <cstring>

namespace {

CCode* g_listHead = nullptr;
int g_listedCount = 0;

struct CodeList {
    CCode** items = nullptr;
    int count = 0;
    int capacity = 0;
};
CodeList g_codeList;

uint32_t ReadU32(std::span<const uint8_t> bytes, uint64_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return v;
}

// Binds a code object to its CODE entry.
void BindBytecode(CCode* code, int32_t codeIndex)
{
    CodeBytecodeEntry entry;
    if (!Code_BytecodeEntry(codeIndex, &entry)) return;
    code->m_name = entry.name;
    code->m_localCount = entry.localCount;
    code->m_argumentCount = entry.argumentCount;
    code->m_callFlags = entry.callFlags;
    code->m_entryOffset = entry.entryOffset;
    code->m_bytecode = new VMBuffer(GameData_Get().container.data() + entry.start, entry.size, code->m_localCount,
                                    code->m_argumentCount, true);
    // With a debug file the code carries its pairs and source, so reports of
    // its errors name the source line.
    const DebugFileCode debug = DebugFile_Code(codeIndex);
    if (!debug.pairs.empty()) {
        code->m_debugInfo = new VMBuffer(debug.pairs.data(), static_cast<int32_t>(debug.pairs.size()), 0, 0, true);
    }
    if (debug.source != nullptr) code->m_source = debug.source;
}

}  // namespace

// The loader has checked that every entry and its instructions lie inside the
// chunk; the entry offset of the newer layout is checked here. A game file cut
// short after the load reads zeros in place of what was checked (an entry
// offset of 0 leads to the container's header), so the entry and its
// instructions are checked again against the container.
bool Code_BytecodeEntry(int32_t codeIndex, CodeBytecodeEntry* out)
{
    GameData& data = GameData_Get();
    if (!data.codePresent || codeIndex < 0 || static_cast<uint32_t>(codeIndex) >= data.codeCount) return false;
    const std::span<const uint8_t> bytes = data.container.Bytes();
    const uint32_t entry = ReadU32(bytes, data.codeTable + 4 * uint64_t(codeIndex));
    if (uint64_t{entry} + (data.newLayout ? 20 : 8) > bytes.size()) return false;
    CodeBytecodeEntry e;
    e.name = GameData_TextAt(ReadU32(bytes, entry));
    const uint32_t length = ReadU32(bytes, uint64_t{entry} + 4);
    e.size = static_cast<int32_t>(length);
    e.start = uint64_t{entry} + 8;
    if (data.newLayout) {
        const uint32_t counts = ReadU32(bytes, uint64_t{entry} + 8);
        e.localCount = static_cast<int32_t>(counts & 0xffff);
        const uint32_t argumentWord = counts >> 16;
        e.argumentCount = static_cast<int32_t>(argumentWord & 0x1fff);
        e.callFlags = static_cast<int32_t>(argumentWord >> 13);
        e.start = static_cast<uint64_t>(int64_t{entry} + 12 + static_cast<int32_t>(ReadU32(bytes, uint64_t{entry} + 12)));
        // The last field either locates the entry's own instructions inside
        // the chunk's instruction block (execution starts at them), or, for a
        // function nested in another's instructions, where it starts inside
        // them. An offset outside the instructions runs nothing.
        const uint32_t offset = ReadU32(bytes, uint64_t{entry} + 16);
        const uint64_t block = uint64_t{data.codeTable} + 4 * uint64_t{data.codeCount};
        if (e.start >= block && e.start - block == offset) {
            e.entryOffset = 0;
        } else {
            e.entryOffset = offset <= length && (offset & 3) == 0 ? static_cast<int32_t>(offset)
                                                                   : static_cast<int32_t>(length & ~3u);
        }
    }
    if (e.start > bytes.size() || length > bytes.size() - e.start) return false;
    *out = e;
    return true;
}

CCode::CCode(int32_t codeIndex, bool flag) : m_kind(flag ? 2 : 1), m_index(codeIndex)
{
    if (const CompiledCodeEntry* entry = CompiledGame_Entry(codeIndex)) {
        m_compiledEntry = entry;
        m_name = entry->name;
    } else {
        BindBytecode(this, codeIndex);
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
    delete m_bytecode;
    delete m_debugInfo;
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
    // No code takes no position: every room instance names its creation
    // codes, and most name none.
    const bool runnable = CompiledGame_Link() != nullptr || GameData_Get().codePresent;
    if (!runnable || codeIndex == -1) return -1;
    if (g_codeList.count == g_codeList.capacity) {
        int capacity = (g_codeList.capacity * 3 + 1) / 2;
        if (g_codeList.capacity == 0) {
            const CompiledGameLink* link = CompiledGame_Link();
            const int codeCount = link != nullptr ? link->functionCount : static_cast<int>(GameData_Get().codeCount);
            capacity = codeCount > 0 ? codeCount : 1;
        }
        MemoryManager_SetLength(&g_codeList.items, sizeof(CCode*) * static_cast<size_t>(capacity), __FILE__, __LINE__);
        g_codeList.capacity = capacity;
    }
    g_codeList.items[g_codeList.count] = new CCode(codeIndex, flag);
    return g_codeList.count++;
}

CCode* Code_Data(int position)
{
    return position >= 0 && position < g_codeList.count ? g_codeList.items[position] : nullptr;
}

int Code_Count() { return g_codeList.count; }

CCode* Code_ListHead() { return g_listHead; }

bool Code_OfLoadedGame(const CCode* code)
{
    if (code == nullptr) return false;
    const VMBuffer* buffer = code->m_bytecode;
    // Compiled code names come from the link's own table.
    if (buffer == nullptr) return code->m_compiledEntry != nullptr;
    if (!buffer->m_borrowed) return true;
    const MappedFile& container = GameData_Get().container;
    const uint8_t* start = container.data();
    return start != nullptr && buffer->m_code >= start && buffer->m_code + buffer->m_size <= start + container.size();
}

void Code_FreeList()
{
    for (int i = 0; i < g_codeList.count; ++i) delete g_codeList.items[i];
    MemoryManager_Free(g_codeList.items);
    g_codeList = CodeList{};
}

namespace {

void Run(ZBObjectBase* self, ZBObjectBase* other, CCode* code, RValue* result, int argc, RValue* args)
{
    if (Runner_Switches().oldExec) return;
    g_VMErrorOccurred = false;
    if (code == nullptr || code->m_kind <= 0) return;
    ProfileScope section(PROFILE_CODE, static_cast<uint32_t>(code->m_index));
    if (code->m_compiledEntry != nullptr) {
        if (code->m_compiledEntry->event != nullptr) code->m_compiledEntry->event(Instance_Of(self), Instance_Of(other));
    } else if (code->m_bytecode != nullptr && code->m_bytecode->m_size != 0) {
        VM_ExecCode(code, self, other, result, nullptr, argc, args, nullptr);
    }
}

}  // namespace

bool Code_Execute(ZBObjectBase* self, ZBObjectBase* other, CCode* code, RValue* result, int /*extra*/)
{
    Run(self, other, code, result, 0, nullptr);
    return true;
}

bool Code_ExecuteReport(ZBObjectBase* self, ZBObjectBase* other, CCode* code, RValue* result, int extra)
{
    return Code_Execute(self, other, code, result, extra);
}

bool Code_ExecuteValue(CInstance* self, CInstance* other, CCode* code, RValue* result, int /*extra*/)
{
    // A script's body: its arguments are the ones Script_Perform made current.
    Run(self, other, code, result, g_VMArgumentCount, g_VMArguments);
    if (!g_VMErrorOccurred) return true;
    if (result != nullptr) {
        RValue_Release(result);
        RValue_SetString(result, "ERROR");
    }
    return false;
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
    Function_Run(entry, result, self, other, argc, block);
    CurrentBuiltin = saved;
    return result;
}

RValue& VM_CallExtension(CInstance* /*self*/, CInstance* /*other*/, RValue& result, int argc, int number, RValue** args)
{
    std::vector<RValue> copies(static_cast<size_t>(argc < 0 ? 0 : argc), RValue_MakeKind(KIND_UNDEFINED));
    for (int i = 0; i < argc; ++i) RValue_Copy(&copies[static_cast<size_t>(i)], args[i]);
    // The id is checked against the function table; an unknown one calls
    // nothing and leaves the result as it was.
    Extension_CallByFunctionId(number, static_cast<int>(copies.size()), copies.data(), &result);
    for (RValue& copy : copies) RValue_Release(&copy);
    return result;
}
