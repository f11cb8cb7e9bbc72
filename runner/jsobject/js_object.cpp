/*
 * Implements the property model of script objects: creation, look-up along the prototype chain,
 * attribute-checked writes, descriptors, arrays and iteration. Reads run from JS_GetProperty
 * through JS_FindProperty and JS_GetOwnProperty to a hook; writes run from JS_PutProperty through
 * JS_CanPut to a setter, an element store or a define hook. Look-ups hand out shallow copies that
 * the object still owns, while stores make full copies. An array keeps its items in a separate
 * elements object in internal slot 1, not among its named variables. The two base prototypes are
 * shared state, made on first use.
 */
#include "runner/jsobject/js_object.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runner/jsobject/js_builtins.h"
#include "runner/jsobject/js_convert.h"
#include "runner/jsobject/js_exception.h"
#include "runner/jsobject/js_function.h"
#include "runner/core/memory_manager.h"
#include "runner/script/arg_readers.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/shared_string.h"
#include "runner/script/variable_registry.h"
#include "runner/script/vm_error.h"
#include "runner/vm/vm_objects.h"

namespace {

ZBObjectBase* g_objectPrototype = nullptr;
ZBObjectBase* g_functionPrototype = nullptr;

// These hooks are found by ChainHook, so an object that needs other behaviour, such as an array,
// overwrites single hooks after creation.
void SetDefaultHooks(ZBObjectBase* object)
{
    object->m_ownPropertyHook = JS_GetOwnPropertyHook;
    object->m_deleteHook = JS_DeleteHook;
    object->m_defineHook = JS_DefineOwnPropertyHook;
}

// Undefined counts as absent here, unlike in JS_FindProperty, which stops at an undefined value.
// Defining over a property that holds undefined therefore takes the path for new properties.
bool IsAbsent(const RValue& v)
{
    const uint32_t kind = RValue_Kind(v);
    return kind == KIND_UNSET || kind == KIND_UNDEFINED;
}

// Full copy into a cell that may hold an old value.
void StoreCopy(RValue* cell, const RValue* value, uint32_t attributes)
{
    RValue copy;
    // The copy is made before the old cell is released, because value may be that very cell or
    // share its data.
    RValue_Copy(&copy, value);
    RValue_Release(cell);
    *cell = copy;
    // The attribute bits come from the argument, the remaining flag bits from the copied value.
    cell->flags = (copy.flags & ~JS_ATTR_MASK) | (attributes & JS_ATTR_MASK);
}

std::string SlotName(int32_t slot)
{
    return Code_Variable_InstanceSlotName(slot);
}

}  // namespace

// Makes the prototype on first use, and again when the cached one has left the object table
// (negative index). It is built by hand because JS_NewStandardObject calls this function for its
// prototype.
ZBObjectBase* JS_ObjectPrototype()
{
    if (g_objectPrototype == nullptr || g_objectPrototype->m_tableIndex < 0) {
        ZBObjectBase* object = ZBObjectBase_Alloc(0, KIND_UNSET, false);
        object->m_className = "[[Object]]";
        object->m_flags |= OBJECT_FLAG_EXTENSIBLE;
        SetDefaultHooks(object);
        g_objectPrototype = object;
    }
    return g_objectPrototype;
}

ZBObjectBase* JS_FunctionPrototype()
{
    if (g_functionPrototype == nullptr || g_functionPrototype->m_tableIndex < 0) {
        ZBObjectBase* object = ZBObjectBase_Alloc(0, KIND_UNSET, false);
        object->m_className = "[[Function]]";
        object->m_flags |= OBJECT_FLAG_EXTENSIBLE;
        // Functions inherit from the object prototype, so this call may create that one too.
        object->m_prototype = JS_ObjectPrototype();
        SetDefaultHooks(object);
        g_functionPrototype = object;
    }
    return g_functionPrototype;
}

// Unlike JS_ObjectPrototype and JS_FunctionPrototype, these two return the raw pointer without
// creating or checking anything, so the result may be null.
ZBObjectBase* JS_CurrentObjectPrototype() { return g_objectPrototype; }
ZBObjectBase* JS_CurrentFunctionPrototype() { return g_functionPrototype; }
void JS_SetObjectPrototype(ZBObjectBase* prototype) { g_objectPrototype = prototype; }
void JS_SetFunctionPrototype(ZBObjectBase* prototype) { g_functionPrototype = prototype; }

// Collects the objects that C++ variables hold for the collector. A new cached object pointer
// should be pushed here or in one of the functions called. The list may contain null entries.
void JS_RuntimeRoots(std::vector<ZBObjectBase*>& roots)
{
    roots.push_back(g_objectPrototype);
    roots.push_back(g_functionPrototype);
    JS_StandardRoots(roots);
    JS_ExceptionRoots(roots);
    JS_FunctionRoots(roots);
    VM_WithObjectRoots(roots);
}

// Forgets the pointers and frees nothing; the next call that needs a base prototype builds a new
// one.
void JS_ResetPrototypes()
{
    g_objectPrototype = nullptr;
    g_functionPrototype = nullptr;
    JS_ResetStandardObjects();
}

ZBObjectBase* JS_NewStandardObject()
{
    // Fetched before the new object is allocated, since this call may itself allocate and fill a
    // prototype.
    ZBObjectBase* prototype = JS_ObjectPrototype();
    ZBObjectBase* object = ZBObjectBase_Alloc(0, KIND_UNSET, false);
    object->m_prototype = prototype;
    object->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    object->m_className = "Object";
    SetDefaultHooks(object);
    return object;
}

