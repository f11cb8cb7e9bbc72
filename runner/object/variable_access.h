#pragma once
// Variable access by id: ids 0..9999 are built-in variables (their getter and
// setter run), ids from 100000 are slot id - 100000 of the instance or of the
// global object. Target forms resolve all (-3), an instance id (100000 and
// up) or an object index (0..99999, the object and its descendants, then the
// instances whose object or activation changed during this stage); every
// other negative target has no instance. Reads that find no instance set the
// not-found flag; writes that find none raise a runtime error.
//
// The scoped operations resolve a variable along the scope chain: from
// JS_GlobalScope (the global object once the game is loaded) through each
// object's scope link. The first object whose slot holds a set value owns the
// variable; a slot holding an accessor pair runs its getter or setter with
// that object as receiver instead of being read or written.

#include <cstdint>

class CInstance;
class ZBObjectBase;
struct RValue;

inline constexpr int32_t TARGET_ALL = -3;

extern ZBObjectBase* g_pGlobal;
// The head of the scope chain.
extern ZBObjectBase* JS_GlobalScope;
extern bool g_VariableNotFound;

// Makes the global object (slots unset, generation 3), replacing any old one.
void Variable_CreateGlobalObject(int slotCount);
void Variable_FreeGlobalObject();
void Variable_InitGlobalVarFlags();
void Variable_FreeGlobalVarFlags();
// The global-variable flag array as it stands (a saved game keeps it), and
// its replacement by a copy of length bytes (0 frees it).
const uint8_t* Variable_GlobalVarFlags(int* length);
void Variable_SetGlobalVarFlags(const uint8_t* flags, int length);

// On the object code runs for: an instance, or any object with slots for the
// ids from 100000 (the global object during global initialisation, whose
// instance built-ins answer false: it has no instance's fields).
bool Variable_GetValue(ZBObjectBase* self, int id, int arrayIndex, RValue* result);
// False for a read-only built-in, a setter's refusal, an instance built-in of
// an object that is no instance, or an object without slots (no object at
// all included).
bool Variable_SetValue(ZBObjectBase* self, int id, int arrayIndex, RValue* value);
void Variable_GetValueById(int32_t instanceId, int id, int arrayIndex, RValue* result);
void Variable_GetSlotById(int32_t instanceId, int slot, int arrayIndex, RValue* result);
void Variable_GetValueByObject(int32_t objectIndex, int id, int arrayIndex, RValue* result);
void Variable_GetSlotByObject(int32_t objectIndex, int slot, int arrayIndex, RValue* result);
void Variable_GetValueOnTarget(int32_t target, int id, int arrayIndex, RValue* result);
void Variable_GetSlotOnTarget(int32_t target, int slot, int arrayIndex, RValue* result);
bool Variable_SetValueOnTarget(int32_t target, int id, int arrayIndex, RValue* value);
void Variable_SetSlotOnTarget(int32_t target, int slot, int arrayIndex, RValue* value);
const char* Variable_TargetObjectName(int32_t target, int id);
bool Variable_GetGlobal(int id, int arrayIndex, RValue* result);
// False when there is no global object with slots to hold the value.
bool Variable_SetGlobal(int id, int arrayIndex, RValue* value);
int Variable_IsGlobalVar(int id);
// True when some object of the chain holds a set value for the id.
bool Variable_GetScoped(int id, int arrayIndex, RValue* result);
void Variable_SetScoped(int id, int arrayIndex, RValue* value);
// False when the owning slot is not configurable; true otherwise, also when
// no object of the chain holds the variable.
bool Variable_DeleteScoped(int id, int arrayIndex);
