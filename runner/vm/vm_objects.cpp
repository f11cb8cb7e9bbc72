/*
 * Carries out the bytecode instructions that work on script objects: property reads, stores and
 * deletes, calls of function values, operators, comparisons and conversions. Each handler checks
 * that its operands lie above the stack base, takes them off, converts them by script-object rules
 * and pushes what it produced. Beside this it keeps one process-wide stack of with-blocks,
 * innermost last, whose entries must be dropped as their records leave the VM stack, on normal
 * exit, on resuming after an exception and at the end of a run. Accesses inside a with over an
 * object are turned into ordinary accesses through a reference on the stack.
 */
#include "runner/vm/vm_objects.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/jsobject/js_convert.h"
#include "runner/jsobject/js_exception.h"
#include "runner/jsobject/js_function.h"
#include "runner/jsobject/js_object.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/instance.h"
#include "runner/object/variable_access.h"
#include "runner/script/arg_readers.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/object_base.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/variable_registry.h"
#include "runner/script/vm_error.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/vm_exec.h"

// While set, a -9 read or a store through a missing target, and a call of a value that is no
// function, pass without an exception. A -10 read from an undefined or unset container and a call
// of an unset value throw regardless.
bool g_VMBadRefsIgnore = false;

namespace {

// Borrowed address, exchanged through VM_BuiltinArguments and VM_SetBuiltinArguments; nothing here
// reads through it or frees it.
const uint8_t* g_builtinArguments = nullptr;

// A built-in variable's id names the property of its name on a plain object.
std::string PropertyName(int32_t id)
{
    // Ids below VARIABLE_ID_BASE index the built-in table; from there on the id is a slot number
    // plus the base, so VARIABLE_ID_BASE + 3 asks for the name of slot 3. A built-in without an
    // entry or a name gives an empty string.
    if (id >= 0 && id < VARIABLE_ID_BASE) {
        const BuiltinVariable* entry = Variable_BuiltIn_Entry(id);
        return entry != nullptr && entry->name != nullptr ? entry->name : "";
    }
    return Code_Variable_InstanceSlotName(id - VARIABLE_ID_BASE);
}

// The report of a reference through a value that names no object, in one of
// the two forms (object.name or object[name]); there is no object to name.
std::string Unresolved(const char* format, int32_t id, int32_t index)
{
    char message[512];
    // The format must take two strings and then two integers, in this order. A text longer than
    // the buffer is cut at 511 characters.
    std::snprintf(message, sizeof message, format, "<unknown_object>", PropertyName(id).c_str(), id, index);
    return message;
}

// One active with-block. Entries of a nested run lie behind those of the run that started it, so
// the cleanup loops can stop at the first entry of another frame.
struct WithObject {
    VMFrame* frame;
    int64_t distance;  // of the record's top below the cell top
    ZBObjectBase* object;  // null: hidden by a with over instances
    void* list;  // the instance list of a with over three or more, or null
};

// An entry whose record was dropped without its popenv: its list goes too.
void Drop(const WithObject& w) { MemoryManager_Free(w.list); }
std::vector<WithObject> g_withObjects;

// Counts from the high end of the cell, since the stack grows down from there: a deeper record has
// a larger distance. A distance, unlike an address, still fits after the cell has moved to a
// larger one.
int64_t Distance(const VMFrame* f, const uint8_t* sp) { return (f->m_stackCell + f->m_stackCellSize) - sp; }

// Copies the size and the innermost entry into the globals, which can then be tested without
// access to the vector. It has to follow every change of g_withObjects, or those globals would
// describe a block that is gone.
void SyncCount()
{
    g_VMWithObjectCount = static_cast<int32_t>(g_withObjects.size());
    g_VMWithTopFrame = g_withObjects.empty() ? nullptr : g_withObjects.back().frame;
    g_VMWithTopObject = g_withObjects.empty() ? nullptr : g_withObjects.back().object;
}

// The object a reference value names: objects as they are, pointers as the
// object they point to, other kinds converted (*temporary keeps the wrapper).
ZBObjectBase* TargetObject(const RValue& v, RValue* temporary)
{
    // The result may be null, for a null pointer as well as for a failed conversion, so callers
    // test it. A converted value lives in *temporary, which the caller may release only after its
    // last use of the object.
    const uint32_t k = RValue_Kind(v);
    if (k == KIND_OBJECT) return v.pObj;
    if (k == KIND_PTR) return static_cast<ZBObjectBase*>(v.ptr);
    if (F_JS_ToObject(temporary, &v) != JS_OK) return nullptr;
    return temporary->pObj;
}

// The value is handed over to the stack: callers do not release it afterwards.
uint8_t* PushValue(uint8_t* sp, const RValue& v)
{
    sp -= 16;
    VM_Store(sp, v);
    return sp;
}

// Takes one item of the given type off the stack. Integers of 32 bits become reals while those of
// 64 bits keep their kind: an int32 7 gives the real 7 and moves sp by 4. The string pointer is
// taken over as it lies on the stack. An unknown type returns false with sp and value untouched.
bool TakeValue(uint32_t type, uint8_t*& sp, RValue& value)
{
    switch (type) {
    case VM_TYPE_DOUBLE: value = RValue_MakeReal(VM_Load<double>(sp)); sp += 8; return true;
    case VM_TYPE_INT32: value = RValue_MakeReal(VM_Load<int32_t>(sp)); sp += 4; return true;
    case VM_TYPE_INT64: value = RValue_MakeInt64(VM_Load<int64_t>(sp)); sp += 8; return true;
    case VM_TYPE_BOOL: value = RValue_MakeReal(VM_Load<int32_t>(sp) != 0 ? 1.0 : 0.0, KIND_BOOL); sp += 4; return true;
    case VM_TYPE_VARIABLE: value = VM_Load<RValue>(sp); sp += 16; return true;
    case VM_TYPE_STRING:
        value = RValue_MakeKind(KIND_STRING);
        value.pRefString = VM_Load<SharedString*>(sp);
        sp += sizeof(SharedString*);
        return true;
    default: return false;
    }
}

// Turns an array-style key into a property name. *ok separates a failed conversion from a key
// whose text really is empty, as both return an empty string.
std::string KeyText(const RValue& key, bool* ok)
{
    RValue text;
    *ok = JS_ToString(&text, &key) == JS_OK && RValue_Kind(text) == KIND_STRING;
    // Copied before the release below, which may free the characters.
    std::string s = *ok && RValue_GetString(&text) != nullptr ? RValue_GetString(&text) : "";
    RValue_Release(&text);
    return s;
}

// Reads the local scopes outward for slot; unset when none holds it.
RValue* ScopeCell(VMFrame* f, int32_t slot)
{
    // The depth bound ends the walk even if the chain is very long or loops back on itself.
    int depth = 0;
    for (ZBObjectBase* scope = VM_FrameLocals(f); scope != nullptr && depth < JS_MAX_CHAIN;
         scope = scope->m_scopeNext, ++depth) {
        // A scope too small for the slot is passed over, not taken as the end of the search;
        // scopes further out may have more slots.
        if (slot < 0 || static_cast<uint32_t>(slot) >= scope->m_slotCount) continue;
        RValue* cell = scope->FindSlot(slot);
        // An unset cell does not hide an outer one, but a cell holding undefined does. The pointer
        // leads into the scope itself, so a store through it changes the variable.
        if (cell != nullptr && RValue_Kind(*cell) != KIND_UNSET) return cell;
    }
    return nullptr;
}

// Removes the value of slot (at index, when not ARRAY_INDEX_NONE) of owner;
// false when a non-configurable value stays, which only the global object's
// properties honour: an instance's variables carry their values' flags.
bool DeleteCell(ZBObjectBase* owner, int32_t slot, int32_t index, bool honourAttributes)
{
    // Deleting what does not exist counts as success, and so does naming an element of something
    // that is not an array.
    RValue* cell = slot >= 0 ? owner->FindSlot(slot) : nullptr;
    if (cell == nullptr || RValue_Kind(*cell) == KIND_UNSET) return true;
    if (index != ARRAY_INDEX_NONE && RValue_Kind(*cell) != KIND_ARRAY) return true;
    if (honourAttributes && (cell->flags & FLAG_CONFIGURABLE) == 0) return false;
    // Deleting is done by storing an unset value: over the whole cell, or over one element when an
    // index is given. The slot itself stays in place.
    const RValue unset = RValue_MakeKind(KIND_UNSET);
    GCContextScope context(owner);
    RValue_AssignElement(cell, &unset, index);
    return true;
}

}  // namespace

