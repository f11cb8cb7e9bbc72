/*
 * Turns a variable id into a built-in accessor call or a cell on some object, then reads, writes
 * or unsets it. The target forms first choose the instances, then pass each to the self form,
 * which tells built-ins from slots; the slot forms skip that split because they are given the slot
 * itself. Global and scoped access work on g_pGlobal and on the chain starting at JS_GlobalScope,
 * and their plain writes run inside a pushed collector context. Variable_CreateGlobalObject must
 * have run before global access can succeed. The not-found flag is shared state that outlives a
 * call.
 */
#include "runner/object/variable_access.h"

#include <cstring>

#include "runner/asset/object_table.h"
#include "runner/script/function_table.h"
#include "runner/core/memory_manager.h"
#include "runner/script/variable_registry.h"
#include "runner/jsobject/function_call.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/room.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/shared_array.h"
#include "runner/script/vm_error.h"

ZBObjectBase* g_pGlobal = nullptr;
ZBObjectBase* JS_GlobalScope = nullptr;
bool g_VariableNotFound = false;

namespace {

constexpr int kGlobalFlagCount = 10000;
uint8_t* g_globalFlags = nullptr;
// Kept beside the pointer because Variable_SetGlobalVarFlags can install an array of another
// length than kGlobalFlagCount.
int g_globalFlagLength = 0;

// Ids between the two ranges belong to neither: 9999 is built in, but 50000 is not, and it becomes
// slot -50000, which ObjectCell turns down.
bool IsBuiltIn(int id) { return id >= 0 && id < 10000; }

// An instance whose object is the target or descends from it.
bool ObjectMatches(const CInstance* instance, int32_t target, bool exact)
{
    if (instance->m_objectIndex == target) return true;
    if (exact || instance->m_object == nullptr) return false;
    return instance->m_object->HasAncestor(target);
}

// Visits the live instances of an object target in the object search's order;
// visit returns false to stop.
template <typename Visit>
void ForEachObjectInstance(int32_t objectIndex, bool exact, bool activationList, Visit visit)
{
    // The object's own list is walked without looking at exact; that switch only decides whether
    // descendants count on the changed lists below. Nothing removes duplicates, so an instance
    // found on two lists is visited twice, which is harmless for a read that stops at the first
    // but runs a write again.
    if (CObject* object = Object_Data(objectIndex)) {
        for (auto* node = object->m_instancesRecursive.First(); node != nullptr;) {
            // Taken before the visit, because visit may run a built-in setter that takes the
            // current node off this list.
            auto* next = node->next;
            if (node->item->IsLive() && !visit(node->item)) return;
            node = next;
        }
    }
    InstancePointerList& changed = Instance_ObjectChangedList();
    // The count is read again on each round, so an instance appended by a visit is still reached
    // in the same walk.
    for (int i = 0; i < changed.GetCount(); ++i) {
        CInstance* instance = changed.Get(i);
        if (instance->IsLive() && ObjectMatches(instance, objectIndex, exact) && !visit(instance)) return;
    }
    if (!activationList) return;
    InstancePointerList& activation = Instance_ActivationChangedList();
    for (int i = 0; i < activation.GetCount(); ++i) {
        CInstance* instance = activation.Get(i);
        if (instance->IsLive() && ObjectMatches(instance, objectIndex, exact) && !visit(instance)) return;
    }
}

CInstance* FirstLiveRoomInstance()
{
    if (Room_ActiveList() == nullptr) return nullptr;
    for (CInstance* instance = Room_ActiveList()->m_first; instance != nullptr; instance = instance->m_next) {
        if (instance->IsLive()) return instance;
    }
    return nullptr;
}

CInstance* InstanceById(int32_t id)
{
    // Only the destroyed mark is tested here, while the object and room walks ask IsLive; keep the
    // two apart when changing which instances an id can reach.
    CInstance* instance = Instance_Find(id);
    return instance != nullptr && !instance->m_markedDestroyed ? instance : nullptr;
}

void AssignKeepingFlags(RValue* slot, RValue* value, int arrayIndex)
{
    // Both the kind and the flags must be read before the assignment, which may overwrite them. A
    // slot set for the first time gets all three property flags; one already set keeps its own, so
    // a slot that was not configurable stays so and Variable_DeleteScoped goes on refusing it.
    const bool wasUnset = (slot->kind & KIND_MASK) == KIND_UNSET;
    const uint32_t flags = slot->flags;
    RValue_AssignElement(slot, value, arrayIndex);
    slot->flags = wasUnset ? (FLAG_ENUMERABLE | FLAG_CONFIGURABLE | FLAG_WRITABLE) : flags;
}

// The cell of a slot on an object (self, or one of the scope chain), or null
// when the object has no slots, or no such slot (a negative one, or one past
// the end of a slot array: its owner sized it).
RValue* ObjectCell(ZBObjectBase* object, int slot, bool create)
{
    if (object->m_slotCount == 0 || slot < 0) return nullptr;
    // The cast is sound because negative slots have already left. With a capacity of 5, id 100005
    // is slot 5 and yields null, while 100004 is the last that fits. Without a slot array there is
    // no bound to test, and the object's own look-up decides.
    if (object->m_slots != nullptr && static_cast<uint32_t>(slot) >= object->m_slotCapacity) return nullptr;
    return create ? object->GetSlotDirect(slot) : object->FindSlot(slot);
}

// The first object of the chain whose slot holds a set value, and that cell.
ZBObjectBase* ScopeOwner(int slot, RValue** cell)
{
    for (ZBObjectBase* object = JS_GlobalScope; object != nullptr; object = object->m_scopeNext) {
        // Looks with FindSlot rather than GetSlotDirect, since this is only a search for the
        // owner; Variable_SetScoped asks for the cell with create once it knows that no object has
        // the variable.
        RValue* found = ObjectCell(object, slot, false);
        if (found != nullptr && RValue_Kind(*found) != KIND_UNSET) {
            *cell = found;
            return object;
        }
    }
    *cell = nullptr;
    return nullptr;
}

}  // namespace