// Same, but the object is also stored in *result. The old value there is released, so *result must
// be valid on entry.
ZBObjectBase* JS_NewStandardObject(RValue* result)
{
    ZBObjectBase* object = JS_NewStandardObject();
    RValue_Release(result);
    result->pObj = object;
    result->kind = KIND_OBJECT;
    return object;
}

// Adds the slot when it is missing; use JS_FindInternalSlot to look without changing the object.
RValue* JS_InternalSlot(ZBObjectBase* object, int slot) { return object->FindOrAddMapSlot(slot); }

const RValue* JS_FindInternalSlot(ZBObjectBase* object, int slot)
{
    if (object == nullptr || object->m_variables == nullptr) return nullptr;
    RValue** cell = object->m_variables->FindValue(slot);
    return cell != nullptr ? *cell : nullptr;
}

// A missing cell and a cell of another kind both give null, so callers need just one test.
ZBObjectBase* JS_InternalObject(ZBObjectBase* object, int slot)
{
    const RValue* cell = JS_FindInternalSlot(object, slot);
    return cell != nullptr && RValue_Kind(*cell) == KIND_OBJECT ? cell->pObj : nullptr;
}

// Replaces the old value and writes flags as given, with no attribute or extensibility check.
void JS_SetInternalObject(ZBObjectBase* object, int slot, ZBObjectBase* value, uint32_t flags)
{
    RValue* cell = JS_InternalSlot(object, slot);
    RValue_Release(cell);
    cell->pObj = value;
    cell->kind = KIND_OBJECT;
    cell->flags = flags;
}

// ---- hook dispatch ----

namespace {

// Returns the nearest hook, starting with the object itself and then its prototypes. The member
// pointer lets one walk serve the three hook types, and JS_MAX_CHAIN ends the walk even if the
// chain loops.
template <typename Hook>
Hook ChainHook(ZBObjectBase* object, Hook ZBObjectBase::*member)
{
    int depth = 0;
    for (ZBObjectBase* o = object; o != nullptr && depth < JS_MAX_CHAIN; o = o->m_prototype, ++depth) {
        if (o->*member != nullptr) return o->*member;
    }
    return nullptr;
}

}  // namespace

// *out is overwritten without a release, so pass an empty value. The hook may come from a
// prototype, but it is called with the original object.
void JS_GetOwnProperty(ZBObjectBase* object, RValue* out, const char* name)
{
    *out = RValue_MakeKind(KIND_UNSET);
    if (object == nullptr) return;
    if (GetOwnPropertyHook hook = ChainHook(object, &ZBObjectBase::m_ownPropertyHook)) hook(object, out, name);
}

// Returns 1 when the definition is accepted. The default hook refuses with 0, or with 2 when
// throwFlag is set; it does not throw by itself. Without a hook on the chain the default one is
// used.
int JS_DefineOwnProperty(ZBObjectBase* object, const char* name, RValue* descriptor, bool throwFlag)
{
    if (object == nullptr) return 0;
    DefineOwnPropertyHook hook = ChainHook(object, &ZBObjectBase::m_defineHook);
    if (hook == nullptr) hook = JS_DefineOwnPropertyHook;
    return hook(object, name, descriptor, throwFlag);
}

// Returns 0 when the name cannot be converted to a string, the same value as a refusal.
int JS_DefineOwnPropertyByValue(ZBObjectBase* object, const RValue* name, RValue* descriptor, bool throwFlag)
{
    RValue text = RValue_MakeKind(KIND_UNSET);
    if (JS_ToString(&text, name) != 0) return 0;
    const int result = JS_DefineOwnProperty(object, RValue_GetString(&text), descriptor, throwFlag);
    // The name pointer passed above points into this string, so it is released after the call.
    RValue_Release(&text);
    return result;
}

// The answer starts as true, so deleting from a null object, or from one without a delete hook,
// reports success.
void JS_DeleteProperty(ZBObjectBase* object, RValue* out, const char* name, bool strict)
{
    RValue_Release(out);
    *out = RValue_MakeReal(1.0, KIND_BOOL);
    if (object == nullptr) return;
    if (DeleteHook hook = ChainHook(object, &ZBObjectBase::m_deleteHook)) hook(object, out, name, strict);
}

// ---- default hooks ----

void JS_GetOwnPropertyHook(ZBObjectBase* object, RValue* out, const char* name)
{
    *out = RValue_MakeKind(KIND_UNSET);
    if (object->m_variables == nullptr || name == nullptr) return;
    const int slot = Code_Variable_LookupOrAdd(object, name);
    if (slot < 0) return;
    RValue** cell = object->m_variables->FindValue(slot);
    if (cell != nullptr) *out = **cell;
}

// The kinds must match exactly, so the number 1 and the int32 1 differ. Strings compare by
// content, with a null pointer equal to the empty string; objects compare by identity. Kinds
// without a case here compare as different.
bool JS_SameValue(const RValue* a, const RValue* b)
{
    const uint32_t ka = RValue_Kind(*a);
    if (ka != RValue_Kind(*b) || ka > KIND_NULL) return false;
    switch (ka) {
    case KIND_NUMBER: return a->val == b->val;
    case KIND_INT32: return a->v32 == b->v32;
    case KIND_INT64: return a->v64 == b->v64;
    case KIND_STRING: {
        const char* x = RValue_GetString(a);
        const char* y = RValue_GetString(b);
        return std::strcmp(x != nullptr ? x : "", y != nullptr ? y : "") == 0;
    }
    case KIND_OBJECT: return a->pObj == b->pObj;
    case KIND_UNDEFINED:
    case KIND_NULL: return true;
    default: return false;
    }
}