// These three mirror g_withObjects and are written by SyncCount alone. A null top object has two
// meanings, no entry at all or an innermost block that hides the outer ones; the count tells them
// apart.
int32_t g_VMWithObjectCount = 0;
const VMFrame* g_VMWithTopFrame = nullptr;
ZBObjectBase* g_VMWithTopObject = nullptr;

// Two answers come back: the return value says whether the delete was permitted, and false makes
// VM_ObjectPop report an error; *deleted is the outcome the script sees. A writable built-in gives
// true with *deleted still false.
bool VM_DeleteVariable(ZBObjectBase* owner, int32_t id, int32_t index, bool* deleted)
{
    *deleted = false;
    if (owner == nullptr) return false;
    if (id >= 0 && id < VARIABLE_ID_BASE) {
        // The global object keeps no built-in variables: nothing is there.
        if (owner == g_pGlobal) {
            *deleted = true;
            return true;
        }
        // A built-in variable belongs to the runner, not to the instance: it
        // keeps its value, and a read-only one fails as a store into it does.
        const BuiltinVariable* entry = Variable_BuiltIn_Entry(id);
        // A missing entry, a read-only variable and one without a setter are all refused alike.
        return entry != nullptr && entry->writable && entry->setter != nullptr;
    }
    *deleted = owner->m_slotCount == 0 ||
               DeleteCell(owner, id - VARIABLE_ID_BASE, index, owner->m_kind != OBJECT_KIND_INSTANCE);
    return true;
}

// Called as a with-block's record is put on the stack; sp gives the position by which the entry is
// found again.
void VM_WithObjectEnter(VMFrame* frame, const uint8_t* sp, ZBObjectBase* object, void* list)
{
    // A block over instances needs an entry only to hide an outer object or to keep a list. With
    // neither, nothing is pushed, and the later cleanup simply finds no entry at that distance.
    if (object == nullptr && list == nullptr && VM_WithObject(frame) == nullptr) return;
    g_withObjects.push_back({frame, Distance(frame, sp), object, list});
    SyncCount();
}

// Removes the entry of the record at sp and of anything deeper. With entries at distances 48 and
// 96, an sp at 96 drops the second and an sp at 48 drops both. The lists are not freed here,
// unlike in the two functions below.
void VM_WithRecordDropped(VMFrame* frame, const uint8_t* sp)
{
    const int64_t distance = Distance(frame, sp);
    while (!g_withObjects.empty() && g_withObjects.back().frame == frame && g_withObjects.back().distance >= distance) {
        g_withObjects.pop_back();
    }
    SyncCount();
}

// After an exception the stack is cut back to resumeOffset, and blocks below that point will not
// reach their own end, so their lists are freed here. The test is strict: with entries at 48 and
// 96 and an offset of 48, the one at 48 is still running and stays.
void VM_WithObjectsResumed(VMFrame* frame, int32_t resumeOffset)
{
    while (!g_withObjects.empty() && g_withObjects.back().frame == frame && g_withObjects.back().distance > resumeOffset) {
        Drop(g_withObjects.back());
        g_withObjects.pop_back();
    }
    SyncCount();
}

// Whatever the run left behind goes, whether it ended by a return, an error or a quit. Entries of
// the runs around it have another frame and stay.
void VM_WithObjectsRunEnded(VMFrame* frame)
{
    while (!g_withObjects.empty() && g_withObjects.back().frame == frame) {
        Drop(g_withObjects.back());
        g_withObjects.pop_back();
    }
    SyncCount();
}

