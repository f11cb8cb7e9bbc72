#pragma once
// Base of every script-visible object: instances, the global object, the
// "Locals" objects of script calls, plain objects of the object runtime and
// method values (CScriptRef).
//
// An object keeps its variables in a map from slot index to a value cell, made
// on first use; only the object runtime's array objects ask for a contiguous
// slot array instead, and a slot array always wins over the map. Cells come
// from one 16-byte pool of 1 MiB pages and never move while the object lives:
// compiled code and array owners hold their addresses, so a map that grows
// moves only its pointers, never the values. Every object is entered in the
// global object table, whose index is also its bit in the collector's mark
// bitmap; plain objects disposed of by the collector wait in a free pool for
// reuse.

#include <cstdint>

#include "runner/core/chash_map.h"
#include "runner/script/value.h"

// Object kinds: what an object is, read by the value model for kind names.
inline constexpr int32_t OBJECT_KIND_PLAIN = 0;
inline constexpr int32_t OBJECT_KIND_INSTANCE = 1;
inline constexpr int32_t OBJECT_KIND_ACCESSOR = 2;
inline constexpr int32_t OBJECT_KIND_SCRIPTREF = 3;

inline constexpr uint32_t OBJECT_FLAG_EXTENSIBLE = 1;
inline constexpr uint32_t OBJECT_FLAG_UNMARKED = 2;
// Where the object was made is noted (only while the VM trace is on).
inline constexpr uint32_t OBJECT_FLAG_TRACED = 4;

class CInstanceBase {
public:
    virtual ~CInstanceBase() = default;
    // The value cell of a slot index; never null.
    virtual RValue* GetSlot(int slot) = 0;
};

class ZBObjectBase;
// The replaceable internal methods of script objects: own-property read
// (writes the stored value, unset when none), delete (writes a bool value)
// and define (1 defined, 0 refused, 2 refused with the caller asking to throw).
using GetOwnPropertyHook = void (*)(ZBObjectBase* object, RValue* out, const char* name);
using DeleteHook = void (*)(ZBObjectBase* object, RValue* out, const char* name, bool strict);
using DefineOwnPropertyHook = int (*)(ZBObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);

class ZBObjectBase : public CInstanceBase {
public:
    ZBObjectBase(int slotCount, uint32_t initialKind);
    ZBObjectBase() : ZBObjectBase(0, KIND_UNSET) {}
    ~ZBObjectBase() override;
    ZBObjectBase(const ZBObjectBase&) = delete;
    ZBObjectBase& operator=(const ZBObjectBase&) = delete;

    RValue* GetSlot(int slot) override { return GetSlotDirect(slot); }
    // The slot array element when there is an array (the caller keeps the
    // index below the capacity), else the map cell, created unset when new.
    RValue* GetSlotDirect(int slot);
    RValue* FindOrAddMapSlot(int slot);
    // The existing cell of a slot, or null (no cell is created).
    RValue* FindSlot(int slot);
    void CreateVariableMap();
    // Gives an object without a map a copy of the source's cells, key by key.
    void CopyVariableMap(const ZBObjectBase* source);
    // Releases every value and cell, the map and the slot array.
    void FreeSlots();

    void Mark(uint32_t* bitmap, int bits);
    bool IsExtensible() const { return (m_flags & OBJECT_FLAG_EXTENSIBLE) != 0; }

    // Named properties; a name becomes a slot through the variable registry.
    RValue* FindProperty(const char* name);
    RValue* GetOrAddProperty(const char* name);
    bool HasProperty(const char* name);
    void SetObjectProperty(const char* name, ZBObjectBase* object, uint32_t flags);
    void SetBoolProperty(const char* name, bool value, uint32_t flags);
    void SetIntProperty(const char* name, int64_t value, uint32_t flags);
    void SetRealProperty(const char* name, double value, uint32_t flags);
    void SetStringProperty(const char* name, const char* text, uint32_t flags);
    void SetPtrProperty(const char* name, void* pointer, uint32_t flags);
    void SetValueProperty(const char* name, const RValue* value, uint32_t flags);

    // The pointers first and the 32-bit fields last, so that no padding lies
    // between them and a derived class's first small field fits in the tail.
    RValue* m_slots = nullptr;
    ZBObjectBase* m_poolNext = nullptr;
    ZBObjectBase* m_scopeNext = nullptr;
    ZBObjectBase* m_prototype = nullptr;
    const char* m_className = nullptr;
    GetOwnPropertyHook m_ownPropertyHook = nullptr;
    DeleteHook m_deleteHook = nullptr;
    DefineOwnPropertyHook m_defineHook = nullptr;
    CHashMap<int32_t, RValue*>* m_variables = nullptr;
    uint32_t m_slotCount = 0;
    uint32_t m_flags = OBJECT_FLAG_EXTENSIBLE;
    uint32_t m_slotCapacity = 0;
    uint32_t m_markStamp = 0;
    int32_t m_generation = 0;
    uint32_t m_creationStamp = 0;
    int32_t m_tableIndex = -1;
    int32_t m_kind = OBJECT_KIND_PLAIN;
    uint32_t m_initialKind = KIND_UNSET;

private:
    RValue* PropertySlotForWrite(const char* name);
};

// A method value: a script or a native routine, with an optional scope and
// bound receiver.
class CScriptRef : public ZBObjectBase {
public:
    CScriptRef(int slotCount, uint32_t initialKind);
    ~CScriptRef() override;

    int32_t m_word = 0;
    void (*m_nativeRoutine)(RValue& result, class CInstance* self, class CInstance* other, int argc, RValue* args) = nullptr;
    RValue m_scope;
    RValue m_boundSelf;
    int32_t m_callWords[3] = {0, 0, 0};
    // Function objects of the object runtime: the script a call runs and its
    // code, and the [[HasInstance]] and [[Construct]] methods (null: none).
    class CScript* m_script = nullptr;
    class CCode* m_code = nullptr;
    int (*m_hasInstance)(CScriptRef* function, RValue* value) = nullptr;
    void (*m_construct)(RValue& result, CScriptRef* function, int argc, RValue* args) = nullptr;
    // The callback is a built-in of the runner's library: it reads self as an
    // instance, so a receiver that is none gives it the calling code's self.
    bool m_instanceSelf = false;
};

// Makes or recycles an object and registers it (generation 0).
ZBObjectBase* ZBObjectBase_Alloc(int slotCount, uint32_t initialKind, bool makeSlotArray);
// Disposal by the collector: script references are deleted, other objects
// emptied and pooled.
void ZBObjectBase_Free(ZBObjectBase* object);
void ZBObjectBase_FreePool();
// Logs each live object that the VM trace marked: its table index, creation
// stamp and the code it was made in, then the native stack that made it.
void ZBObjectBase_DumpTraced();
// Enters the object in the global object table; returns its index.
int ZBObjectBase_Register(ZBObjectBase* object);
// Clears the object's table entry.
void ZBObjectBase_Unregister(ZBObjectBase* object);
void GC_MarkValue(const RValue* value, uint32_t* bitmap, int bits);

// The global object table {entries, capacity, live count}.
int ObjectTable_Capacity();
int ObjectTable_LiveCount();
ZBObjectBase* ObjectTable_At(int index);
int ObjectTable_PoolCount();

// The cell pool's counters (cells handed out, cells free).
int VariableCells_InUse();
int VariableCells_Free();

// The collection counter: mark stamp and creation stamp of new objects.
extern int32_t g_GCCollectionCounter;
