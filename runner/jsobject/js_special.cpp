/*
 * Supplies the runtime side of language constructs that scripts reach as calls to specially named
 * functions. JS_RegisterSpecialFunctions enters the bodies in the function table; a body then
 * reads its operands from args, leaves its answer in result, and on bad operands throws a script
 * error or raises a runtime error and returns. The for-in bodies work as a set: ForInIterator
 * makes a heap iterator and hands it out inside a value, ForInNext advances it, and ForInDelete
 * must be given the same value to free it.
 */
#include "runner/jsobject/js_special.h"

#include <algorithm>

#include "runner/asset/script_table.h"
#include "runner/core/console.h"
#include "runner/jsobject/js_convert.h"
#include "runner/jsobject/js_exception.h"
#include "runner/jsobject/js_function.h"
#include "runner/jsobject/js_object.h"
#include "runner/object/instance.h"
#include "runner/object/variable_access.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/object_base.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/variable_registry.h"
#include "runner/script/vm_error.h"
#include "runner/vm/vm_frame.h"
#include "runner/vm/vm_objects.h"

namespace {

// A null object is stored as given, so a value of object kind can carry a null pointer. That is
// why readers such as New test pObj as well as the kind.
void SetObject(RValue& result, ZBObjectBase* object)
{
    // Kind and payload only: the flags word stays as it was.
    if (RValue_IsReleasable(result)) RValue_Free(&result);
    result.pObj = object;
    result.kind = KIND_OBJECT;
}

void Print(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) return;
    ArgText text = Code_GetArgString(args, 0);
    DebugConsole->Output("%s", text.get() != nullptr ? text.get() : "");
}

void Fail(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) return;
    ArgText text = Code_GetArgString(args, 0);
    VM_RuntimeError("%s", text.get() != nullptr ? text.get() : "");
}

void TypeOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // With no argument, typeof is asked about an unset value, so JS_TypeOf has something to read
    // in either case.
    const RValue unset = RValue_MakeKind(KIND_UNSET);
    RValue_SetString(&result, JS_TypeOf(argc > 0 ? &args[0] : &unset));
}

// args[0] is the constructor and the rest are its arguments: new F(1, 2) arrives with argc 3, and
// the construct hook gets 2 arguments starting at args + 1. An object value with a null pointer
// falls through to the TypeError at the end.
void New(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc > 0 && RValue_Kind(args[0]) == KIND_OBJECT && args[0].pObj != nullptr) {
        ZBObjectBase* object = args[0].pObj;
        if (object->m_kind != OBJECT_KIND_SCRIPTREF) {
            JS_ThrowTypeError("Trying to construct something that isn't a function");
            return;
        }
        auto* function = static_cast<CScriptRef*>(object);
        if (function->m_construct == nullptr) {
            JS_ThrowTypeError("Trying to construct something that does not have a constructor");
            return;
        }
        GCContextScope context(function);
        function->m_construct(result, function, argc - 1, args + 1);
        return;
    }
    // An unset value means the name was not found, which is a ReferenceError. Any other
    // non-object, or no argument at all, is a TypeError.
    if (argc > 0 && RValue_Kind(args[0]) == KIND_UNSET) {
        JS_ThrowReferenceError("Trying to find a constructor which does not exist");
    } else {
        JS_ThrowTypeError("Trying to construct something which isn't an object");
    }
}

void Delete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc > 0) {
        // Works on the caller's own argument slot, not on a copy, so the value there is gone after
        // the call.
        RValue_Release(&args[0]);
        args[0].flags = 0;
    }
    RValue_Release(&result);
}

void ScriptRef(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) return;
    // The argument is a script index with 100000 added: 100005 asks for script 5. When there is no
    // such script, result is left as it was.
    CScript* script = Script_Data(Code_GetArgInt32(args, 0) - 100000);
    if (script == nullptr) return;
    // The new function closes over the locals of the frame that is running now; with no frame it
    // gets a null scope.
    ZBObjectBase* scope = nullptr;
    if (g_pCurrentFrame != nullptr) {
        scope = VM_FrameLocals(g_pCurrentFrame);
        JS_ShareFrameLocals(g_pCurrentFrame);
    }
    SetObject(result, JS_NewScriptFunction(script, scope));
}