// The entries live in an ordinary vector, so their objects are handed over explicitly; otherwise
// an object held only by a running with-block could be missed. Hiding entries have no object and
// are skipped.
void VM_WithObjectRoots(std::vector<ZBObjectBase*>& roots)
{
    for (const WithObject& w : g_withObjects) {
        if (w.object != nullptr) roots.push_back(w.object);
    }
}

// Puts the object on the stack as the bytecode of a -9 access would have, so one path serves both
// forms. That path takes the reference off again, which leaves sp 16 bytes lower, by the pushed
// result.
uint8_t* VM_WithObjectPush(ZBObjectBase* object, int32_t id, int32_t index, uint8_t* sp, VMFrame* frame)
{
    RValue target = RValue_MakeKind(KIND_OBJECT);
    target.pObj = object;
    return VM_ObjectPush(-9, id, index, PushValue(sp, target), frame);
}

// The object lands on top of the value to be stored, if that is still on the stack, which is the
// order in which the -9 store takes them.
uint8_t* VM_WithObjectPop(ZBObjectBase* object, int32_t id, int32_t index, uint32_t type2, bool valueTaken,
                          RValue value, bool isDelete, uint8_t* sp, VMFrame* frame)
{
    RValue target = RValue_MakeKind(KIND_OBJECT);
    target.pObj = object;
    return VM_ObjectPop(-9, id, index, type2, valueTaken, value, isDelete, PushValue(sp, target), frame);
}

const uint8_t* VM_BuiltinArguments() { return g_builtinArguments; }
void VM_SetBuiltinArguments(const uint8_t* args) { g_builtinArguments = args; }

// Calls a function value. From sp upwards lie the function, the receiver and n arguments, 16 bytes
// each; one result replaces them all. With n = 2, 64 bytes are taken and 16 pushed, so sp ends 48
// higher.
uint8_t* VM_CallValue(uint32_t word, uint8_t* sp, VMFrame* f)
{
    const int32_t n = static_cast<int32_t>(word & 0xffff);
    // The two extra values are the function and the receiver, which are there even in a call
    // without arguments.
    if (f->m_stackBase - sp < (int64_t{n} + 2) * 16) {
        VM_Error(f, "call with %d arguments but the stack holds fewer values", n);
        return sp;
    }
    RValue function = VM_Load<RValue>(sp);
    RValue receiverValue = VM_Load<RValue>(sp + 16);
    std::vector<RValue> args(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) args[static_cast<size_t>(i)] = VM_Load<RValue>(sp + 32 + i * 16);
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    RValue wrapper = RValue_MakeKind(KIND_UNDEFINED);
    const uint32_t kind = RValue_Kind(function);
    if (kind == KIND_OBJECT && function.pObj != nullptr && function.pObj->m_kind == OBJECT_KIND_SCRIPTREF) {
        auto* ref = static_cast<CScriptRef*>(function.pObj);
        if (ref->m_script == nullptr && ref->m_nativeRoutine == nullptr) {
            JS_ThrowTypeError("Invalid callv target #1");
        } else {
            ZBObjectBase* receiver = nullptr;
            const uint32_t rk = RValue_Kind(receiverValue);
            // A self bound to the function wins over the receiver on the stack; only without one
            // is the stack's value used, converted to an object if it is a plain value.
            if (RValue_Kind(ref->m_boundSelf) == KIND_OBJECT && ref->m_boundSelf.pObj != nullptr) {
                receiver = ref->m_boundSelf.pObj;
            } else if (rk == KIND_OBJECT || rk == KIND_PTR) {
                receiver = TargetObject(receiverValue, &wrapper);
            } else if (F_JS_ToObject(&wrapper, &receiverValue) == JS_OK) {
                receiver = wrapper.pObj;
            } else {
                VM_Error(f, "could not convert rvalue of kind=%d to object", static_cast<int>(rk));
            }
            // An object-kind receiver that is null still makes the call, without a receiver. For
            // other kinds a null means that no object could be made, and the call is skipped.
            if (receiver != nullptr || rk == KIND_OBJECT) {
                GCContextScope context(nullptr);
                JS_CallFunction(receiver, &result, ref, n, args.data());
            }
        }
    } else if (kind == KIND_UNSET) {
        JS_ThrowReferenceError("Invalid callv target");
    } else if (!g_VMBadRefsIgnore) {
        JS_ThrowTypeError("Invalid callv target #2");
    }
    // The called code may have started a run of its own, which makes its frame the current one;
    // this frame has to be current again before the loop goes on.
    g_pCurrentFrame = f;
    RValue_Release(&wrapper);
    RValue_Release(&function);
    RValue_Release(&receiverValue);
    for (RValue& v : args) RValue_Release(&v);
    // The operands go and a result is pushed even when the call threw or was skipped; result is
    // then still undefined, and the stack keeps the depth the following instructions count on.
    sp += (int64_t{n} + 2) * 16;
    return PushValue(sp, result);
}

// The values a -9 or -10 access takes must lie inside the running script's
// part of the stack.
bool ReferenceValuesOnStack(int32_t code, const uint8_t* sp, int64_t extra, VMFrame* f)
{
    // A -9 access takes one value, the object; a -10 access takes the container and the key; other
    // codes take none. A -10 store of a double thus needs 32 + 8 = 40 bytes.
    const int64_t needed = (code == -9 ? 16 : code == -10 ? 32 : 0) + extra;
    if (f->m_stackBase - sp >= needed) return true;
    VM_Error(f, "Variable access with its index or instance below the bottom of the stack");
    return false;
}

