/*
 * Runs the getter and setter halves of accessor pairs and builds such pairs around the routines of
 * built-in variables. A pair is an object of kind OBJECT_KIND_ACCESSOR whose slot 0 holds the
 * getter function and slot 1 the setter. JS_CallGetter and JS_CallSetter fetch the function
 * through PairFunction, then run its native routine or, failing that, the BuiltinRoutine that
 * JS_NewRoutineFunction hung on it as an internal property. The receiver is pushed as collector
 * context around each of these calls, and every push needs its pop.
 */
#include "runner/jsobject/function_call.h"

#include "runner/object/instance.h"
#include "runner/script/object_base.h"
#include "runner/script/garbage_collector.h"

namespace {

constexpr int kGetterSlot = 0;
constexpr int kSetterSlot = 1;
// JS_NewRoutineFunction writes this property and WrappedRoutine looks it up, so both must use the
// same name.
constexpr const char* kRoutineProperty = "[[Call_Cpp_Builtin]]";

// What a routine wrapper's internal property points to: one of the two
// routines of a built-in variable.
struct BuiltinRoutine : OwnedPtrObject {
    BuiltinGetter getter = nullptr;
    BuiltinSetter setter = nullptr;
};

const BuiltinRoutine* WrappedRoutine(CScriptRef* function)
{
    const RValue* property = function->FindProperty(kRoutineProperty);
    if (property == nullptr || RValue_Kind(*property) != KIND_PTR) return nullptr;
    // The pointer was stored as an OwnedPtrObject*, so it must be read back as that type before
    // the step down to BuiltinRoutine.
    return static_cast<const BuiltinRoutine*>(static_cast<OwnedPtrObject*>(property->ptr));
}

void SetAccessorSlot(ZBObjectBase* pair, int slot, CScriptRef* function)
{
    // The cell is overwritten without a release, so the slot must hold nothing that needs one.
    // JS_NewAccessor uses it on a pair it has just allocated.
    RValue* cell = pair->GetSlotDirect(slot);
    cell->ptr = function;
    cell->flags = 0;
    cell->kind = KIND_ACCESSOR;
}

// The function object of a pair's slot, or null; *unset tells an unset slot.
CScriptRef* PairFunction(ZBObjectBase* pair, int slot, bool* unset)
{
    const RValue* cell = pair->FindSlot(slot);
    *unset = cell == nullptr || RValue_Kind(*cell) == KIND_UNSET;
    if (*unset) return nullptr;
    const uint32_t kind = RValue_Kind(*cell);
    // A null return with *unset false means the slot holds something that is not a function. The
    // callers then do nothing, which differs from their handling of an unset slot.
    if (kind != KIND_ACCESSOR && kind != KIND_OBJECT) return nullptr;
    auto* function = static_cast<ZBObjectBase*>(cell->ptr);
    if (function == nullptr || function->m_kind != OBJECT_KIND_SCRIPTREF) return nullptr;
    return static_cast<CScriptRef*>(function);
}

CInstance* AsInstance(ZBObjectBase* receiver)
{
    // For a receiver that is not an instance, self is null: a native routine still runs with it,
    // while a wrapped built-in routine is skipped.
    return receiver != nullptr && receiver->m_kind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(receiver) : nullptr;
}

void CallNative(CScriptRef* function, ZBObjectBase* receiver, RValue* result, int argc, RValue* args)
{
    if (function == nullptr || function->m_nativeRoutine == nullptr) return;
    CInstance* self = AsInstance(receiver);
    GC_PushContext(receiver);
    function->m_nativeRoutine(*result, self, self, argc, args);
    GC_PopContext();
}

}  // namespace

bool JS_IsAccessorPair(const RValue* value)
{
    const uint32_t kind = RValue_Kind(*value);
    // The kind is tested first because pObj may be followed only for cells that hold an object.
    if (kind != KIND_OBJECT && kind != KIND_ACCESSOR) return false;
    return value->pObj != nullptr && value->pObj->m_kind == OBJECT_KIND_ACCESSOR;
}

void JS_CallGetter(ZBObjectBase* receiver, RValue* out, RValue* accessor)
{
    if (!JS_IsAccessorPair(accessor)) return;
    bool unset = false;
    CScriptRef* getter = PairFunction(accessor->pObj, kGetterSlot, &unset);
    if (unset) {
        RValue_Release(out);
        return;
    }
    if (getter == nullptr) return;
    if (getter->m_nativeRoutine != nullptr) {
        CallNative(getter, receiver, out, 0, nullptr);
    } else if (const BuiltinRoutine* routine = WrappedRoutine(getter)) {
        CInstance* self = AsInstance(receiver);
        if (self == nullptr || routine->getter == nullptr) return;
        GC_PushContext(receiver);
        routine->getter(self, 0, out);
        GC_PopContext();
    }
}

void JS_CallSetter(ZBObjectBase* receiver, RValue* value, RValue* accessor)
{
    if (!JS_IsAccessorPair(accessor)) return;
    bool unset = false;
    CScriptRef* setter = PairFunction(accessor->pObj, kSetterSlot, &unset);
    if (unset) {
        *accessor = RValue_MakeKind(KIND_UNDEFINED);
        return;
    }
    if (setter == nullptr) return;
    if (setter->m_nativeRoutine != nullptr) {
        // A native setter needs a cell to write its result to; the cell starts as undefined so
        // that it can be released whatever the routine does.
        RValue discarded = RValue_MakeKind(KIND_UNDEFINED);
        CallNative(setter, receiver, &discarded, 1, value);
        RValue_Release(&discarded);
    } else if (const BuiltinRoutine* routine = WrappedRoutine(setter)) {
        CInstance* self = AsInstance(receiver);
        if (self == nullptr || routine->setter == nullptr) return;
        GC_PushContext(receiver);
        routine->setter(self, 0, value);
        GC_PopContext();
    }
}

CScriptRef* JS_NewRoutineFunction(BuiltinGetter getter, BuiltinSetter setter)
{
    auto* function = new CScriptRef(g_InstanceVariableCount, KIND_UNSET);
    auto* routine = new BuiltinRoutine;
    routine->getter = getter;
    routine->setter = setter;
    // Owned by the property: the function's release deletes it.
    function->SetPtrProperty(kRoutineProperty, static_cast<OwnedPtrObject*>(routine), FLAG_OWNED_PTR);
    function->SetIntProperty("length", setter != nullptr ? 1 : 0, 0);
    return function;
}

ZBObjectBase* JS_NewAccessor(BuiltinGetter getter, BuiltinSetter setter)
{
    ZBObjectBase* pair = ZBObjectBase_Alloc(2, KIND_UNSET, false);
    pair->m_kind = OBJECT_KIND_ACCESSOR;
    // A null routine leaves its slot as allocated, so a variable with only a getter gets a pair
    // with slot 0 filled and slot 1 untouched.
    if (getter != nullptr) SetAccessorSlot(pair, kGetterSlot, JS_NewRoutineFunction(getter, nullptr));
    if (setter != nullptr) SetAccessorSlot(pair, kSetterSlot, JS_NewRoutineFunction(nullptr, setter));
    return pair;
}
