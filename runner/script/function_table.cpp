// The table is one contiguous array of entries from the memory manager that
// grows by FUNCTION_TABLE_GROWTH entries whenever it is full. Look-ups by
// name go through a map of the names to their first entries: they run while
// code is bound (at load, and when the debugger sends code), once for each
// name the code calls; calls during the game go by index.

#include "runner/script/function_table.h"

#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "runner/asset/script_table.h"
#include "runner/core/memory_manager.h"
#include "runner/extension/extension.h"
#include "runner/script/value.h"

namespace {

constexpr const char* kTableTag = "Files/Code/Code_Function";

FunctionEntry* g_Functions = nullptr;
int g_FunctionCount = 0;
int g_FunctionCapacity = 0;

// The built-ins that cvl_release_mode switches, in the order they are switched.
constexpr const char* kReleaseModeNames[] = {
    "ds_grid_set",    "ds_grid_get",    "vertex_position", "vertex_position_3d", "vertex_colour",
    "vertex_color",   "vertex_argb",    "vertex_texcoord", "vertex_normal",      "vertex_float1",
    "vertex_float2",  "vertex_float3",  "vertex_float4",   "vertex_ubyte4",      "vertex_submit",
    "vertex_freeze",
};
constexpr size_t kReleaseModeCount = std::size(kReleaseModeNames);

struct ReleaseModePair {
    TRoutine checked = nullptr;
    TRoutine unchecked = nullptr;
};
ReleaseModePair g_ReleaseModePairs[kReleaseModeCount];
bool g_ReleaseMode = false;

// Each name held (as stored, cut to the entry's capacity) to its first entry.
std::unordered_map<std::string, int>& FirstByName()
{
    static std::unordered_map<std::string, int> names;
    return names;
}

int FindBuiltIn(const char* name)
{
    const auto found = FirstByName().find(name);
    return found != FirstByName().end() ? found->second : -1;
}

}  // namespace

int FunctionTable_Add(const char* name, TRoutine routine, int argumentCount, uint8_t flag)
{
    if (g_FunctionCount == g_FunctionCapacity) {
        const int capacity = g_FunctionCapacity + FUNCTION_TABLE_GROWTH;
        MemoryManager_SetLength(&g_Functions, sizeof(FunctionEntry) * static_cast<size_t>(capacity), kTableTag, __LINE__);
        g_FunctionCapacity = capacity;
    }
    FunctionEntry& entry = g_Functions[g_FunctionCount];
    std::memset(&entry, 0, sizeof entry);
    if (name != nullptr) {
        const size_t length = strnlen(name, FUNCTION_NAME_CAPACITY - 1);
        std::memcpy(entry.m_name, name, length);
    }
    entry.m_routine = routine;
    entry.m_argumentCount = argumentCount;
    entry.m_flag = flag;
    entry.m_unused = -1;
    FirstByName().emplace(entry.m_name, g_FunctionCount);
    return ++g_FunctionCount;
}

int FunctionTable_AddAll(std::span<const FunctionRegistration> rows)
{
    for (const FunctionRegistration& row : rows) FunctionTable_Add(row.name, row.routine, row.argumentCount, row.flag);
    return g_FunctionCount;
}

void FunctionTable_MarkPure(int first, std::span<const char* const> names)
{
    for (const char* name : names) {
        for (int i = first < 0 ? 0 : first; i < g_FunctionCount; ++i) {
            if (std::strcmp(g_Functions[i].m_name, name) != 0) continue;
            g_Functions[i].m_pure = true;
            break;
        }
    }
}

void Function_Replace(const char* name, TRoutine routine)
{
    if (name == nullptr) return;
    const int index = FindBuiltIn(name);
    if (index >= 0) g_Functions[index].m_routine = routine;
}