namespace {

// An instance's variable read as a property of it: a built-in variable of a
// script-object instance is an accessor pair in its cell, read through its getter.
void InstancePropertyRead(ZBObjectBase* object, int32_t id, int32_t index, RValue* result)
{
    // Read without the index first: an accessor pair must be recognised as a whole, and the index
    // belongs to the value its getter returns.
    RValue whole = RValue_MakeKind(KIND_UNSET);
    Variable_GetValue(object, id, ARRAY_INDEX_NONE, &whole);
    if (!JS_IsAccessorPair(&whole)) {
        // An ordinary variable is read again, this time with the index, so that an element access
        // gets just the element.
        RValue_Release(&whole);
        Variable_GetValue(object, id, index, result);
        return;
    }
    RValue pair = whole;
    whole = RValue_MakeKind(KIND_UNDEFINED);
    JS_CallGetter(object, &whole, &pair);
    // The index applies only if the getter returned an array; any other value is returned whole.
    if (index != ARRAY_INDEX_NONE && RValue_Kind(whole) == KIND_ARRAY) {
        RValue_GetElement(result, &whole, index);
        RValue_Release(&whole);
    } else {
        *result = whole;
    }
}

// The store of that read: through the accessor's setter where there is one,
// an element store reading the whole value through the getter first.
void InstancePropertyWrite(ZBObjectBase* object, int32_t id, int32_t index, RValue* value)
{
    // The cell has to be looked at before the store, since writing straight into it would replace
    // the accessor pair instead of running its setter.
    RValue pair = RValue_MakeKind(KIND_UNSET);
    Variable_GetValue(object, id, ARRAY_INDEX_NONE, &pair);
    if (!JS_IsAccessorPair(&pair)) {
        RValue_Release(&pair);
        Variable_SetValue(object, id, index, value);
        return;
    }
    if (index == ARRAY_INDEX_NONE) {
        JS_CallSetter(object, value, &pair);
        return;
    }
    // A setter takes only whole values. Storing 5 at index 2 therefore fetches the array through
    // the getter, changes element 2 and passes the array to the setter.
    RValue whole = RValue_MakeKind(KIND_UNDEFINED);
    JS_CallGetter(object, &whole, &pair);
    RValue_AssignElement(&whole, value, index);
    JS_CallSetter(object, &whole, &pair);
    RValue_Release(&whole);
}

}  // namespace

// Pushes the value a reference names. The code chooses where to look: -9 in an object on the
// stack, -10 in a container by key, -11 through Variable_GetScoped, -12 in the local scopes. For
// -9 sp ends where it began, for -10 it ends 16 higher, for the others 16 lower.
uint8_t* VM_ObjectPush(int32_t code, int32_t id, int32_t index, uint8_t* sp, VMFrame* f)
{
    if (!ReferenceValuesOnStack(code, sp, 0, f)) return sp;
    GCContextScope context(nullptr);
    // Unset means not found. The first two cases turn it into undefined, but -11 and -12 push it
    // as it is, which lets the operators below throw a reference error for a variable that does
    // not exist.
    RValue result = RValue_MakeKind(KIND_UNSET);
    const int32_t slot = id - VARIABLE_ID_BASE;
    switch (code) {
    case -9: {
        RValue target = VM_Load<RValue>(sp);
        sp += 16;
        const uint32_t k = RValue_Kind(target);
        // An undefined target is a type error, an unset one a reference error. Either way
        // undefined is pushed, so the expression still finds its operand.
        if (k == KIND_UNDEFINED || k == KIND_UNSET) {
            if (!g_VMBadRefsIgnore) {
                const std::string message = Unresolved("Variable %s.%s(%d, %d) cannot be resolved.", id, index);
                if (k == KIND_UNDEFINED) JS_ThrowTypeError(message.c_str());
                else JS_ThrowReferenceError(message.c_str());
            }
            result = RValue_MakeKind(KIND_UNDEFINED);
            break;
        }
        RValue wrapper = RValue_MakeKind(KIND_UNDEFINED);
        ZBObjectBase* object = TargetObject(target, &wrapper);
        if (object == nullptr) {
            JS_ThrowTypeError("unable to convert to object");
        } else if (object->m_kind == OBJECT_KIND_INSTANCE) {
            // Instances are read by variable id, which also reaches built-in variables; other
            // objects know only property names.
            InstancePropertyRead(object, id, index, &result);
        } else {
            RValue whole = RValue_MakeKind(KIND_UNDEFINED);
            JS_GetProperty(object, &whole, PropertyName(id).c_str());
            if (index != ARRAY_INDEX_NONE && RValue_Kind(whole) == KIND_ARRAY) {
                // The element is read before the array is released, since the array may hold the
                // last reference to it.
                RValue_GetElement(&result, &whole, index);
                RValue_Release(&whole);
            } else {
                result = whole;
            }
        }
        // Released only now, because object may be kept alive by nothing but the wrapper or the
        // target.
        RValue_Release(&wrapper);
        RValue_Release(&target);
        // A property the object does not have reads as undefined.
        if (RValue_Kind(result) == KIND_UNSET) result = RValue_MakeKind(KIND_UNDEFINED);
        break;
    }
    case -10: {
        RValue container = VM_Load<RValue>(sp);
        RValue key = VM_Load<RValue>(sp + 16);
        sp += 32;
        const uint32_t k = RValue_Kind(container);
        if (k == KIND_ARRAY) {
            // An array is indexed directly, with the key read as an integer.
            RValue_GetElement(&result, &container, Code_GetArgInt32(&key, 0));
        } else if (k == KIND_UNDEFINED || k == KIND_UNSET) {
            const std::string message = Unresolved("Variable %s.%s(%d, %d) cannot be resolved.", id, index);
            if (k == KIND_UNDEFINED) JS_ThrowTypeError(message.c_str());
            else JS_ThrowReferenceError(message.c_str());
        } else {
            RValue wrapper = RValue_MakeKind(KIND_UNDEFINED);
            ZBObjectBase* object = TargetObject(container, &wrapper);
            if (object == nullptr) {
                JS_ThrowTypeError("unable to convert to object");
            } else if (object->m_className != nullptr && std::strcmp(object->m_className, "Array") == 0) {
                RValue self = RValue_MakeKind(KIND_OBJECT);
                self.pObj = object;
                JS_GetElement(&self, &key, &result);
            } else {
                bool ok = false;
                const std::string name = KeyText(key, &ok);
                if (ok) JS_GetProperty(object, &result, name.c_str());
            }
            RValue_Release(&wrapper);
        }
        if (RValue_Kind(result) == KIND_UNSET) result = RValue_MakeKind(KIND_UNDEFINED);
        RValue_Release(&container);
        RValue_Release(&key);
        break;
    }
    case -11: Variable_GetScoped(id, index, &result); break;
    case -12:
        // If no scope holds a set cell, the result stays unset.
        if (RValue* cell = ScopeCell(f, slot)) RValue_GetElement(&result, cell, index);
        break;
    default: break;
    }
    return PushValue(sp, result);
}