// The operands come in reverse: args[0] is the function on the right of instanceof and args[1] is
// the value being tested.
void InstanceOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2 || RValue_Kind(args[1]) == KIND_UNSET) {
        JS_ThrowReferenceError("lhs of instanceof does not exist");
        return;
    }
    if (RValue_Kind(args[0]) == KIND_UNSET) {
        JS_ThrowReferenceError("rhs of instanceof does not exist");
        return;
    }
    RValue_Release(&result);
    // The answer is false from here on, so a null function object, and each TypeError raised
    // below, leaves false behind.
    result = RValue_MakeReal(0.0, KIND_BOOL);
    if (RValue_Kind(args[0]) != KIND_OBJECT) {
        JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
        return;
    }
    ZBObjectBase* object = args[0].pObj;
    if (object == nullptr) return;
    if (object->m_kind != OBJECT_KIND_SCRIPTREF) {
        JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
        return;
    }
    auto* function = static_cast<CScriptRef*>(object);
    if (function->m_hasInstance == nullptr) {
        JS_ThrowTypeError("Trying to find instances of something which isn't a function (1)");
        return;
    }
    // The hook answers 1 for an instance and 2 when the tested value is not an object; any other
    // answer counts as false.
    const int r = function->m_hasInstance(function, &args[1]);
    if (r == 2) {
        JS_ThrowTypeError("Left-hand side of instanceof is not an object");
        return;
    }
    result.val = r == 1 ? 1.0 : 0.0;
}

// Built-ins are given self and other only when they are instances; the
// running code's frame has them whatever they are (the global object during
// global initialisation).
ZBObjectBase* RunObject(CInstance* given, bool other)
{
    // The result can still be null, when nothing was given and no frame is running.
    if (given != nullptr || g_pCurrentFrame == nullptr) return given;
    return other ? g_pCurrentFrame->m_other : g_pCurrentFrame->m_self;
}

void This(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    // The sources are tried in a fixed order: the object of an enclosing with, then the current
    // script receiver, then the instance passed in or the frame's self.
    ZBObjectBase* receiver = VM_WithObject(g_pCurrentFrame);
    if (receiver == nullptr) receiver = JS_CurrentThis();
    SetObject(result, receiver != nullptr ? receiver : RunObject(self, false));
}

void Other(RValue& result, CInstance*, CInstance* other, int, RValue*) { SetObject(result, RunObject(other, true)); }

void Null(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (RValue_IsReleasable(result)) RValue_Free(&result);
    // The payload is cleared along with the kind, so no pointer to the value just freed stays
    // behind.
    result.v64 = 0;
    result.kind = KIND_NULL;
}

void GlobalScope(RValue& result, CInstance*, CInstance*, int, RValue*) { SetObject(result, JS_GlobalScope); }

void NewCVLArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_Release(&result);
    result.kind = KIND_ARRAY;
    result.pRefArray = SharedArray_Create(&result);
    GCContextScope context(nullptr);
    for (int i = 0; i < argc; ++i) RValue_SetElement(&result, &args[i], i);
}

void NewArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The size asked for is at least 8: three elements ask for 8, twelve ask for 12.
    ZBObjectBase* array = JS_CreateArray(&result, std::max(argc, 8));
    for (int i = 0; i < argc; ++i) {
        // Works on a bitwise copy so that the attribute bits can be set without changing the
        // caller's argument. Flag bits outside the mask are kept.
        RValue v = args[i];
        v.flags = (v.flags & ~JS_ATTR_MASK) | JS_ATTR_ALL;
        JS_ArraySetElement(array, static_cast<uint32_t>(i), &v);
    }
}

// Arguments come in pairs of name and value. A pair whose name is not a string is skipped whole,
// and a repeated name keeps its last value, because the cell found the second time is overwritten.
void NewObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ZBObjectBase* object = JS_NewStandardObject(&result);
    GCContextScope context(object);
    // An odd count leaves the last name without a value: it is skipped.
    for (int k = 0; k + 1 < argc; k += 2) {
        if (RValue_Kind(args[k]) != KIND_STRING) continue;
        const int slot = Code_Variable_LookupOrAdd(object, RValue_GetString(&args[k]));
        if (slot < 0) continue;
        RValue* cell = object->FindOrAddMapSlot(slot);
        // The new value is copied before the old one is released, so the cell never gives up a
        // reference that the copy still needs. The attributes are written last because the
        // assignment brings the copy's flags with it.
        RValue copy;
        RValue_Copy(&copy, &args[k + 1]);
        RValue_Release(cell);
        *cell = copy;
        cell->flags = (copy.flags & ~JS_ATTR_MASK) | JS_ATTR_ALL;
    }
}