bool Function_Find(const char* name, int* id)
{
    int found = -1;
    if (name != nullptr && name[0] != '\0') {
        const int script = Script_Find(name);
        const int extension = script >= 0 ? -1 : Extension_FindFunction(name);
        if (script >= 0) {
            found = script + FUNCTION_ID_SCRIPT_BASE;
        } else if (extension >= 0) {
            found = extension + FUNCTION_ID_EXTENSION_BASE;
        } else if (!g_CompiledMode && std::strcmp(name, "script_execute") == 0) {
            found = FUNCTION_ID_SCRIPT_EXECUTE;
        } else {
            found = FindBuiltIn(name);
        }
    }
    if (id != nullptr) *id = found;
    return found >= 0;
}

void Function_GetInfo(int index, const char** name, TRoutine* routine, int* argumentCount, uint8_t* flag)
{
    if (index < 0 || index >= g_FunctionCount) return;
    const FunctionEntry& entry = g_Functions[index];
    if (name != nullptr) *name = entry.m_name;
    if (routine != nullptr) *routine = entry.m_routine;
    if (argumentCount != nullptr) *argumentCount = entry.m_argumentCount;
    if (flag != nullptr) *flag = entry.m_flag;
}

const FunctionEntry* Function_Entry(int index)
{
    return index >= 0 && index < g_FunctionCount ? &g_Functions[index] : nullptr;
}

void Function_Run(const FunctionEntry& entry, RValue& result, CInstance* self, CInstance* other, int argc,
                  RValue* args)
{
    if (entry.m_routine == nullptr) return;
    if (argc < 0) argc = 0;
    // An entry of any number of arguments still reads its first ones by
    // place: they are there, undefined, up to a fixed number.
    constexpr int kVariadicReadable = 16;
    const int registered = entry.m_argumentCount < 0 ? kVariadicReadable : entry.m_argumentCount;
    if (registered <= argc) {
        entry.m_routine(result, self, other, argc, args);
        return;
    }
    constexpr int kInline = 16;
    RValue inlineBlock[kInline];
    std::vector<RValue> heapBlock;
    RValue* block = inlineBlock;
    if (registered > kInline) {
        heapBlock.resize(static_cast<size_t>(registered));
        block = heapBlock.data();
    }
    if (argc > 0) std::memcpy(block, args, sizeof(RValue) * static_cast<size_t>(argc));
    for (int i = argc; i < registered; ++i) block[i] = RValue_MakeKind(KIND_UNDEFINED);
    entry.m_routine(result, self, other, argc, block);
    if (argc > 0) std::memcpy(args, block, sizeof(RValue) * static_cast<size_t>(argc));
    // A routine that stored into a missing argument owns what it stored.
    for (int i = argc; i < registered; ++i) RValue_Release(&block[i]);
}

void FunctionTable_Free()
{
    MemoryManager_Free(g_Functions);
    g_Functions = nullptr;
    g_FunctionCount = 0;
    g_FunctionCapacity = 0;
    FirstByName().clear();
    // The families register their pairs again with the table of the next
    // turn, which starts with the checks on.
    for (ReleaseModePair& pair : g_ReleaseModePairs) pair = {};
    g_ReleaseMode = false;
}

int FunctionTable_Count() { return g_FunctionCount; }

int FunctionTable_Capacity() { return g_FunctionCapacity; }

bool Function_SetReleaseModeRoutines(const char* name, TRoutine checked, TRoutine unchecked)
{
    if (name == nullptr) return false;
    for (size_t i = 0; i < kReleaseModeCount; ++i) {
        if (std::strcmp(kReleaseModeNames[i], name) == 0) {
            g_ReleaseModePairs[i] = {checked, unchecked};
            return true;
        }
    }
    return false;
}

void SetReleaseMode(bool release)
{
    g_ReleaseMode = release;
    for (size_t i = 0; i < kReleaseModeCount; ++i) {
        const ReleaseModePair& pair = g_ReleaseModePairs[i];
        // A family not built yet has registered no routines: its entries,
        // if any, keep theirs.
        const TRoutine routine = release ? pair.unchecked : pair.checked;
        if (routine != nullptr) Function_Replace(kReleaseModeNames[i], routine);
    }
}

bool Function_ReleaseMode() { return g_ReleaseMode; }