// Stores or deletes through the same codes that VM_ObjectPush reads. On the stack the target and
// the key lie above the value. With valueTaken the caller has already popped the value and gives
// it up: it is released here on the error paths too. A delete ignores value and pushes a boolean.
uint8_t* VM_ObjectPop(int32_t code, int32_t id, int32_t index, uint32_t type2, bool valueTaken, RValue value,
                      bool isDelete, uint8_t* sp, VMFrame* f)
{
    // Counts only what is still to be popped: nothing for a delete, for a value already taken, or
    // for the undefined type, which has no bytes on the stack.
    const int64_t valueBytes = valueTaken || isDelete || type2 == VM_TYPE_UNDEFINED ? 0 : VM_ItemSize(type2);
    if (!ReferenceValuesOnStack(code, sp, valueBytes, f)) {
        if (valueTaken) RValue_Release(&value);
        return sp;
    }
    GCContextScope context(nullptr);
    const int32_t slot = id - VARIABLE_ID_BASE;
    RValue target = RValue_MakeKind(KIND_UNDEFINED);
    RValue key = RValue_MakeKind(KIND_UNDEFINED);
    if (code == -9) {
        target = VM_Load<RValue>(sp);
        sp += 16;
    } else if (code == -10) {
        target = VM_Load<RValue>(sp);
        key = VM_Load<RValue>(sp + 16);
        sp += 32;
    }
    if (!valueTaken && !isDelete) {
        // The undefined type stores an unset value, which leaves the variable as if it had never
        // been assigned.
        if (type2 == VM_TYPE_UNDEFINED) {
            value = RValue_MakeKind(KIND_UNSET);
        } else if (!TakeValue(type2, sp, value)) {
            VM_Error(f, "Pop :: Execution Engine");
            return sp;
        }
    }
    bool deleted = false;
    const uint32_t tk = RValue_Kind(target);
    switch (code) {
    case -9:
    case -10: {
        // Real arrays have no properties to go through; the key is read as an integer index.
        if (code == -10 && tk == KIND_ARRAY && !isDelete) {
            RValue_AssignElement(&target, &value, Code_GetArgInt32(&key, 0));
            break;
        }
        if (isDelete && tk == KIND_UNSET) {
            JS_ThrowReferenceError("Cannot find variable to delete");
            break;
        }
        RValue wrapper = RValue_MakeKind(KIND_UNDEFINED);
        // Unlike a read, a store does not wrap a number or a string in an object: the property
        // would land in a temporary and vanish with it. Such targets count as having no object.
        ZBObjectBase* object = (tk == KIND_OBJECT || tk == KIND_PTR) ? TargetObject(target, &wrapper) : nullptr;
        if (object == nullptr) {
            // Only a missing container is a bad reference; a store into a
            // number or a text is a type error still.
            const bool badReference = code == -9 || tk == KIND_UNDEFINED || tk == KIND_UNSET;
            if (!(badReference && g_VMBadRefsIgnore)) {
                JS_ThrowTypeError(Unresolved(code == -9 ? "Variable %s.%s(%d, %d) cannot be resolved."
                                                        : "Variable %s[%s](%d, %d) cannot be resolved.",
                                             id, index)
                                      .c_str());
            }
            break;
        }
        std::string name;
        if (code == -9) {
            name = PropertyName(id);
        } else {
            bool ok = false;
            name = KeyText(key, &ok);
            if (!ok) {
                JS_ThrowTypeError("could not convert array-style access key to a string");
                break;
            }
        }
        if (isDelete && object->m_kind == OBJECT_KIND_INSTANCE) {
            // An instance's variables are named by id, as self's are.
            int32_t variable = id;
            if (code == -10) {
                // A key names the variable by text, so its id must be found first. Built-ins are
                // tried before the instance's own variables, whose slot numbers become ids by
                // adding VARIABLE_ID_BASE; -1 means that neither has the name.
                const int builtIn = Variable_BuiltIn_Find(name.c_str());
                const int found = builtIn >= 0 ? builtIn : Code_Variable_Lookup(object, name.c_str());
                variable = builtIn >= 0 ? builtIn : found >= 0 ? found + VARIABLE_ID_BASE : -1;
            }
            // Deleting a variable the instance does not have succeeds.
            if (variable < 0) {
                deleted = true;
            } else if (!VM_DeleteVariable(object, variable, code == -9 ? index : ARRAY_INDEX_NONE, &deleted)) {
                VM_Error(f, "Pop :: Execution Error - Variable set failed %s - read only variable?", name.c_str());
            }
        } else if (isDelete) {
            RValue out = RValue_MakeKind(KIND_UNDEFINED);
            JS_DeleteProperty(object, &out, name.c_str(), false);
            deleted = JS_ToBoolean(&out);
        } else if (object->m_kind == OBJECT_KIND_INSTANCE && code == -9) {
            // By id, so that built-in variables and accessors are honoured. A -10 store into an
            // instance goes by name through JS_PutProperty below.
            InstancePropertyWrite(object, id, index, &value);
        } else if (index != ARRAY_INDEX_NONE && code == -9) {
            // An element store into a plain object's property creates the property if it is
            // missing, then changes the element in place.
            RValue* cell = object->GetOrAddProperty(name.c_str());
            if (cell != nullptr) {
                GCContextScope inner(object);
                RValue_AssignElement(cell, &value, index);
                // A cell with no attribute bits at all gets the full set; one that has any keeps
                // them, so a store does not alter existing attributes.
                if ((cell->flags & JS_ATTR_MASK) == 0) cell->flags |= JS_ATTR_ALL;
            }
        } else {
            GCContextScope inner(object);
            JS_PutProperty(object, &value, name.c_str(), false);
        }
        RValue_Release(&wrapper);
        break;
    }
    case -11:
        if (isDelete) deleted = Variable_DeleteScoped(id, index);
        else Variable_SetScoped(id, index, &value);
        break;
    case -12: {
        // The innermost scope with a set cell is the one changed. A store never creates a local
        // here: without a cell it is reported.
        RValue* cell = ScopeCell(f, slot);
        if (isDelete) {
            // A missing or non-configurable local is left alone, and the delete answers false.
            if (cell != nullptr && (cell->flags & FLAG_CONFIGURABLE) != 0) {
                RValue_Release(cell);
                deleted = true;
            }
        } else if (cell != nullptr) {
            RValue_AssignElement(cell, &value, index);
        } else {
            VM_Error(f, "Pop :: Execution Error - Variable set failed %s - read only variable?", PropertyName(id).c_str());
        }
        break;
    }
    default: break;
    }
    RValue_Release(&target);
    RValue_Release(&key);
    if (!isDelete) RValue_Release(&value);
    // Pushed on every delete that gets this far, also after a throw, with false as the answer. A
    // plain store pushes nothing.
    if (isDelete) sp = PushValue(sp, RValue_MakeReal(deleted ? 1.0 : 0.0, KIND_BOOL));
    return sp;
}

