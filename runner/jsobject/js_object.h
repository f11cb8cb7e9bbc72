#pragma once
// Script objects: standard objects, their three replaceable internal methods,
// property look-up along the prototype chain, accessor calls on read and
// write, descriptors and the property iterator.
//
// Internal slots (the prototype object of a function, the elements of an
// Array or Arguments object) live at map keys no property name can take:
// names get slot numbers of zero and above from the variable registry.
// Values handed out by look-ups are shallow copies the receiver must not
// release; values stored into properties are owned by the object.

#include <cstdint>
#include <vector>

#include "runner/script/object_base.h"
#include "runner/script/value.h"

inline constexpr int JS_INTERNAL_SLOT0 = -2;
inline constexpr int JS_INTERNAL_SLOT1 = -3;
inline constexpr uint32_t JS_ATTR_ALL = FLAG_ENUMERABLE | FLAG_CONFIGURABLE | FLAG_WRITABLE;
inline constexpr uint32_t JS_ATTR_MASK = JS_ATTR_ALL;
// Prototype chains longer than this are treated as ending there: a cycle or
// a runaway chain cannot hang a look-up.
inline constexpr int JS_MAX_CHAIN = 1000;

// The prototypes every new object and function starts from; made on first
// need and kept alive by the collector.
ZBObjectBase* JS_ObjectPrototype();
ZBObjectBase* JS_FunctionPrototype();
// The objects the runtime itself keeps alive (prototypes, receivers of
// calls under way), for the collector.
void JS_RuntimeRoots(std::vector<ZBObjectBase*>& roots);
// Forgets the prototypes (the objects themselves belong to the object table).
void JS_ResetPrototypes();
// The prototypes as they stand (no creation), and their replacement by the
// standard-object set-up.
ZBObjectBase* JS_CurrentObjectPrototype();
ZBObjectBase* JS_CurrentFunctionPrototype();
void JS_SetObjectPrototype(ZBObjectBase* prototype);
void JS_SetFunctionPrototype(ZBObjectBase* prototype);

// A new plain standard object in *result (prototype Object.prototype,
// extensible, class "Object", the default hooks).
ZBObjectBase* JS_NewStandardObject(RValue* result);
ZBObjectBase* JS_NewStandardObject();

RValue* JS_InternalSlot(ZBObjectBase* object, int slot);  // created unset
const RValue* JS_FindInternalSlot(ZBObjectBase* object, int slot);  // or null
ZBObjectBase* JS_InternalObject(ZBObjectBase* object, int slot);   // object held there, or null
void JS_SetInternalObject(ZBObjectBase* object, int slot, ZBObjectBase* value, uint32_t flags);

// Hook dispatch along the object's chain.
void JS_GetOwnProperty(ZBObjectBase* object, RValue* out, const char* name);
int JS_DefineOwnProperty(ZBObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);
int JS_DefineOwnPropertyByValue(ZBObjectBase* object, const RValue* name, RValue* descriptor, bool throwFlag);
void JS_DeleteProperty(ZBObjectBase* object, RValue* out, const char* name, bool strict);

// The default hooks.
void JS_GetOwnPropertyHook(ZBObjectBase* object, RValue* out, const char* name);
int JS_DefineOwnPropertyHook(ZBObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);
void JS_DeleteHook(ZBObjectBase* object, RValue* out, const char* name, bool strict);
void JS_ArgumentsGetOwnProperty(ZBObjectBase* object, RValue* out, const char* name);
void JS_ArrayGetOwnProperty(ZBObjectBase* object, RValue* out, const char* name);

void JS_FindProperty(ZBObjectBase* object, RValue* out, const char* name);
// out receives an owned value (a getter's result or a copy of the data).
void JS_GetProperty(ZBObjectBase* receiver, RValue* out, const char* name);
bool JS_CanPut(ZBObjectBase* object, const char* name);
void JS_PutProperty(ZBObjectBase* object, RValue* value, const char* name, bool throwFlag);
bool JS_GetElement(const RValue* object, const RValue* key, RValue* out);
void JS_ArgumentsPutElement(ZBObjectBase* object, RValue* value, const char* name);

bool JS_SameValue(const RValue* a, const RValue* b);
bool JS_IsDataDescriptor(const RValue* v);
bool JS_IsAccessorPair(const RValue* value);
int JS_ToPropertyDescriptor(RValue* out, const RValue* value);
void JS_FromPropertyDescriptor(RValue* out, const RValue* descriptor);

// Array objects: elements in the object of internal slot 1 (slot count =
// element count), "length" an accessor.
ZBObjectBase* JS_CreateArray(RValue* result, int capacity);
ZBObjectBase* JS_ArrayElements(ZBObjectBase* array);
uint32_t JS_ArrayLength(ZBObjectBase* array);
// The element writer: digit names (the empty name as 0) store elements with
// attributes 6, other names go through the define hook (throw flag clear).
int JS_ArrayPutElement(ZBObjectBase* array, RValue* value, const char* name);
// Stores a copy at index, growing the storage; false (RangeError thrown) when
// it cannot grow.
bool JS_ArrayStoreElement(ZBObjectBase* elements, uint32_t index, const RValue* value, uint32_t attributes);
// On an Array with a non-negative integral number index only.
bool JS_ArrayPutIndex(const RValue* array, const RValue* index, const RValue* value);
int JS_ArrayDefineOwnPropertyHook(ZBObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);
void JS_ArraySetElement(ZBObjectBase* array, uint32_t index, const RValue* value);
void JS_ArrayLengthGet(RValue& result, class CInstance* self, class CInstance* other, int argc, RValue* args);
void JS_ArrayLengthSet(RValue& result, class CInstance* self, class CInstance* other, int argc, RValue* args);
bool JS_IsNumericName(const char* name, bool emptyIsNumeric, uint32_t* index);

// Walks an object's own property names (and with walkPrototypes, those of
// its chain not hidden by nearer ones).
class JS_PropertyIterator : public OwnedPtrObject {
public:
    JS_PropertyIterator(ZBObjectBase* object, uint32_t filter = FLAG_ENUMERABLE);
    ~JS_PropertyIterator() override;
    JS_PropertyIterator(const JS_PropertyIterator&) = delete;
    JS_PropertyIterator& operator=(const JS_PropertyIterator&) = delete;
    // The next name as a new string value in *name; false when the walk is over.
    bool Next(RValue* name);

    bool m_walkPrototypes = false;
    bool m_includeInternal = false;
    ZBObjectBase* m_shadowing = nullptr;

private:
    bool Step(RValue* name, RValue* value);
    ZBObjectBase* m_object;
    int m_state = 0;
    int m_position = 0;
    uint32_t m_filter;
    JS_PropertyIterator* m_prototypeIterator = nullptr;
    int m_depth = 0;
    // A String object's index names, walked after its cells (-1: none).
    int32_t m_indexCount = -1;
};