// The kind of the target object decides, not that of the value alone, because a pair made by
// JS_ToPropertyDescriptor travels as a plain KIND_OBJECT value.
bool JS_IsAccessorPair(const RValue* value)
{
    const uint32_t kind = RValue_Kind(*value);
    if (kind != KIND_OBJECT && kind != KIND_ACCESSOR) return false;
    return value->pObj != nullptr && value->pObj->m_kind == OBJECT_KIND_ACCESSOR;
}

// Whatever is set and is not an accessor pair is data, undefined included.
bool JS_IsDataDescriptor(const RValue* v) { return RValue_Kind(*v) != KIND_UNSET && !JS_IsAccessorPair(v); }

// Applies a definition in steps: add an absent property if the object is extensible, accept a
// change that alters nothing, refuse what the current attributes forbid, then store. Returns 1 for
// accepted, otherwise the refusal code.
int JS_DefineOwnPropertyHook(ZBObjectBase* object, const char* name, RValue* descriptor, bool throwFlag)
{
    GCContextScope context(object);
    const int refuse = throwFlag ? 2 : 0;
    RValue current;
    JS_GetOwnProperty(object, &current, name);
    if (IsAbsent(current)) {
        if (!object->IsExtensible()) return refuse;
        const int slot = Code_Variable_LookupOrAdd(object, name);
        if (slot < 0) return 1;
        StoreCopy(object->FindOrAddMapSlot(slot), descriptor, descriptor->flags);
        return 1;
    }
    // An unset descriptor asks for no change, which succeeds on an existing property.
    if (RValue_Kind(*descriptor) == KIND_UNSET) return 1;
    const uint32_t cur = current.flags & JS_ATTR_MASK;
    const uint32_t want = descriptor->flags & JS_ATTR_MASK;
    // This test precedes the refusals, so repeating the same definition succeeds even on a locked
    // property.
    if (JS_SameValue(&current, descriptor) && cur == want) return 1;
    // On a property that is not configurable, neither the configurable nor the enumerable
    // attribute can be switched on.
    if ((cur & FLAG_CONFIGURABLE) == 0) {
        if ((want & FLAG_CONFIGURABLE) != 0) return refuse;
        if ((want & FLAG_ENUMERABLE) != 0 && (cur & FLAG_ENUMERABLE) == 0) return refuse;
    }
    uint32_t attributes = descriptor->flags;
    const bool currentData = JS_IsDataDescriptor(&current);
    const bool wantData = JS_IsDataDescriptor(descriptor);
    // Turning data into an accessor, or the reverse, needs a configurable property.
    if (currentData != wantData) {
        if ((cur & FLAG_CONFIGURABLE) == 0) return refuse;
        // The two lowest flag bits survive only if the current flags have them as well, and higher
        // bits pass from the descriptor: low bits 3 wanted over a current 1 leave 1.
        attributes = descriptor->flags & (current.flags | ~3u);
    } else if (currentData) {
        // Neither configurable nor writable: the value is frozen, and it cannot be made writable
        // again.
        if ((cur & FLAG_CONFIGURABLE) == 0 && (cur & FLAG_WRITABLE) == 0) {
            if ((want & FLAG_WRITABLE) != 0 || !JS_SameValue(&current, descriptor)) return refuse;
        }
    } else {
        VM_RuntimeError("these are both accessors i guess??");
    }
    const int slot = Code_Variable_Lookup(object, name);
    if (slot < 0) {
        object->SetValueProperty(name, descriptor, attributes);
        return 1;
    }
    RValue* cell = object->FindOrAddMapSlot(slot);
    StoreCopy(cell, descriptor, attributes);
    cell->flags = (cell->flags & ~JS_ATTR_MASK) | (attributes & JS_ATTR_MASK);
    return 1;
}

// Accepts decimal digits alone, so "-1" and "1.5" are names, while "007" is index 7. For an empty
// name the caller chooses the answer, and the index is 0. On a false result from a bad character
// *index is left untouched.
bool JS_IsNumericName(const char* name, bool emptyIsNumeric, uint32_t* index)
{
    if (name == nullptr || name[0] == '\0') {
        if (index != nullptr) *index = 0;
        return emptyIsNumeric;
    }
    uint64_t value = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        // Clamping keeps long digit strings from wrapping round to a small index: "4294967296"
        // becomes 4294967295, which JS_ArrayPutIndex refuses.
        if (value > 0xffffffffull) value = 0xffffffffull;
    }
    if (index != nullptr) *index = static_cast<uint32_t>(value);
    return true;
}

void JS_DeleteHook(ZBObjectBase* object, RValue* out, const char* name, bool strict)
{
    RValue_Release(out);
    *out = RValue_MakeReal(1.0, KIND_BOOL);
    const char* cls = object->m_className != nullptr ? object->m_className : "";
    uint32_t index = 0;
    // Elements of arrays and argument lists are handled apart from named variables, and their
    // attributes are not consulted.
    if (JS_IsNumericName(name, false, &index) && (std::strcmp(cls, "Array") == 0 || std::strcmp(cls, "Arguments") == 0)) {
        ZBObjectBase* elements = JS_InternalObject(object, JS_INTERNAL_SLOT1);
        // An index past the count reports false, unlike a missing named property, which reports
        // true.
        if (elements == nullptr || index >= elements->m_slotCount) {
            out->val = 0.0;
            return;
        }
        RValue* cell = elements->GetSlotDirect(static_cast<int>(index));
        // Releases the value in place: the count stays and later elements keep their index.
        RValue_Release(cell);
        return;
    }
    const int slot = Code_Variable_Lookup(object, name);
    if (slot < 0 || object->m_variables == nullptr) return;
    RValue** found = object->m_variables->FindValue(slot);
    if (found == nullptr || RValue_Kind(**found) == KIND_UNSET) return;
    if (((*found)->flags & FLAG_CONFIGURABLE) == 0) {
        out->val = 0.0;
        if (strict) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
        return;
    }
    // The cell stays in the map with kind unset, which look-ups and the iterator treat as missing.
    RValue_Release(*found);
    **found = RValue_MakeKind(KIND_UNSET);
}