void Variable_CreateGlobalObject(int slotCount)
{
    // The old object goes first, while g_pGlobal still names it; afterwards the pointer is
    // overwritten and nothing here could delete it.
    Variable_FreeGlobalObject();
    g_pGlobal = ZBObjectBase_Alloc(slotCount, KIND_UNSET, false);
    g_pGlobal->m_generation = 3;
    g_pGlobal->m_scopeNext = nullptr;
    // The chain now consists of the global object alone, whatever its head was before.
    JS_GlobalScope = g_pGlobal;
}

void Variable_FreeGlobalObject()
{
    // Compared before the delete, while g_pGlobal still holds the address. A chain that starts at
    // some other object keeps its head.
    if (JS_GlobalScope == g_pGlobal) JS_GlobalScope = nullptr;
    delete g_pGlobal;
    g_pGlobal = nullptr;
}

void Variable_InitGlobalVarFlags()
{
    if (g_globalFlags == nullptr) {
        g_globalFlags = static_cast<uint8_t*>(MemoryManager_Alloc(kGlobalFlagCount, __FILE__, __LINE__, true));
    }
    std::memset(g_globalFlags, 0, kGlobalFlagCount);
    g_globalFlagLength = kGlobalFlagCount;
}

void Variable_FreeGlobalVarFlags()
{
    MemoryManager_Free(g_globalFlags);
    g_globalFlags = nullptr;
    // A zero length makes Variable_IsGlobalVar answer 0 for every id, so it needs no null test of
    // its own.
    g_globalFlagLength = 0;
}

const uint8_t* Variable_GlobalVarFlags(int* length)
{
    *length = g_globalFlags != nullptr ? g_globalFlagLength : 0;
    return g_globalFlags;
}

void Variable_SetGlobalVarFlags(const uint8_t* flags, int length)
{
    // The current array is freed before the copy is made, so flags must point to separate memory,
    // not to what Variable_GlobalVarFlags returned.
    Variable_FreeGlobalVarFlags();
    if (length <= 0) return;
    g_globalFlags = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(length), __FILE__, __LINE__, true));
    std::memcpy(g_globalFlags, flags, static_cast<size_t>(length));
    g_globalFlagLength = length;
}