void NewProperty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // An accessor is a two-slot object marked by its kind. An argument that is missing or not an
    // object leaves a null pointer in its slot, so a property may have a getter without a setter
    // or the reverse.
    ZBObjectBase* pair = ZBObjectBase_Alloc(2, KIND_UNSET, false);
    pair->m_kind = OBJECT_KIND_ACCESSOR;
    for (int i = 0; i < 2; ++i) {
        const int from = i == 0 ? 1 : 0;  // slot 0 the getter (argument 1), slot 1 the setter (argument 0)
        RValue* slot = pair->GetSlotDirect(i);
        slot->ptr = from < argc && RValue_Kind(args[from]) == KIND_OBJECT ? args[from].pObj : nullptr;
        slot->flags = 0;
        slot->kind = KIND_ACCESSOR;
    }
    SetObject(result, pair);
}

void ForInIterator(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const uint32_t k = argc > 0 ? RValue_Kind(args[0]) : KIND_UNDEFINED;
    // Looping over nothing is not an error: no iterator is made and result is just released.
    if (k == KIND_UNDEFINED || k == KIND_NULL || k == KIND_UNSET) {
        RValue_Release(&result);
        return;
    }
    RValue object = RValue_MakeKind(KIND_UNDEFINED);
    if (F_JS_ToObject(&object, &args[0]) != JS_OK) {
        JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
        return;
    }
    auto* iterator = new JS_PropertyIterator(object.pObj, FLAG_ENUMERABLE);
    // for-in also visits enumerable names inherited from prototypes, so the walk must not stop at
    // the object itself.
    iterator->m_walkPrototypes = true;
    RValue_Release(&object);
    RValue_Release(&result);
    // The value carries a bare pointer to the iterator, which stays allocated until ForInDelete
    // receives it.
    result.ptr = iterator;
    result.flags = 0;
    result.kind = KIND_ITERATOR;
}

void ForInNext(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Released first, so the end of the loop shows as a result with no name in it.
    RValue_Release(&result);
    if (argc < 1 || RValue_Kind(args[0]) != KIND_ITERATOR) {
        VM_RuntimeError("For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point");
        return;
    }
    auto* iterator = static_cast<JS_PropertyIterator*>(args[0].ptr);
    RValue name;
    // The name moves into result by plain assignment. It is not released here, since result now
    // holds its reference.
    if (iterator != nullptr && iterator->Next(&name)) result = name;
}

void ForInDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || RValue_Kind(args[0]) == KIND_UNDEFINED) return;
    if (RValue_Kind(args[0]) != KIND_ITERATOR) {
        VM_RuntimeError("For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point");
        return;
    }
    delete static_cast<JS_PropertyIterator*>(args[0].ptr);
    // Overwriting the caller's slot with undefined drops the dangling pointer and makes a second
    // call on the same slot return early.
    args[0] = RValue_MakeKind(KIND_UNDEFINED);
}

}  // namespace

void JS_RegisterSpecialFunctions()
{
    // The count goes to the function table with the routine. New is entered with 1 yet passes on
    // as many arguments as it gets, and the bodies above that read arguments check argc
    // themselves.
    static const struct {
        const char* name;
        TRoutine routine;
        int count;
    } kEntries[] = {
        {"$PRINT", Print, 1},
        {"$FAIL", Fail, 1},
        {"$ERROR", Fail, 1},
        {"ERROR", Fail, 1},
        {"testFailed", Fail, 1},
        {"@@typeof@@", TypeOf, 1},
        {"@@new@@", New, 1},
        {"@@delete@@", Delete, 1},
        {"@@try_hook@@", JS_TryHook, 2},
        {"@@try_unhook@@", JS_TryUnhook, 0},
        {"@@throw@@", JS_Throw, 1},
        {"@@finish_catch@@", JS_FinishCatch, 0},
        {"@@finish_finally@@", JS_FinishFinally, 0},
        {"@@script_ref@@", ScriptRef, 0},
        {"@@instanceof@@", InstanceOf, 2},
        {"@@This@@", This, 0},
        {"@@Null@@", Null, 0},
        {"@@Other@@", Other, 0},
        {"@@GlobalScope@@", GlobalScope, 0},
        {"@@NewCVLArray@@", NewCVLArray, 0},
        {"@@NewArray@@", NewArray, 0},
        {"@@NewObject@@", NewObject, 0},
        {"@@NewProperty@@", NewProperty, 0},
        {"@@ForInIterator@@", ForInIterator, 0},
        {"@@ForInIteratorGetNext@@", ForInNext, 0},
        {"@@ForInIteratorDelete@@", ForInDelete, 0},
    };
    for (const auto& e : kEntries) FunctionTable_Add(e.name, e.routine, e.count, 0);
}