namespace {

// Both operands of a script-object operator as values (right on top); false
// when the stack lacks them.
bool TakeOperands(uint32_t word, uint8_t*& sp, VMFrame* f, RValue& left, RValue& right)
{
    // The first type in the word belongs to the right operand, which lies on top and so must come
    // off first.
    const uint32_t rightType = VM_Type1(word);
    const uint32_t leftType = VM_Type2(word);
    // Both sizes are checked before either is taken, so a failure leaves sp unchanged. An int32 on
    // the right and a variable on the left need 4 + 16 = 20 bytes.
    if (f->m_stackBase - sp < int64_t{VM_ItemSize(rightType)} + VM_ItemSize(leftType)) {
        VM_Error(f, "operator with operands below the bottom of the stack");
        return false;
    }
    left = RValue_MakeKind(KIND_UNDEFINED);
    right = RValue_MakeKind(KIND_UNDEFINED);
    sp = VM_ItemToValue(&right, rightType, sp);
    sp = VM_ItemToValue(&left, leftType, sp);
    return true;
}

// The operands converted by ToNumber (or ToInt32 / ToUint32); false after
// throwing for an unset operand or a failed conversion.
bool NumbersOf(const RValue& left, const RValue& right, int how, const char* name, double& l, double& r)
{
    // The conversion is chosen by how: 0 for ToNumber, 1 for ToInt32, 2 for ToUint32. The left
    // side is converted first and a failure there skips the right, which matters because
    // converting an object can run script code.
    char message[160];
    if (RValue_Kind(left) == KIND_UNSET || RValue_Kind(right) == KIND_UNSET) {
        std::snprintf(message, sizeof message, "could not find variable %s '%s' operator",
                      RValue_Kind(left) == KIND_UNSET ? "before" : "after", name);
        JS_ThrowReferenceError(message);
        return false;
    }
    const RValue* sides[2] = {&left, &right};
    double* outs[2] = {&l, &r};
    for (int i = 0; i < 2; ++i) {
        RValue n = RValue_MakeReal(0);
        const int status = how == 0 ? JS_ToNumber(&n, sides[i]) : how == 1 ? JS_ToInt32(&n, sides[i]) : JS_ToUint32(&n, sides[i]);
        // Only JS_FAILED is turned into a type error here; any other status but JS_OK is returned
        // without throwing another one.
        if (status == JS_FAILED) {
            std::snprintf(message, sizeof message, "Could not convert %s-hand-side of %s operator to a number",
                          i == 0 ? "left" : "right", name);
            JS_ThrowTypeError(message);
        }
        if (status != JS_OK) return false;
        *outs[i] = n.val;
    }
    return true;
}

}  // namespace

