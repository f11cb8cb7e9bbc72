#pragma once
// Variable-name registry: names of variables to the ids the runtime uses and
// back. A built-in variable's id is its index in the built-in variable table
// (below 100000); every other variable's id is 100000 + slot. Global and
// instance names have separate slot lists; instance names are also kept in a
// name-to-slot map, which is the authority for instance look-ups. The registry
// owns copies of every name and is rebuilt for each game that is loaded.
// It reads the game around it where it is: the built-in variable table, the
// global object, the script-object switch and the bytecode version of the
// loaded game, the script table and the running code.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ZBObjectBase;

constexpr int VARIABLE_ID_BASE = 100000;

// Scope kinds (the instance-type numbers of the bytecode).
constexpr int VARIABLE_KIND_INSTANCE = -1;
constexpr int VARIABLE_KIND_GLOBAL = -5;
constexpr int VARIABLE_KIND_ANY = -6;
constexpr int VARIABLE_KIND_LOCAL = -7;

// Empties the global and instance lists, makes room for the given counts
// (local count unused) and starts a new instance-name map.
void Code_Variable_Init(int globalCount, int instanceCount, int localCount);
// Forgets everything, the old-layout list and the locals table included.
void Code_Variable_Free();

// Defines a name while loading; returns its id (kind -6: the id it already
// has, or its built-in index, or -1). A negative or out-of-range index gives -1.
// With the script-object runtime a global (kind -5) takes the slot of its name
// among the instance names (a new one past the instance count and every
// instance name, keeping its index when that lies there), so that the
// global object has one numbering for its variables and its properties; an
// instance name defined after such a global gets the global's slot.
int Code_Variable_Define(const char* name, int kind, int index);
// Old layout: the id of a name in the plain name list, adding it when new.
int Code_Variable_AddName(const char* name);
// The built-in index of a built-in variable, else Code_Variable_AddName.
int Code_Variable_IdOf(const char* name);

int Code_Variable_FindGlobal(const char* name);    // slot or -1
// The slots that hold a global's name, lowest first.
std::vector<int> Code_Variable_GlobalSlots();
int Code_Variable_FindInstance(const char* name);  // slot or -1
int Code_Variable_Lookup(const ZBObjectBase* object, const char* name);       // slot or -1
int Code_Variable_LookupOrAdd(const ZBObjectBase* object, const char* name);  // slot

// Debugger look-up; scope 0 global, 1 instance, 2 local, 3 any. A built-in
// index, an id, or a negative value.
int Code_Variable_Find(const char* name, int scope);

// Names for error reports and the debugger; "<unknown variable>" when none.
std::string Code_Variable_GetName(const char* codeName, int kind, int id);
std::string Code_Variable_GetNameByScope(const char* codeName, int kind, int id);
// The property name of an instance slot (the names objects share), whatever
// the layout; empty when the slot has none.
std::string Code_Variable_InstanceSlotName(int slot);

// Reads the locals section: u32 record count, then per record u32 local count n,
// u32 code-name offset and n entries {u32 index, u32 name offset}, all
// little-endian. textAt turns a text offset of the container into its text
// (null when the offset is bad). A malformed section changes nothing, returns
// false and puts the reason in *error when given.
// The loaded locals section's tables in file order: a code name and the
// names of its local slots 0, 1, ...
void Code_Variable_ForEachLocalTable(
    const std::function<void(const std::string& codeName, const std::vector<std::string>& names)>& visit);
bool Code_Variable_LoadLocals(const uint8_t* section, size_t size,
                              const std::function<const char*(uint32_t offset)>& textAt, std::string* error);