int Variable_IsGlobalVar(int id)
{
    const int at = id - VARIABLE_ID_BASE;
    // Gives the stored byte itself, not just 0 or 1. With 10000 flags, id 100007 reads byte 7, and
    // ids below 100000 or above 109999 give 0.
    return at >= 0 && at < g_globalFlagLength ? g_globalFlags[at] : 0;
}

bool Variable_GetValue(ZBObjectBase* self, int id, int arrayIndex, RValue* result)
{
    if (IsBuiltIn(id)) return Variable_BuiltIn_Get(self, id, arrayIndex, result);
    RValue* cell = self != nullptr ? ObjectCell(self, id - VARIABLE_ID_BASE, true) : nullptr;
    // With no cell the answer is false and result is left as the caller passed it.
    return cell != nullptr && RValue_GetElement(result, cell, arrayIndex);
}

bool Variable_SetValue(ZBObjectBase* self, int id, int arrayIndex, RValue* value)
{
    if (IsBuiltIn(id)) return Variable_BuiltIn_Set(self, id, arrayIndex, value);
    // An object without slots cannot hold the value: the store fails, so
    // that the caller reports it instead of losing the write.
    RValue* cell = self != nullptr ? ObjectCell(self, id - VARIABLE_ID_BASE, true) : nullptr;
    if (cell == nullptr) return false;
    RValue_AssignElement(cell, value, arrayIndex);
    return true;
}

void Variable_GetValueById(int32_t instanceId, int id, int arrayIndex, RValue* result)
{
    // The flag reports a missing instance only: the answer of Variable_GetValue is dropped. It is
    // set here but not cleared, so whoever calls this directly must clear it first.
    if (CInstance* instance = InstanceById(instanceId)) Variable_GetValue(instance, id, arrayIndex, result);
    else g_VariableNotFound = true;
}

void Variable_GetSlotById(int32_t instanceId, int slot, int arrayIndex, RValue* result)
{
    if (CInstance* instance = InstanceById(instanceId)) {
        // Unlike the id forms, the slot forms leave g_VariableNotFound alone; with no instance or
        // no slots, result simply keeps its earlier value.
        if (instance->m_slotCount != 0) RValue_GetElement(result, instance->GetSlotDirect(slot), arrayIndex);
    }
}

void Variable_GetValueByObject(int32_t objectIndex, int id, int arrayIndex, RValue* result)
{
    CInstance* found = nullptr;
    ForEachObjectInstance(objectIndex, false, true, [&](CInstance* instance) {
        found = instance;
        // Stops the walk at the first match. The read waits until the walk is over, so a built-in
        // getter never runs in the middle of it.
        return false;
    });
    if (found != nullptr) Variable_GetValue(found, id, arrayIndex, result);
    else g_VariableNotFound = true;
}

void Variable_GetSlotByObject(int32_t objectIndex, int slot, int arrayIndex, RValue* result)
{
    CInstance* found = nullptr;
    ForEachObjectInstance(objectIndex, true, true, [&](CInstance* instance) {
        found = instance;
        return false;
    });
    if (found != nullptr && found->m_slotCount != 0) RValue_GetElement(result, found->GetSlotDirect(slot), arrayIndex);
}

void Variable_GetValueOnTarget(int32_t target, int id, int arrayIndex, RValue* result)
{
    // Cleared here so that a miss from an earlier read is not taken for one of this read.
    g_VariableNotFound = false;
    if (target == TARGET_ALL) {
        if (CInstance* instance = FirstLiveRoomInstance()) Variable_GetValue(instance, id, arrayIndex, result);
        else g_VariableNotFound = true;
    } else if (target >= INSTANCE_ID_FIRST) {
        Variable_GetValueById(target, id, arrayIndex, result);
    } else if (target >= 0) {
        Variable_GetValueByObject(target, id, arrayIndex, result);
    } else {
        g_VariableNotFound = true;
    }
}

