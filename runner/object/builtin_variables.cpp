/*
 * Keeps a fixed table of getter and setter routines that running code reaches by index, plus a map
 * from name to index. Registration appends to the table, so the order of the calls decides each
 * id, and the map borrows the name strings the table owns. Variable_BuiltIn_Get and
 * Variable_BuiltIn_Set turn the object into an instance or null, refuse what cannot run, and pass
 * on the routine's own answer.
 */
#include "runner/object/builtin_variables.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "runner/core/chash_map.h"
#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/object/instance.h"
#include "runner/object/variable_access.h"
#include "runner/script/shared_string.h"

BuiltinVariable g_BuiltinVariables[BUILTIN_VARIABLE_CAPACITY];
int g_BuiltinVariableCount = 0;

namespace {

int g_firstGlobal = 0;
CHashMap<const char*, int32_t>* g_names = nullptr;

// Instance built-ins whose routines never read the instance they are given:
// they answer for any object code runs for.
constexpr std::string_view kReadingNoInstance[] = {"async_load", "event_data", "display_aa", "delta_time",
                                                   "webgl_enabled"};
bool g_readsNoInstance[BUILTIN_VARIABLE_CAPACITY] = {};

// Whether the routines of built-in index want an instance and self is none.
bool WantsInstance(int index, const CInstance* instance)
{
    // Global built-ins pass with a null instance, so their routines must accept one. With
    // g_firstGlobal at 150, index 149 is refused without an instance unless flagged, while 150
    // runs.
    return instance == nullptr && index < g_firstGlobal && !g_readsNoInstance[index];
}

}  // namespace

void Variable_BuiltIn_Init()
{
    delete g_names;
    g_names = new CHashMap<const char*, int32_t>(128);
    for (BuiltinVariable& entry : g_BuiltinVariables) {
        MemoryManager_Free(entry.name);
        // Clearing the entry drops the freed name pointer, which Variable_BuiltIn_Add would
        // otherwise free again when it reuses the slot.
        entry = BuiltinVariable{};
    }
    g_BuiltinVariableCount = 0;
    Variable_BuiltIn_RegisterInstance();
    Variable_BuiltIn_RegisterGlobal();
}

// Must run after the last instance built-in is added and before the first global one, since the
// boundary is simply the count at that moment.
void Variable_BuiltIn_MarkFirstGlobal() { g_firstGlobal = g_BuiltinVariableCount; }

void Variable_BuiltIn_Add(const char* name, BuiltinGetter getter, BuiltinSetter setter)
{
    // A full table drops the new variable after the console message, and the caller gets no other
    // sign of it.
    if (g_BuiltinVariableCount == BUILTIN_VARIABLE_CAPACITY) {
        DebugConsole->Output("INTERNAL ERROR: Adding too many variables\n");
        return;
    }
    if (g_names == nullptr) g_names = new CHashMap<const char*, int32_t>(128);
    BuiltinVariable& entry = g_BuiltinVariables[g_BuiltinVariableCount];
    MemoryManager_Free(entry.name);
    entry.name = VM_StrDup(name);
    entry.getter = getter;
    entry.setter = setter;
    // A null setter makes the variable read-only, and Variable_BuiltIn_Set then answers false.
    entry.writable = setter != nullptr ? 1 : 0;
    g_readsNoInstance[g_BuiltinVariableCount] =
        std::find(std::begin(kReadingNoInstance), std::end(kReadingNoInstance), name) != std::end(kReadingNoInstance);
    // Keyed by the table's own copy, which lives as long as the entry.
    g_names->Insert(entry.name, g_BuiltinVariableCount);
    ++g_BuiltinVariableCount;
}

int Variable_BuiltIn_Find(const char* name)
{
    if (g_names == nullptr || name == nullptr) return -1;
    // The map hands back a pointer, so a missing name stays distinct from the valid index 0.
    const int32_t* index = g_names->FindValue(name);
    return index != nullptr ? *index : -1;
}

const char* Variable_BuiltIn_GetName(int index)
{
    if (index < 0 || index >= g_BuiltinVariableCount) return "<unknown built-in variable>";
    // The table still owns this string; it is freed by Variable_BuiltIn_Init or
    // Variable_BuiltIn_Free.
    return g_BuiltinVariables[index].name;
}

void Variable_BuiltIn_Free()
{
    for (BuiltinVariable& entry : g_BuiltinVariables) {
        MemoryManager_Free(entry.name);
        entry = BuiltinVariable{};
    }
    g_BuiltinVariableCount = 0;
    // The map keys were the entries' names: the map cannot outlive them.
    delete g_names;
    g_names = nullptr;
    Variable_FreeGlobalVarFlags();
}

bool Variable_BuiltIn_Get(ZBObjectBase* self, int index, int arrayIndex, RValue* result)
{
    const BuiltinVariable* entry = Variable_BuiltIn_Entry(index);
    if (entry == nullptr || entry->getter == nullptr) return false;
    CInstance* instance = Instance_Of(self);
    if (WantsInstance(index, instance)) return false;
    return entry->getter(instance, arrayIndex, result);
}

bool Variable_BuiltIn_Set(ZBObjectBase* self, int index, int arrayIndex, RValue* value)
{
    const BuiltinVariable* entry = Variable_BuiltIn_Entry(index);
    if (entry == nullptr || !entry->writable || entry->setter == nullptr) return false;
    CInstance* instance = Instance_Of(self);
    if (WantsInstance(index, instance)) return false;
    return entry->setter(instance, arrayIndex, value);
}

int Variable_BuiltIn_Count() { return g_BuiltinVariableCount; }
int Variable_BuiltIn_FirstGlobal() { return g_firstGlobal; }
