#pragma once
// The built-in variable table: x, speed, room, score... are pairs of native
// routines, not slots. A built-in's id is its index here (always below 10000).
// Every one registered before the first-global index reads or writes the
// instance it is given; every one from it on ignores the instance. Code runs
// for objects that need not be instances (the global object during global
// initialisation): Variable_BuiltIn_Get and Variable_BuiltIn_Set are the one
// way from such an object to the routines, and an instance built-in that
// reads its instance answers false without running when asked of anything
// but an instance. Names are
// found through a text-keyed CHashMap that compares the names themselves, so
// two names with the same hash never answer for each other.

#include <cstdint>

class CInstance;
class ZBObjectBase;
struct RValue;

using BuiltinGetter = bool (*)(CInstance* instance, int arrayIndex, RValue* result);
using BuiltinSetter = bool (*)(CInstance* instance, int arrayIndex, RValue* value);

struct BuiltinVariable {
    char* name;
    BuiltinGetter getter;
    BuiltinSetter setter;
    uint8_t writable;
};

inline constexpr int BUILTIN_VARIABLE_CAPACITY = 500;

void Variable_BuiltIn_Init();
// The instance and global built-ins register here, in their fixed order, as
// their families are built.
void Variable_BuiltIn_RegisterInstance();
void Variable_BuiltIn_RegisterGlobal();
// Records the current count as the first global built-in's index.
void Variable_BuiltIn_MarkFirstGlobal();
// The platform's variables (os_type ...), registered after the global ones.
void InitZorbitVariables();
// Sets working_directory from the game file, once, while the game loads.
void Variable_InitWorkingDirectory(const char* gameFile);
void Variable_BuiltIn_Add(const char* name, BuiltinGetter getter, BuiltinSetter setter);
int Variable_BuiltIn_Find(const char* name);
const char* Variable_BuiltIn_GetName(int index);
void Variable_BuiltIn_Free();
int Variable_BuiltIn_Count();
int Variable_BuiltIn_FirstGlobal();

// The table itself, for the variable reads and writes of running code.
extern BuiltinVariable g_BuiltinVariables[BUILTIN_VARIABLE_CAPACITY];
extern int g_BuiltinVariableCount;
inline const BuiltinVariable* Variable_BuiltIn_Entry(int index)
{
    return index >= 0 && index < g_BuiltinVariableCount ? &g_BuiltinVariables[index] : nullptr;
}

// Built-in index's getter (setter) for self, with its answer; false for an
// index outside the table, a read-only built-in's write, and an instance
// built-in that reads its instance when self is no instance.
bool Variable_BuiltIn_Get(ZBObjectBase* self, int index, int arrayIndex, RValue* result);
bool Variable_BuiltIn_Set(ZBObjectBase* self, int index, int arrayIndex, RValue* value);