// An index inside the list reads the element; a larger one falls through to the named variables,
// where JS_ArgumentsPutElement puts such values.
void JS_ArgumentsGetOwnProperty(ZBObjectBase* object, RValue* out, const char* name)
{
    GCContextScope context(object);
    uint32_t index = 0;
    ZBObjectBase* elements = JS_InternalObject(object, JS_INTERNAL_SLOT1);
    if (elements != nullptr && JS_IsNumericName(name, true, &index) && index < elements->m_slotCount) {
        // A shallow copy, as every look-up hands out: the place keeps its value.
        *out = *elements->GetSlotDirect(static_cast<int>(index));
        return;
    }
    JS_GetOwnPropertyHook(object, out, name);
}

void JS_ArrayGetOwnProperty(ZBObjectBase* object, RValue* out, const char* name)
{
    uint32_t index = 0;
    // A numeric name is answered here in full. Past the end it gives undefined, not unset, so
    // JS_FindProperty stops at the array and does not ask its prototypes for the index.
    if (JS_IsNumericName(name, true, &index)) {
        // A shallow copy of the element (undefined past the count), as every
        // look-up hands out: the place keeps its value.
        *out = RValue_MakeKind(KIND_UNDEFINED);
        ZBObjectBase* elements = JS_ArrayElements(object);
        if (elements != nullptr && index < elements->m_slotCount && elements->m_slots != nullptr) {
            *out = elements->m_slots[index];
        }
        return;
    }
    JS_GetOwnPropertyHook(object, out, name);
}

// ---- look-up, read, write ----

void JS_FindProperty(ZBObjectBase* object, RValue* out, const char* name)
{
    *out = RValue_MakeKind(KIND_UNSET);
    int depth = 0;
    for (ZBObjectBase* o = object; o != nullptr && depth < JS_MAX_CHAIN; o = o->m_prototype, ++depth) {
        JS_GetOwnProperty(o, out, name);
        // The first value that is not unset wins, so an own undefined hides a prototype's value.
        // The result is shallow and must not be released by the caller.
        if (RValue_Kind(*out) != KIND_UNSET) return;
    }
}

// Unlike JS_FindProperty this gives a full copy that the caller releases, and it runs a getter.
// *out is overwritten without a release.
void JS_GetProperty(ZBObjectBase* receiver, RValue* out, const char* name)
{
    RValue found;
    JS_FindProperty(receiver, &found, name);
    if (!JS_IsAccessorPair(&found)) {
        RValue copy;
        RValue_Copy(&copy, &found);
        *out = copy;
        return;
    }
    // Slot 0 of a pair is the getter, slot 1 the setter. Without a getter the property reads as
    // undefined.
    const RValue* getter = found.pObj->FindSlot(0);
    if (getter == nullptr || IsAbsent(*getter)) {
        *out = RValue_MakeKind(KIND_UNDEFINED);
        return;
    }
    *out = RValue_MakeKind(KIND_UNDEFINED);
    // The getter gets the receiver, not the prototype that holds the pair, so inherited getters
    // work on the object that was asked.
    JS_CallGetter(receiver, out, &found);
}

// Tells whether a write may go ahead. An own value is judged by its writable flag or its setter.
// Otherwise an inherited read-only value blocks the write, and the object's extensibility settles
// the remaining cases. The object must not be null.
bool JS_CanPut(ZBObjectBase* object, const char* name)
{
    RValue own;
    JS_GetOwnProperty(object, &own, name);
    if (IsAbsent(own)) {
        if (object->m_prototype == nullptr) return object->IsExtensible();
        RValue found;
        JS_FindProperty(object, &found, name);
        if (IsAbsent(found) || JS_IsAccessorPair(&found)) return object->IsExtensible();
        return (found.flags & FLAG_WRITABLE) != 0;
    }
    if (JS_IsAccessorPair(&own)) {
        const RValue* setter = own.pObj->FindSlot(1);
        return setter != nullptr && !IsAbsent(*setter);
    }
    return (own.flags & FLAG_WRITABLE) != 0;
}

// Checks permission, then picks the target: a setter, an array or argument element, or a plain
// definition. A refused write is silent unless throwFlag is set.
void JS_PutProperty(ZBObjectBase* object, RValue* value, const char* name, bool throwFlag)
{
    if (!JS_CanPut(object, name)) {
        if (throwFlag) JS_ThrowTypeError("NoMessage");
        return;
    }
    RValue own;
    JS_GetOwnProperty(object, &own, name);
    // A shallow copy, so the attribute changes below do not reach the caller's value.
    RValue stored = *value;
    if (RValue_Kind(own) == KIND_UNSET || JS_IsAccessorPair(&own)) {
        RValue found;
        // No own data value, so the whole chain is searched: an inherited setter takes the write
        // in place of a new own property.
        JS_FindProperty(object, &found, name);
        if (JS_IsAccessorPair(&found)) {
            JS_CallSetter(object, value, &found);
            return;
        }
        // A property created by plain assignment gets the full set of attributes.
        stored.flags = (stored.flags & ~JS_ATTR_MASK) | JS_ATTR_ALL;
    } else {
        // Writing to an existing property keeps its attributes.
        stored.flags = (stored.flags & ~JS_ATTR_MASK) | (own.flags & JS_ATTR_MASK);
        const char* cls = object->m_className != nullptr ? object->m_className : "";
        // Index writes past the end arrive here too, because the array's own look-up answers them
        // with undefined and not unset.
        if (std::strcmp(cls, "Array") == 0) {
            JS_ArrayPutElement(object, &stored, name);
            return;
        }
        if (std::strcmp(cls, "Arguments") == 0) {
            JS_ArgumentsPutElement(object, &stored, name);
            return;
        }
    }
    JS_DefineOwnProperty(object, name, &stored, throwFlag);
}

