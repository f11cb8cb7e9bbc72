#include "runner/jsobject/function_call.h"

#include "runner/object/instance.h"
#include "runner/object/object_base.h"
#include "runner/script/garbage_collector.h"

namespace {

constexpr int kGetterSlot = 0;
constexpr int kSetterSlot = 1;

// The function object of a pair's slot, or null; *unset tells an unset slot.
CScriptRef* PairFunction(ZBObjectBase* pair, int slot, bool* unset)
{
    const RValue* cell = pair->FindSlot(slot);
    *unset = cell == nullptr || RValue_Kind(*cell) == KIND_UNSET;
    if (*unset) return nullptr;
    const uint32_t kind = RValue_Kind(*cell);
    if (kind != KIND_ACCESSOR && kind != KIND_OBJECT) return nullptr;
    auto* function = static_cast<ZBObjectBase*>(cell->ptr);
    if (function == nullptr || function->m_kind != OBJECT_KIND_SCRIPTREF) return nullptr;
    return static_cast<CScriptRef*>(function);
}

CInstance* AsInstance(ZBObjectBase* receiver)
{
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
    CallNative(getter, receiver, out, 0, nullptr);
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
    RValue discarded = RValue_MakeKind(KIND_UNDEFINED);
    CallNative(setter, receiver, &discarded, 1, value);
    RValue_Release(&discarded);
}