void Variable_GetSlotOnTarget(int32_t target, int slot, int arrayIndex, RValue* result)
{
    if (target == TARGET_ALL) {
        CInstance* instance = FirstLiveRoomInstance();
        if (instance != nullptr && instance->m_slotCount != 0) {
            RValue_GetElement(result, instance->GetSlotDirect(slot), arrayIndex);
        }
    } else if (target >= INSTANCE_ID_FIRST) {
        Variable_GetSlotById(target, slot, arrayIndex, result);
    } else if (target >= 0) {
        Variable_GetSlotByObject(target, slot, arrayIndex, result);
    }
}

bool Variable_SetValueOnTarget(int32_t target, int id, int arrayIndex, RValue* value)
{
    bool answer = false;
    if (target == TARGET_ALL) {
        bool any = false;
        if (Room_ActiveList() != nullptr) {
            for (CInstance* instance = Room_ActiveList()->m_first; instance != nullptr;) {
                // Read before the store, since a built-in setter may change the instance's links
                // in the room list.
                CInstance* next = instance->m_next;
                if (instance->IsLive()) {
                    // Each store replaces the answer, so the caller learns how the last instance
                    // fared: true, true, false gives false.
                    answer = Variable_SetValue(instance, id, arrayIndex, value);
                    any = true;
                }
                instance = next;
            }
        }
        if (!any) VM_RuntimeError("Unable to find any instance for object index '%d'", target);
    } else if (target >= INSTANCE_ID_FIRST) {
        if (CInstance* instance = InstanceById(target)) answer = Variable_SetValue(instance, id, arrayIndex, value);
        else VM_RuntimeError("Unable to find any instance for object index '%d'", target);
    } else if (target >= 0) {
        bool any = false;
        ForEachObjectInstance(target, false, true, [&](CInstance* instance) {
            answer = Variable_SetValue(instance, id, arrayIndex, value);
            any = true;
            return true;
        });
        if (!any) {
            const CObject* object = Object_Data(target);
            const char* name = object != nullptr && object->m_name != nullptr ? object->m_name : "(null)";
            VM_RuntimeError("Unable to find any instance for object index '%d' name '%s'", target, name);
        }
    }
    return answer;
}

void Variable_SetSlotOnTarget(int32_t target, int slot, int arrayIndex, RValue* value)
{
    auto write = [&](CInstance* instance) {
        if (instance->m_slotCount != 0) RValue_AssignElement(instance->GetSlotDirect(slot), value, arrayIndex);
        return true;
    };
    if (target == TARGET_ALL) {
        if (Room_ActiveList() == nullptr) return;
        for (CInstance* instance = Room_ActiveList()->m_first; instance != nullptr;) {
            CInstance* next = instance->m_next;
            if (instance->IsLive()) write(instance);
            instance = next;
        }
    } else if (target >= INSTANCE_ID_FIRST) {
        if (CInstance* instance = InstanceById(target)) write(instance);
    } else if (target >= 0) {
        // The activation list is left out here, though Variable_SetValueOnTarget includes it, and
        // on the object-changed list only an exact object index matches. Finding no instance is no
        // error in this form.
        ForEachObjectInstance(target, true, false, write);
    }
}

const char* Variable_TargetObjectName(int32_t target, int /*id*/)
{
    if (target == TARGET_ALL) {
        if (CInstance* instance = FirstLiveRoomInstance()) return Object_Name(instance->m_objectIndex);
        g_VariableNotFound = true;
        return "<unknown_object>";
    }
    // An object index is named straight from the table, whether or not the object has instances.
    if (target >= 0 && target < INSTANCE_ID_FIRST) return Object_Name(target);
    if (target >= INSTANCE_ID_FIRST) {
        if (CInstance* instance = InstanceById(target)) return Object_Name(instance->m_objectIndex);
    }
    return "<unknown_object>";
}