// Quick element read. False means the case is not handled here and *out is untouched. For an array
// it is true even when the index is out of range, and *out is then merely released.
bool JS_GetElement(const RValue* object, const RValue* key, RValue* out)
{
    if (RValue_Kind(*object) != KIND_OBJECT || object->pObj == nullptr) return false;
    ZBObjectBase* o = object->pObj;
    if (o->m_className != nullptr && std::strcmp(o->m_className, "Array") == 0) {
        RValue_Release(out);
        if (RValue_Kind(*key) == KIND_UNDEFINED) return true;
        uint32_t index = 0;
        if (RValue_Kind(*key) == KIND_NUMBER) {
            // NaN becomes 0 and fractions are cut, so 2.7 reads element 2. The step through int64
            // turns -1 into 4294967295, which is past any possible count.
            index = static_cast<uint32_t>(static_cast<int64_t>(std::isnan(key->val) ? 0.0 : key->val));
        } else {
            RValue k = *key;
            index = static_cast<uint32_t>(Code_GetArgInt32(&k, 0));
        }
        ZBObjectBase* elements = JS_ArrayElements(o);
        if (elements != nullptr && index < elements->m_slotCount) {
            RValue copy;
            RValue_Copy(&copy, elements->GetSlotDirect(static_cast<int>(index)));
            *out = copy;
        }
        return true;
    }
    if (RValue_Kind(*key) != KIND_STRING) return false;
    RValue* cell = o->FindProperty(RValue_GetString(key));
    if (cell == nullptr) return false;
    RValue_Release(out);
    RValue copy;
    RValue_Copy(&copy, cell);
    *out = copy;
    return true;
}

// An index inside the list is overwritten with the value's own flags; other names, larger indices
// included, become ordinary properties.
void JS_ArgumentsPutElement(ZBObjectBase* object, RValue* value, const char* name)
{
    GCContextScope context(object);
    uint32_t index = 0;
    ZBObjectBase* elements = JS_InternalObject(object, JS_INTERNAL_SLOT1);
    if (elements != nullptr && JS_IsNumericName(name, true, &index) && index < elements->m_slotCount) {
        StoreCopy(elements->GetSlotDirect(static_cast<int>(index)), value, value->flags);
        return;
    }
    JS_DefineOwnProperty(object, name, value, false);
}

// ---- descriptors ----

int JS_ToPropertyDescriptor(RValue* out, const RValue* value)
{
    // Returns 1 for an invalid descriptor and 0 for success; *out is written on success alone.
    if (RValue_Kind(*value) != KIND_OBJECT || value->pObj == nullptr) return 1;
    ZBObjectBase* o = value->pObj;
    RValue d = RValue_MakeKind(KIND_UNDEFINED);
    bool data = false;
    RValue field;
    JS_FindProperty(o, &field, "value");
    if (RValue_Kind(field) != KIND_UNSET) {
        d = field;
        // The flags of the "value" field describe that field, not the property being described, so
        // they are dropped.
        d.flags = 0;
        data = true;
    }
    uint32_t attributes = 0;
    static const struct {
        const char* name;
        uint32_t bit;
    } kBits[] = {{"enumerable", FLAG_ENUMERABLE}, {"configurable", FLAG_CONFIGURABLE}, {"writable", FLAG_WRITABLE}};
    for (const auto& b : kBits) {
        JS_FindProperty(o, &field, b.name);
        if (RValue_Kind(field) == KIND_UNSET) continue;
        // The mere presence of "writable" makes this a data descriptor, even when it is false.
        if (b.bit == FLAG_WRITABLE) data = true;
        if (JS_ToBoolean(&field)) attributes |= b.bit;
    }
    ZBObjectBase* pair = nullptr;
    const char* names[2] = {"get", "set"};
    for (int i = 0; i < 2; ++i) {
        JS_FindProperty(o, &field, names[i]);
        if (RValue_Kind(field) == KIND_UNSET) continue;
        const bool undefined = RValue_Kind(field) == KIND_UNDEFINED;
        // A getter or setter must be callable or undefined and cannot be mixed with data fields:
        // an object with "get" and "writable" is refused.
        if ((!undefined && !JS_IsCallable(&field)) || data) return 1;
        if (pair == nullptr) {
            // The pair is made at the first of "get" and "set", with two places whose order
            // matches the slots that JS_GetProperty and JS_CanPut read.
            pair = ZBObjectBase_Alloc(2, KIND_UNSET, false);
            pair->m_kind = OBJECT_KIND_ACCESSOR;
        }
        RValue* slot = pair->GetSlotDirect(i);
        slot->ptr = undefined ? nullptr : field.pObj;
        slot->flags = 0;
        slot->kind = KIND_ACCESSOR;
    }
    if (pair != nullptr) {
        d = RValue_MakeKind(KIND_OBJECT);
        d.pObj = pair;
    }
    // Set last, because an accessor pair has replaced d by then. Fields that were missing leave
    // their attribute off.
    d.flags = attributes;
    *out = d;
    return 0;
}