// Runs the unary and binary operators on script-object values. Operands are always taken off once
// they are known to be there; a result is pushed only on success, so after an error sp is higher
// than usual.
uint8_t* VM_ObjectOperator(uint32_t word, uint8_t* sp, VMFrame* f)
{
    const uint32_t opcode = VM_Opcode(word);
    const uint32_t variant = VM_Variant(word);
    if (opcode == OP_NEG || opcode == OP_NOT) {
        const uint32_t type = VM_Type1(word);
        if (f->m_stackBase - sp < VM_ItemSize(type)) {
            VM_Error(f, "operator with its operand below the bottom of the stack");
            return sp;
        }
        RValue v = RValue_MakeKind(KIND_UNDEFINED);
        sp = VM_ItemToValue(&v, type, sp);
        GCContextScope context(nullptr);
        if (RValue_Kind(v) == KIND_UNSET) {
            JS_ThrowReferenceError(opcode == OP_NEG ? "could not find lhs variable in unary-" : "could not find lhs variable in logical not");
            return sp;
        }
        // Logical not is the one operator that pushes a 4-byte integer and not a 16-byte value.
        if (opcode == OP_NOT && variant == 1) {
            const bool truth = JS_ToBoolean(&v);
            RValue_Release(&v);
            sp -= 4;
            VM_Store<int32_t>(sp, truth ? 0 : 1);
            return sp;
        }
        RValue n = RValue_MakeReal(0);
        const int status = opcode == OP_NOT ? JS_ToInt32(&n, &v) : JS_ToNumber(&n, &v);
        RValue_Release(&v);
        if (status != JS_OK) {
            if (status == JS_FAILED) JS_ThrowTypeError(opcode == OP_NEG ? "Unary - could not convert expr to a number" : "Unary ~ could not convert expr to a number");
            return sp;
        }
        double d = n.val;
        // The other variant of this opcode is unary plus: the number is pushed as converted,
        // without changing its sign.
        if (opcode == OP_NEG && variant == 1) d = -d;
        // Bitwise not works on the 32-bit integer, so 5 gives -6.
        if (opcode == OP_NOT) d = static_cast<double>(~static_cast<int32_t>(d));
        return PushValue(sp, RValue_MakeReal(d));
    }
    RValue left;
    RValue right;
    if (!TakeOperands(word, sp, f, left, right)) return sp;
    GCContextScope context(nullptr);
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    bool ok = false;
    // This variant is the script's +, which joins texts or adds numbers; an addition of any other
    // variant goes to the numeric branch below.
    if (opcode == OP_ADD && variant == 1) {
        if (RValue_Kind(left) == KIND_UNSET || RValue_Kind(right) == KIND_UNSET) {
            JS_ThrowReferenceError(RValue_Kind(left) == KIND_UNSET ? "could not find variable before '+' operator"
                                                                  : "could not find variable after '+' operator");
        } else {
            RValue pl = RValue_MakeKind(KIND_UNDEFINED);
            RValue pr = RValue_MakeKind(KIND_UNDEFINED);
            // Objects are reduced to primitives before the choice between text and number is made,
            // because an object may turn into either. The right side waits until the left has
            // succeeded.
            int status = F_JS_ToPrimitive(&pl, &left, 0);
            if (status == JS_FAILED) JS_ThrowTypeError("Could not convert left-hand-side of add operator to a primitive");
            if (status == JS_OK) {
                status = F_JS_ToPrimitive(&pr, &right, 0);
                if (status == JS_FAILED) JS_ThrowTypeError("Could not convert right-hand-side of add operator to a primitive");
            }
            // One string is enough to make it a concatenation: 1 + "2" gives "12", while 1 + 2
            // gives 3.
            if (status == JS_OK && (RValue_Kind(pl) == KIND_STRING || RValue_Kind(pr) == KIND_STRING)) {
                RValue tl;
                RValue tr;
                if (JS_ToString(&tl, &pl) == JS_OK && JS_ToString(&tr, &pr) == JS_OK) {
                    std::string text = RValue_GetString(&tl) != nullptr ? RValue_GetString(&tl) : "";
                    text += RValue_GetString(&tr) != nullptr ? RValue_GetString(&tr) : "";
                    RValue_CreateString(&result, text.c_str());
                    ok = true;
                }
                RValue_Release(&tl);
                RValue_Release(&tr);
            } else if (status == JS_OK) {
                double l = 0;
                double r = 0;
                ok = NumbersOf(pl, pr, 0, "add", l, r);
                if (ok) result = RValue_MakeReal(l + r);
            }
            RValue_Release(&pl);
            RValue_Release(&pr);
        }
    } else {
        double l = 0;
        double r = 0;
        switch (opcode) {
        case OP_ADD: ok = NumbersOf(left, right, 0, "add", l, r); if (ok) result = RValue_MakeReal(l + r); break;
        case OP_SUB: ok = NumbersOf(left, right, 0, "subtract", l, r); if (ok) result = RValue_MakeReal(l - r); break;
        case OP_MUL: ok = NumbersOf(left, right, 0, "multiply", l, r); if (ok) result = RValue_MakeReal(l * r); break;
        // Division is done on doubles: dividing by zero gives an infinity or NaN, not an error.
        case OP_DIV: ok = NumbersOf(left, right, 0, "divide", l, r); if (ok) result = RValue_MakeReal(l / r); break;
        // The remainder takes the sign of the left operand: -7 and 3 give -1.
        case OP_MOD: ok = NumbersOf(left, right, 0, "modulo", l, r); if (ok) result = RValue_MakeReal(std::fmod(l, r)); break;
        case OP_AND:
        case OP_OR:
        case OP_XOR:
        case OP_SHL:
        case OP_SHR: {
            // Bit 15 of the word makes a right shift unsigned, which needs the ToUint32
            // conversion.
            const bool unsignedShift = opcode == OP_SHR && (word & 0x8000u) != 0;
            ok = NumbersOf(left, right, unsignedShift ? 2 : 1, "bitwise", l, r);
            if (!ok) break;
            // Goes through 64 bits because a ToUint32 result can exceed the int32 range, and
            // converting such a double directly would be undefined.
            const auto li = static_cast<int32_t>(static_cast<int64_t>(l));
            // Only the low five bits of the count matter: 33 shifts by 1, and -1 shifts by 31.
            const uint32_t count = static_cast<uint32_t>(static_cast<int64_t>(r)) & 31u;
            double d = 0;
            if (opcode == OP_AND) d = li & static_cast<int32_t>(static_cast<int64_t>(r));
            else if (opcode == OP_OR) d = li | static_cast<int32_t>(static_cast<int64_t>(r));
            else if (opcode == OP_XOR) d = li ^ static_cast<int32_t>(static_cast<int64_t>(r));
            else if (opcode == OP_SHL) d = static_cast<int32_t>(static_cast<uint32_t>(li) << count);
            else if (unsignedShift) d = static_cast<uint32_t>(static_cast<int64_t>(l)) >> count;
            else d = li >> count;
            // With a left side of -1 and a count of 28, the unsigned shift works on 4294967295 and
            // gives 15, while the signed one gives -1. The left shift is done unsigned, so 1
            // shifted by 31 becomes -2147483648 without signed overflow.
            result = RValue_MakeReal(d);
            break;
        }
        default: VM_Error(f, "operator variant %u has no script-object form", variant); break;
        }
    }
    RValue_Release(&left);
    RValue_Release(&right);
    return ok ? PushValue(sp, result) : sp;
}