bool Variable_GetGlobal(int id, int arrayIndex, RValue* result)
{
    if (g_pGlobal == nullptr || g_pGlobal->m_slotCount == 0) return false;
    const bool answer = RValue_GetElement(result, g_pGlobal->GetSlotDirect(id - VARIABLE_ID_BASE), arrayIndex);
    // An unset global may still be the name of a built-in function. Only then is the name looked
    // up, so a value stored under that name wins over the function.
    if ((result->kind & KIND_MASK) != KIND_UNSET) return answer;
    const std::string name = Code_Variable_GetName(nullptr, VARIABLE_KIND_GLOBAL, id);
    int function = -1;
    // Ids from FUNCTION_ID_SCRIPT_BASE up are turned down, so this fallback wraps native routines
    // only.
    if (Function_Find(name.c_str(), &function) && function >= 0 && function < FUNCTION_ID_SCRIPT_BASE) {
        // The reference is not stored in the slot, so each such read makes a new object and the
        // global stays unset.
        auto* method = new CScriptRef(g_InstanceVariableCount, KIND_UNSET);
        Function_GetInfo(function, nullptr, &method->m_nativeRoutine, nullptr, nullptr);
        result->pObj = method;
        result->flags = 0;
        result->kind = KIND_OBJECT;
        return true;
    }
    return answer;
}

bool Variable_SetGlobal(int id, int arrayIndex, RValue* value)
{
    if (g_pGlobal == nullptr || g_pGlobal->m_slotCount == 0) return false;
    // The push and the pop must stay paired; an early return put between them would leave
    // g_pGlobal on the context stack.
    GC_PushContext(g_pGlobal);
    AssignKeepingFlags(g_pGlobal->GetSlotDirect(id - VARIABLE_ID_BASE), value, arrayIndex);
    GC_PopContext();
    return true;
}

bool Variable_GetScoped(int id, int arrayIndex, RValue* result)
{
    // The result must come in as a valid value, since it is released first. A failed look-up
    // therefore leaves it unset rather than holding old data.
    RValue_Release(result);
    result->kind = KIND_UNSET;
    const int slot = id - VARIABLE_ID_BASE;
    for (ZBObjectBase* object = JS_GlobalScope; object != nullptr; object = object->m_scopeNext) {
        // An unset slot is passed over before any element is read: indexing
        // it would report a non-array on every object the chain skips.
        RValue* cell = ObjectCell(object, slot, true);
        if (cell == nullptr || RValue_Kind(*cell) == KIND_UNSET) continue;
        RValue_GetElement(result, cell, arrayIndex);
        // The slot can be set while the element asked for is not; the search then moves on to the
        // next object instead of ending here.
        if (RValue_Kind(*result) == KIND_UNSET) continue;
        if (JS_IsAccessorPair(result)) {
            // An object reference holds no count: the pair stays where it is.
            RValue accessor = *result;
            *result = RValue_MakeKind(KIND_UNDEFINED);
            JS_CallGetter(object, result, &accessor);
        }
        return true;
    }
    return false;
}

void Variable_SetScoped(int id, int arrayIndex, RValue* value)
{
    const int slot = id - VARIABLE_ID_BASE;
    RValue* cell = nullptr;
    ZBObjectBase* owner = ScopeOwner(slot, &cell);
    // With no owner, the write goes to the head of the chain. If the head is null or cannot supply
    // the cell, the value is dropped without a report.
    if (owner == nullptr) {
        owner = JS_GlobalScope;
        cell = owner != nullptr ? ObjectCell(owner, slot, true) : nullptr;
        if (cell == nullptr) return;
    }
    // The pair is looked for in the cell itself, so arrayIndex plays no part when a setter runs.
    // The setter gets a copy, which stays intact if it changes the slot.
    if (JS_IsAccessorPair(cell)) {
        RValue accessor = *cell;
        JS_CallSetter(owner, value, &accessor);
        return;
    }
    GC_PushContext(owner);
    AssignKeepingFlags(cell, value, arrayIndex);
    GC_PopContext();
}

bool Variable_DeleteScoped(int id, int arrayIndex)
{
    RValue* cell = nullptr;
    ZBObjectBase* owner = ScopeOwner(id - VARIABLE_ID_BASE, &cell);
    if (owner == nullptr) return true;
    if ((cell->flags & FLAG_CONFIGURABLE) == 0) return false;
    const RValue unset = RValue_MakeKind(KIND_UNSET);
    GC_PushContext(owner);
    // The slot stays in the object and only its value becomes unset. ScopeOwner passes over unset
    // slots, so once the whole slot is unset, a value for the same id further along the chain
    // comes into view.
    RValue_AssignElement(cell, &unset, arrayIndex);
    GC_PopContext();
    return true;
}