// The reverse of JS_ToPropertyDescriptor. For an absent property *out is released and no object is
// made.
void JS_FromPropertyDescriptor(RValue* out, const RValue* descriptor)
{
    RValue_Release(out);
    const uint32_t kind = RValue_Kind(*descriptor);
    if (kind == KIND_UNDEFINED || kind == KIND_UNSET) return;
    ZBObjectBase* o = JS_NewStandardObject(out);
    GCContextScope context(o);
    if (JS_IsAccessorPair(descriptor)) {
        const char* names[2] = {"get", "set"};
        for (int i = 0; i < 2; ++i) {
            const RValue* slot = descriptor->pObj->FindSlot(i);
            RValue v = RValue_MakeKind(KIND_OBJECT);
            v.pObj = slot != nullptr && RValue_Kind(*slot) != KIND_UNSET ? static_cast<ZBObjectBase*>(slot->ptr) : nullptr;
            v.flags = JS_ATTR_ALL;
            JS_DefineOwnProperty(o, names[i], &v, false);
        }
    } else {
        // A shallow copy is enough to change the flags, since the define hook copies the value in
        // full when it stores it.
        RValue v = *descriptor;
        v.flags = JS_ATTR_ALL;
        JS_DefineOwnProperty(o, "value", &v, false);
        RValue w = RValue_MakeReal((descriptor->flags & FLAG_WRITABLE) != 0 ? 1.0 : 0.0, KIND_BOOL);
        w.flags = JS_ATTR_ALL;
        JS_DefineOwnProperty(o, "writable", &w, false);
    }
    RValue e = RValue_MakeReal((descriptor->flags & FLAG_ENUMERABLE) != 0 ? 1.0 : 0.0, KIND_BOOL);
    e.flags = JS_ATTR_ALL;
    JS_DefineOwnProperty(o, "enumerable", &e, false);
    RValue c = RValue_MakeReal((descriptor->flags & FLAG_CONFIGURABLE) != 0 ? 1.0 : 0.0, KIND_BOOL);
    c.flags = JS_ATTR_ALL;
    JS_DefineOwnProperty(o, "configurable", &c, false);
}

// ---- arrays ----

ZBObjectBase* JS_ArrayElements(ZBObjectBase* array) { return JS_InternalObject(array, JS_INTERNAL_SLOT1); }

// The length is the element count, not the capacity; a null array or one without an elements
// object has length 0.
uint32_t JS_ArrayLength(ZBObjectBase* array)
{
    ZBObjectBase* elements = array != nullptr ? JS_ArrayElements(array) : nullptr;
    return elements != nullptr ? elements->m_slotCount : 0;
}

namespace {

// Grows an elements object's slot array so that index fits: by half its
// capacity, or to index + 1 when that is more; new places hold unset. False
// (RangeError thrown) when the size in bytes leaves 32 bits.
bool GrowFor(ZBObjectBase* elements, uint32_t index)
{
    if (index < elements->m_slotCapacity && elements->m_slots != nullptr) return true;
    const uint32_t c = elements->m_slotCapacity;
    // With capacity 4, index 4 grows to 6, while index 9 is past those 6 and grows to 10.
    uint64_t capacity = static_cast<uint64_t>(c) * 3 / 2;
    if (capacity <= index) capacity = static_cast<uint64_t>(index) + 1;
    if (capacity * sizeof(RValue) > 0xffffffffull) {
        JS_ThrowRangeError("Unable to resize array");
        return false;
    }
    auto* slots = static_cast<RValue*>(
        MemoryManager_ReAlloc(elements->m_slots, sizeof(RValue) * capacity, __FILE__, __LINE__));
    // Existing elements are kept, so clearing starts at the old capacity, or at 0 when there was
    // no slot array yet.
    for (uint64_t i = elements->m_slots == nullptr ? 0 : c; i < capacity; ++i) slots[i] = RValue_MakeKind(KIND_UNSET);
    elements->m_slots = slots;
    elements->m_slotCapacity = static_cast<uint32_t>(capacity);
    return true;
}

void EnsureCapacity(ZBObjectBase* elements, uint32_t n)
{
    // n is a count, so the last index is n - 1; the test keeps 0 from wrapping to the largest
    // index.
    if (n > 0) GrowFor(elements, n - 1);
}

}  // namespace

// Builds the array in *result, with its own hooks, a "length" accessor and two internal objects:
// slot 0 for the shape, slot 1 for the elements.
ZBObjectBase* JS_CreateArray(RValue* result, int capacity)
{
    ZBObjectBase* array = JS_NewStandardObject(result);
    if (ZBObjectBase* prototype = JS_ArrayPrototype()) array->m_prototype = prototype;
    array->m_className = "Array";
    array->m_ownPropertyHook = JS_ArrayGetOwnProperty;
    array->m_defineHook = JS_ArrayDefineOwnPropertyHook;
    GCContextScope context(array);
    // The length is an accessor, so it is read from the elements object on demand and needs no
    // update after a store.
    ZBObjectBase* length = JS_NewNativeAccessor(JS_ArrayLengthGet, JS_ArrayLengthSet);
    array->SetObjectProperty("length", length, FLAG_CONFIGURABLE | FLAG_WRITABLE);
    // The prototype object of the array's own shape: its "constructor" is
    // the array.
    ZBObjectBase* shape = ZBObjectBase_Alloc(0, KIND_UNSET, false);
    shape->m_prototype = JS_ObjectPrototype();
    shape->SetObjectProperty("constructor", array, FLAG_CONFIGURABLE | FLAG_WRITABLE);
    JS_SetInternalObject(array, JS_INTERNAL_SLOT0, shape, 0);
    ZBObjectBase* elements = ZBObjectBase_Alloc(0, KIND_UNSET, false);
    EnsureCapacity(elements, static_cast<uint32_t>(capacity < 1 ? 1 : capacity));
    // The capacity reserves room and nothing more: a new array has length 0 until elements are
    // stored.
    elements->m_slotCount = 0;
    JS_SetInternalObject(array, JS_INTERNAL_SLOT1, elements, 0);
    return array;
}