// Compares two values and pushes a 4-byte 0 or 1. Kinds 7 to 10 are <, >, <= and >=, 11 is the in
// operator, 12 and 13 are == and !=, 14 and 15 are === and !==. An unset operand throws a
// reference error in each of them.
uint8_t* VM_ObjectCompare(uint32_t word, uint8_t* sp, VMFrame* f)
{
    const uint32_t kind = VM_Variant(word);
    RValue left;
    RValue right;
    if (!TakeOperands(word, sp, f, left, right)) return sp;
    GCContextScope context(nullptr);
    const bool unsetLeft = RValue_Kind(left) == KIND_UNSET;
    const bool unsetRight = RValue_Kind(right) == KIND_UNSET;
    bool truth = false;
    bool ok = true;
    if (kind >= 7 && kind <= 10) {
        if (unsetLeft || unsetRight) {
            JS_ThrowReferenceError("could not find lhs variable on assignment");
            ok = false;
        } else {
            RValue r = RValue_MakeReal(0);
            // less: left < right; greater: right < left; <= : !(right < left); >= : !(left < right)
            const bool swap = kind == 8 || kind == 9;
            // The last argument is true when the left operand is passed first, so that conversions
            // can still run in source order after the swap.
            const int status = swap ? JS_RelationalCompare(&r, &right, &left, false) : JS_RelationalCompare(&r, &left, &right, true);
            ok = status == JS_OK;
            // An undefined outcome means that one side is NaN, and then all four comparisons are
            // false. Plain negation would not do: NaN <= 1 would come out true.
            const bool defined = RValue_Kind(r) != KIND_UNDEFINED;
            const bool lt = defined && r.val != 0;
            truth = kind == 7 || kind == 8 ? lt : (defined && !lt);
        }
    } else if (kind == 11) {
        if (unsetLeft || unsetRight) {
            JS_ThrowReferenceError(unsetLeft ? "could not find variable before 'in'" : "could not find variable after 'in'");
            ok = false;
        } else if (RValue_Kind(right) != KIND_OBJECT || right.pObj == nullptr) {
            JS_ThrowTypeError("right-hand side of in operator must be an object");
            ok = false;
        } else {
            bool converted = false;
            const std::string name = KeyText(left, &converted);
            if (!converted) {
                JS_ThrowTypeError("could not convert left-hand side of in operator to a string");
                ok = false;
            } else {
                RValue found;
                // Only the kind of what was found matters: a property holding undefined still
                // counts as present.
                JS_FindProperty(right.pObj, &found, name.c_str());
                truth = RValue_Kind(found) != KIND_UNSET;
            }
        }
    } else if (kind == 12 || kind == 13) {
        if (unsetLeft || unsetRight) {
            JS_ThrowReferenceError(unsetLeft ? "could not find variable before comparison" : "could not find variable after comparison");
            ok = false;
        } else {
            RValue r = RValue_MakeReal(0);
            ok = JS_Equals(&r, &left, &right) == JS_OK;
            // One comparison serves both kinds; for 13 the outcome is inverted. With equal
            // operands r is 1, so kind 12 gives true and kind 13 false.
            truth = (r.val != 0) == (kind == 12);
        }
    } else if (kind == 14 || kind == 15) {
        if (unsetLeft || unsetRight) {
            JS_ThrowReferenceError(unsetLeft ? "could not find variable before '==='/'!=='" : "could not find variable after '==='/'!=='");
            ok = false;
        } else {
            truth = JS_StrictEquals(&left, &right) == (kind == 14);
        }
    } else {
        VM_Error(f, "DoSet :: comparison kind %u", kind);
        ok = false;
    }
    RValue_Release(&left);
    RValue_Release(&right);
    // After a throw or an error the operands are gone and no truth value is pushed.
    if (!ok) return sp;
    sp -= 4;
    VM_Store<int32_t>(sp, truth ? 1 : 0);
    return sp;
}

// Converts the top value in place. Bit 0x100 of the word asks for a truth value, pushed as a
// 4-byte 0 or 1; otherwise ToNumber applies and a 16-byte value is pushed, so the string "12"
// becomes the number 12.
uint8_t* VM_ObjectConv(uint32_t word, uint8_t* sp, VMFrame* f)
{
    const uint32_t type = VM_Type1(word);
    if (f->m_stackBase - sp < VM_ItemSize(type)) {
        VM_Error(f, "DoConv :: Execution Error");
        return sp;
    }
    RValue v = RValue_MakeKind(KIND_UNDEFINED);
    sp = VM_ItemToValue(&v, type, sp);
    GCContextScope context(nullptr);
    if ((word & 0x100u) != 0) {
        if (RValue_Kind(v) == KIND_UNSET) {
            JS_ThrowReferenceError("could not find lhs variable on conv");
            return sp;
        }
        const bool truth = JS_ToBoolean(&v);
        RValue_Release(&v);
        sp -= 4;
        VM_Store<int32_t>(sp, truth ? 1 : 0);
        return sp;
    }
    RValue n = RValue_MakeReal(0);
    const int status = JS_ToNumber(&n, &v);
    RValue_Release(&v);
    if (status != JS_OK) {
        if (status == JS_FAILED) JS_ThrowTypeError("DoConv - could not convert expr to a number");
        return sp;
    }
    return PushValue(sp, n);
}

// Finds an argument of an enclosing function: walks scopes levels outward from the running
// script's locals, where 0 means its own. Number 1 with scopes 2 is the second argument of the
// function two levels out.
RValue* VM_OuterArgument(VMFrame* f, int32_t number, int32_t scopes)
{
    ZBObjectBase* scope = VM_FrameLocals(f);
    for (int32_t i = 0; i < scopes && scope != nullptr; ++i) scope = scope->m_scopeNext;
    // Slot 0 of a scope's locals holds its arguments object, whose values lie in a separate
    // internal object. A missing link anywhere on this path leaves elements null and ends in the
    // one report below.
    const RValue* first = scope != nullptr ? scope->FindSlot(0) : nullptr;
    ZBObjectBase* arguments = first != nullptr && RValue_Kind(*first) == KIND_OBJECT ? first->pObj : nullptr;
    ZBObjectBase* elements = arguments != nullptr ? JS_InternalObject(arguments, JS_INTERNAL_SLOT1) : nullptr;
    if (elements == nullptr || number < 0 || static_cast<uint32_t>(number) >= elements->m_slotCount) {
        VM_Error(f, "Unable to find any instance for argument scope '%d / %d'", number, scopes);
        return nullptr;
    }
    // Points at the cell itself, not at a copy, so a store through it changes the outer argument.
    // Callers must expect null after the report above.
    return elements->GetSlotDirect(number);
}