// Stores a full copy and extends the count if needed. False means there is no elements object or
// it could not grow.
bool JS_ArrayStoreElement(ZBObjectBase* elements, uint32_t index, const RValue* value, uint32_t attributes)
{
    if (elements == nullptr) return false;
    GCContextScope context(elements);
    if (!GrowFor(elements, index)) return false;
    if (index >= elements->m_slotCount) {
        // Storing at index 5 with count 2 turns the unset places 2, 3 and 4 into undefined and
        // makes the count 6.
        for (uint32_t i = elements->m_slotCount; i < index; ++i) {
            if (RValue_Kind(elements->m_slots[i]) == KIND_UNSET) elements->m_slots[i] = RValue_MakeKind(KIND_UNDEFINED);
        }
        elements->m_slotCount = index + 1;
    }
    StoreCopy(&elements->m_slots[index], value, attributes);
    return true;
}

void JS_ArraySetElement(ZBObjectBase* array, uint32_t index, const RValue* value)
{
    JS_ArrayStoreElement(JS_ArrayElements(array), index, value, value->flags);
}

// Takes a whole number from 0 to 4294967294, so that index + 1 still fits the 32-bit count.
// Writing the test as !(d >= 0) refuses NaN as well. The element gets fixed attributes, whatever
// flags the value has.
bool JS_ArrayPutIndex(const RValue* array, const RValue* index, const RValue* value)
{
    if (RValue_Kind(*array) != KIND_OBJECT || !JS_HasClass(array->pObj, "Array")) return false;
    if (RValue_Kind(*index) != KIND_NUMBER) return false;
    const double d = index->val;
    if (!(d >= 0) || d != std::floor(d) || d > 4294967294.0) return false;
    return JS_ArrayStoreElement(JS_ArrayElements(array->pObj), static_cast<uint32_t>(d), value, JS_ATTR_METHOD);
}

int JS_ArrayPutElement(ZBObjectBase* array, RValue* value, const char* name)
{
    uint32_t index = 0;
    // Index names go through the same checks as numeric keys; other names go to a define hook.
    if (JS_IsNumericName(name, true, &index)) {
        const RValue self = JS_ObjectValue(array);
        const RValue key = RValue_MakeReal(static_cast<double>(index));
        return JS_ArrayPutIndex(&self, &key, value) ? 1 : 0;
    }
    DefineOwnPropertyHook hook = nullptr;
    int depth = 0;
    for (ZBObjectBase* o = array; o != nullptr && hook == nullptr && depth < JS_MAX_CHAIN; o = o->m_prototype, ++depth) {
        hook = o->m_defineHook;
    }
    // The name is known not to be an index, so the array hook's own test can be skipped.
    if (hook == nullptr || hook == JS_ArrayDefineOwnPropertyHook) hook = JS_DefineOwnPropertyHook;
    return hook(array, name, value, false);
}

// Index definitions become plain element stores, without the attribute checks of the default hook;
// other names take the default path.
int JS_ArrayDefineOwnPropertyHook(ZBObjectBase* object, const char* name, RValue* descriptor, bool throwFlag)
{
    uint32_t index = 0;
    if (JS_IsNumericName(name, true, &index)) {
        const RValue self = JS_ObjectValue(object);
        const RValue key = RValue_MakeReal(static_cast<double>(index));
        JS_ArrayPutIndex(&self, &key, descriptor);
        return 1;
    }
    return JS_DefineOwnPropertyHook(object, name, descriptor, throwFlag);
}

void JS_ArrayLengthGet(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    auto* o = reinterpret_cast<ZBObjectBase*>(self);
    RValue_SetReal(&result, static_cast<double>(JS_ArrayLength(o)));
}

// Shrinking from 5 to 2 releases elements 2 to 4; growing from 2 to 4 fills places 2 and 3 with
// undefined. Receivers that are not arrays are ignored.
void JS_ArrayLengthSet(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    auto* o = reinterpret_cast<ZBObjectBase*>(self);
    if (o == nullptr || argc < 1 || o->m_className == nullptr || std::strcmp(o->m_className, "Array") != 0) return;
    ZBObjectBase* elements = JS_ArrayElements(o);
    if (elements == nullptr) return;
    const uint32_t n = Code_GetArgUInt32(args, 0);
    for (uint32_t i = n; i < elements->m_slotCount && i < elements->m_slotCapacity; ++i) {
        RValue_Release(&elements->m_slots[i]);
        // Marked unset because later growth fills just the unset places with undefined.
        elements->m_slots[i] = RValue_MakeKind(KIND_UNSET);
    }
    if (n > elements->m_slotCapacity) EnsureCapacity(elements, n);
    for (uint32_t i = elements->m_slotCount; i < n; ++i) {
        if (RValue_Kind(elements->m_slots[i]) == KIND_UNSET) elements->m_slots[i] = RValue_MakeKind(KIND_UNDEFINED);
    }
    elements->m_slotCount = n;
}

// ---- iterator ----

JS_PropertyIterator::JS_PropertyIterator(ZBObjectBase* object, uint32_t filter) : m_object(object), m_filter(filter)
{
    // State 2 means finished. An object with neither variables nor elements starts there.
    if (object == nullptr || (object->m_variables == nullptr && JS_ArrayElements(object) == nullptr)) m_state = 2;
    else m_indexCount = JS_StringIndexCount(object);
}

// The iterator owns the one for its prototype, so deleting it takes the rest of the chain along.
JS_PropertyIterator::~JS_PropertyIterator() { delete m_prototypeIterator; }

// Moves one place and may come back with an unset name, so Next keeps calling it. State 0 walks
// the variables, 3 a String object's indices, 1 the array elements, and 2 is the end. The name is
// a new string for the caller to release, the value a shallow copy.
bool JS_PropertyIterator::Step(RValue* name, RValue* value)
{
    *name = RValue_MakeKind(KIND_UNSET);
    *value = RValue_MakeKind(KIND_UNSET);
    if (m_state == 0) {
        int32_t key = 0;
        RValue** cell = m_object->m_variables != nullptr ? m_object->m_variables->Iterate(m_position, &key) : nullptr;
        if (cell == nullptr) {
            // The position is shared by the states, so it restarts at 0 when the state changes.
            m_state = m_indexCount > 0 ? 3 : 1;
            m_position = 0;
            return true;
        }
        // Negative keys yield no name and are passed over.
        if (key >= 0) {
            const std::string text = SlotName(key);
            // A String object's index cells are walked with its index names.
            if (!text.empty() && !(m_indexCount > 0 && JS_StringIndexName(text.c_str(), m_indexCount))) {
                RValue_CreateString(name, text.c_str());
                *value = **cell;
            }
        }
        return true;
    }
    if (m_state == 3) {
        // Index i shows its own cell when it has one (unset once deleted),
        // else the placeholder the hook stands behind.
        if (m_position >= m_indexCount) {
            m_state = 1;
            m_position = 0;
            return true;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%d", m_position++);
        const RValue* cell = JS_StringOwnCell(m_object, text);
        RValue_CreateString(name, text);
        if (cell != nullptr) {
            *value = *cell;
        } else {
            *value = RValue_MakeKind(KIND_UNDEFINED);
            // The placeholder carries every attribute so that the filter in Next lets it through.
            value->flags = JS_ATTR_ALL;
        }
        return true;
    }
    if (m_state == 1) {
        ZBObjectBase* elements = JS_ArrayElements(m_object);
        // The count is read again on each step, so an array that shrinks during the walk ends it
        // early.
        if (elements != nullptr && static_cast<uint32_t>(m_position) < elements->m_slotCount) {
            char text[64];
            std::snprintf(text, sizeof text, "%d", m_position);
            RValue_CreateString(name, text);
            *value = *elements->GetSlotDirect(m_position);
            ++m_position;
            if (static_cast<uint32_t>(m_position) >= elements->m_slotCount) m_state = 2;
            return true;
        }
        m_state = 2;
        return true;
    }
    return false;
}

// Gives own names first, then those of the prototypes if asked to. The caller releases each name
// it receives.
bool JS_PropertyIterator::Next(RValue* name)
{
    while (m_state != 2) {
        RValue n;
        RValue v;
        Step(&n, &v);
        if (RValue_Kind(n) != KIND_STRING) continue;
        const char* text = RValue_GetString(&n);
        bool skip = !m_includeInternal && text != nullptr && std::strlen(text) > 2 && text[0] == '[' && text[1] == '[';
        // A deleted property still has a cell, with kind unset, and is skipped here.
        skip = skip || RValue_Kind(v) == KIND_UNSET;
        // The attribute test applies when the filter's lowest bit is set; the value must then
        // share at least one attribute with the filter.
        if (!skip && (m_filter & 1u) != 0 && (v.flags & m_filter & JS_ATTR_MASK) == 0) skip = true;
        if (!skip && m_shadowing != nullptr) {
            RValue near;
            RValue here;
            JS_FindProperty(m_shadowing, &near, text);
            JS_FindProperty(m_object, &here, text);
            // The name is looked up from the starting object and from this prototype. A different
            // kind or different bits mean a nearer object hides it, so it is left out.
            skip = !(RValue_Kind(near) == RValue_Kind(here) && near.v64 == here.v64);
        }
        if (skip) {
            // Step made this string, so a skipped name is released here.
            RValue_Release(&n);
            continue;
        }
        *name = n;
        return true;
    }
    if (!m_walkPrototypes) return false;
    if (m_prototypeIterator == nullptr) {
        if (m_object == nullptr || m_object->m_prototype == nullptr || m_depth >= JS_MAX_CHAIN) return false;
        m_prototypeIterator = new JS_PropertyIterator(m_object->m_prototype, m_filter);
        m_prototypeIterator->m_walkPrototypes = true;
        m_prototypeIterator->m_includeInternal = m_includeInternal;
        // The starting object is handed down unchanged, so deeper levels also compare against what
        // it sees and not against their direct neighbour.
        m_prototypeIterator->m_shadowing = m_shadowing != nullptr ? m_shadowing : m_object;
        m_prototypeIterator->m_depth = m_depth + 1;
    }
    if (m_prototypeIterator->Next(name)) return true;
    delete m_prototypeIterator;
    m_prototypeIterator = nullptr;
    // Without this, a further call to Next would build the prototype iterator again and repeat its
    // names.
    m_walkPrototypes = false;
    return false;
}
