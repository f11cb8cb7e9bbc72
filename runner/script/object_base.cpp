/*
 * Creates, stores, marks and recycles the objects that scripts see, together with the cells behind
 * their variables. ZBObjectBase_Alloc takes an object from the free pool or makes a new one, then
 * enters it in the global table. A property name becomes a slot number, and the slot leads to an
 * array element or to a cell found through the object's map. Mark follows object values and
 * prototypes and sets one bit per table index. ZBObjectBase_Free takes an object out of the table,
 * then empties and pools it, or deletes it if it is a script reference.
 */
#include "runner/script/object_base.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "runner/jsobject/js_value_hooks.h"
#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/script/variable_registry.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/shared_string.h"
#include "runner/vm/vm_frame.h"

// Mark passes over an object whose stamp has reached this number, so raising it is what makes
// objects markable again.
int32_t g_GCCollectionCounter = 0;

namespace {

// 16-byte value cells in 1 MiB pages from the general heap; cells never move.
CBucket<16, 1 << 20, false> g_cells;

// Entries may have holes: an object keeps its index while registered, because the index is also
// its mark bit, so nothing is ever moved to close a gap.
struct ObjectTable {
    ZBObjectBase** entries = nullptr;
    int capacity = 0;
    int live = 0;
    // No entry below this index is empty. Register and Unregister both keep that true, so a search
    // can start here and still find the lowest free index.
    int searchStart = 0;
};
ObjectTable g_table;
// Singly linked through m_poolNext; the object freed last is reused first.
ZBObjectBase* g_pool = nullptr;
int g_poolCount = 0;

// Until the first registration the capacity is 0, which makes Unregister and ObjectTable_At return
// early without touching the null array.
void EnsureTable()
{
    if (g_table.entries != nullptr) return;
    g_table.capacity = 128;
    g_table.entries = static_cast<ZBObjectBase**>(
        MemoryManager_Alloc(sizeof(ZBObjectBase*) * 128, __FILE__, __LINE__, true));
}

void GrowTable()
{
    // Grows by half: 128 entries become 192, then 288.
    const int newCapacity = g_table.capacity * 3 / 2;
    MemoryManager_SetLength(&g_table.entries, sizeof(ZBObjectBase*) * static_cast<size_t>(newCapacity), __FILE__, __LINE__);
    // Register recognises a free entry by null, so the added part must be cleared before the new
    // capacity counts.
    for (int i = g_table.capacity; i < newCapacity; ++i) g_table.entries[i] = nullptr;
    g_table.capacity = newCapacity;
}

// A cell may have held another value before it went back to the bucket, so the payload, flags and
// kind are all written here.
RValue* NewCell(uint32_t kind)
{
    auto* cell = static_cast<RValue*>(g_cells.Alloc(false));
    cell->v64 = 0;
    cell->flags = 0;
    cell->kind = kind;
    return cell;
}

// Ends the value but not the cell, which stays usable at the same address. An owned pointer is
// deleted first, while kind and flags still describe it, and then nulled so that a second release
// cannot delete it again.
void ReleaseCell(RValue* cell)
{
    if ((cell->kind & KIND_MASK) == KIND_PTR && (cell->flags & FLAG_OWNED_PTR) != 0 && cell->ptr != nullptr) {
        delete static_cast<OwnedPtrObject*>(cell->ptr);
        cell->ptr = nullptr;
    }
    RValue_Release(cell);
}

// Both pointers are nulled after their storage goes, so a second call does nothing. That matters
// because FreeSlots empties an object that the destructor will pass here again.
void ReleaseVariables(ZBObjectBase* object)
{
    if (object->m_variables != nullptr) {
        int position = 0;
        while (RValue** cell = object->m_variables->Iterate(position, nullptr)) {
            ReleaseCell(*cell);
            g_cells.Free(*cell);  // a cell outside the pool's pages is dropped
        }
        delete object->m_variables;
        object->m_variables = nullptr;
    }
    if (object->m_slots != nullptr) {
        // Slot values lie inside the array itself, so they are released in place and never handed
        // to g_cells.
        for (uint32_t i = 0; i < object->m_slotCapacity; ++i) ReleaseCell(&object->m_slots[i]);
        MemoryManager_Free(object->m_slots);
        object->m_slots = nullptr;
    }
}

void MarkObjectValue(const RValue& value, uint32_t* bitmap, int bits)
{
    const uint32_t kind = value.kind & KIND_MASK;
    if ((kind == KIND_OBJECT || kind == KIND_ACCESSOR) && value.ptr != nullptr) {
        static_cast<ZBObjectBase*>(value.ptr)->Mark(bitmap, bits);
    }
}

// Where an object was made, noted only while the VM trace is on; kept beside
// the objects so that an object without a note carries no room for one.
struct ObjectTrace {
    std::string position;
    std::string stack;
};
std::unordered_map<const ZBObjectBase*, ObjectTrace>& Traces()
{
    // Never destroyed: objects of static lifetime may end after it would.
    static auto* traces = new std::unordered_map<const ZBObjectBase*, ObjectTrace>();
    return *traces;
}

// With the trace off the map is normally empty, and the check saves a hash lookup for each object
// made or destroyed.
void FreeTrace(ZBObjectBase* object)
{
    auto& traces = Traces();
    if (!traces.empty()) traces.erase(object);
}

// While the VM trace is on, an object notes the code it was made in and the
// native stack that made it, so that a memory dump can say where what is
// still alive came from.
void RecordTrace(ZBObjectBase* object)
{
    // Drops any earlier note even when the trace is now off: a pooled object, or a new one at a
    // reused address, must not inherit the note of the previous one.
    FreeTrace(object);
    if (!Runner_Switches().vmTrace) return;
    const VMFrame* frame = g_pCurrentFrame;
    char position[512];
    if (frame != nullptr && frame->m_name != nullptr) {
        std::snprintf(position, sizeof position, "%s(%d)", frame->m_name, frame->m_instructionOffset);
    } else {
        std::snprintf(position, sizeof position, "<runner>");
    }
    ObjectTrace& trace = Traces()[object];
    trace.position = position;
    char* stack = Debug_CaptureStackTrace();
    trace.stack = stack != nullptr ? stack : "";
    // The captured stack is a heap buffer owned by this function; the trace keeps its own copy.
    std::free(stack);
}

}  // namespace

// Makes neither slot array nor map, and does not register the object: ZBObjectBase_Alloc and the
// CScriptRef constructor do that. A negative slot count becomes 0.
ZBObjectBase::ZBObjectBase(int slotCount, uint32_t initialKind)
    : m_slotCount(static_cast<uint32_t>(slotCount < 0 ? 0 : slotCount)),
      m_slotCapacity(m_slotCount),
      m_markStamp(static_cast<uint32_t>(g_GCCollectionCounter)),
      m_creationStamp(static_cast<uint32_t>(g_GCCollectionCounter)),
      m_initialKind(initialKind)
{
    RecordTrace(this);
}

ZBObjectBase::~ZBObjectBase()
{
    ZBObjectBase_Unregister(this);  // never leave the table pointing at a dead object
    ReleaseVariables(this);
    m_prototype = nullptr;
    m_slotCount = 0;
    FreeTrace(this);
}

RValue* ZBObjectBase::GetSlotDirect(int slot)
{
    if (m_slots != nullptr) return &m_slots[slot];
    return FindOrAddMapSlot(slot);
}

void ZBObjectBase::CreateVariableMap()
{
    if (m_variables == nullptr) m_variables = new CHashMap<int32_t, RValue*>(8);
}

// The map holds pointers to cells, so the returned address stays good when later inserts make the
// map grow. A new cell starts with the object's initial kind.
RValue* ZBObjectBase::FindOrAddMapSlot(int slot)
{
    CreateVariableMap();
    if (RValue** found = m_variables->FindValue(slot)) return *found;
    RValue* cell = NewCell(m_initialKind);
    m_variables->Insert(slot, cell);
    return cell;
}

// Unlike GetSlotDirect, this checks the index against the array's capacity and returns null
// outside it.
RValue* ZBObjectBase::FindSlot(int slot)
{
    if (m_slots != nullptr) return slot >= 0 && static_cast<uint32_t>(slot) < m_slotCapacity ? &m_slots[slot] : nullptr;
    if (m_variables == nullptr) return nullptr;
    RValue** found = m_variables->FindValue(slot);
    return found != nullptr ? *found : nullptr;
}

// A source that is null or has no map leaves this object's variables as they were. The copy is
// finished before the old cells are released, so the source may even be this object.
void ZBObjectBase::CopyVariableMap(const ZBObjectBase* source)
{
    if (source == nullptr || source->m_variables == nullptr) return;
    auto* map = new CHashMap<int32_t, RValue*>(8);
    int position = 0;
    int32_t key = 0;
    while (RValue** cell = source->m_variables->Iterate(position, &key)) {
        RValue* copy = NewCell(KIND_UNDEFINED);
        GC_PushContext(this);
        RValue_Copy(copy, *cell);
        GC_PopContext();
        map->Insert(key, copy);
    }
    if (m_variables != nullptr) {
        // Never replace live cells silently: their holders keep the addresses.
        int at = 0;
        while (RValue** cell = m_variables->Iterate(at, nullptr)) {
            ReleaseCell(*cell);
            g_cells.Free(*cell);
        }
        delete m_variables;
    }
    m_variables = map;
}

void ZBObjectBase::FreeSlots()
{
    ReleaseVariables(this);
    m_slotCount = 0;
    m_slotCapacity = 0;
    m_prototype = nullptr;
}

// The stamp is set before anything is followed, so objects that refer to each other in a cycle end
// the recursion at the second visit.
void ZBObjectBase::Mark(uint32_t* bitmap, int bits)
{
    if (m_markStamp >= static_cast<uint32_t>(g_GCCollectionCounter)) return;
    m_markStamp = static_cast<uint32_t>(g_GCCollectionCounter);
    m_flags &= ~OBJECT_FLAG_UNMARKED;
    if (m_kind == OBJECT_KIND_SCRIPTREF) {
        auto* ref = static_cast<CScriptRef*>(this);
        MarkObjectValue(ref->m_scope, bitmap, bits);
        MarkObjectValue(ref->m_boundSelf, bitmap, bits);
    }
    // Index 37, for example, sets bit 5 of word 1. An object that is unregistered or beyond the
    // bitmap gets no bit, but what it refers to is still marked.
    if (m_tableIndex >= 0 && m_tableIndex < bits) bitmap[m_tableIndex / 32] |= 1u << (m_tableIndex % 32);
    if (m_prototype != nullptr) m_prototype->Mark(bitmap, bits);
    if (m_variables != nullptr) {
        int position = 0;
        while (RValue** cell = m_variables->Iterate(position, nullptr)) MarkObjectValue(**cell, bitmap, bits);
    }
    if (m_slots != nullptr) {
        for (uint32_t i = 0; i < m_slotCount && i < m_slotCapacity; ++i) MarkObjectValue(m_slots[i], bitmap, bits);
    }
}

void GC_MarkValue(const RValue* value, uint32_t* bitmap, int bits)
{
    if (value != nullptr) MarkObjectValue(*value, bitmap, bits);
}

// Null means that the name has no slot number. A known name that this object has not used yet
// still gets a cell, because GetSlotDirect adds one; HasProperty tests without adding.
RValue* ZBObjectBase::FindProperty(const char* name)
{
    const int slot = Code_Variable_Lookup(this, name);
    return slot < 0 ? nullptr : GetSlotDirect(slot);
}

RValue* ZBObjectBase::GetOrAddProperty(const char* name)
{
    const int slot = Code_Variable_LookupOrAdd(this, name);
    return slot < 0 ? nullptr : GetSlotDirect(slot);
}

bool ZBObjectBase::HasProperty(const char* name)
{
    if (m_variables == nullptr) return false;
    const int slot = Code_Variable_Lookup(this, name);
    if (slot < 0) return false;
    RValue** cell = m_variables->FindValue(slot);
    // A cell can exist without a value, since lookups create cells of the initial kind; an unset
    // one counts as no property.
    return cell != nullptr && ((*cell)->kind & KIND_MASK) != KIND_UNSET;
}

// Releases the old value so that the setters can overwrite the raw fields. Null comes back for an
// object that is not extensible or a name without a slot, and the setters then do nothing.
RValue* ZBObjectBase::PropertySlotForWrite(const char* name)
{
    if (!IsExtensible()) return nullptr;
    RValue* slot = GetOrAddProperty(name);
    if (slot != nullptr) ReleaseCell(slot);
    return slot;
}

void ZBObjectBase::SetObjectProperty(const char* name, ZBObjectBase* object, uint32_t flags)
{
    if (RValue* slot = PropertySlotForWrite(name)) {
        slot->pObj = object;
        slot->kind = KIND_OBJECT;
        slot->flags = flags;
    }
}

void ZBObjectBase::SetBoolProperty(const char* name, bool value, uint32_t flags)
{
    if (RValue* slot = PropertySlotForWrite(name)) {
        slot->val = value ? 1.0 : 0.0;
        slot->kind = KIND_BOOL;
        slot->flags = flags;
    }
}

// Numbers are stored as doubles, so integers beyond 2^53 may be rounded: 9007199254740993 is kept
// as 9007199254740992.
void ZBObjectBase::SetIntProperty(const char* name, int64_t value, uint32_t flags)
{
    SetRealProperty(name, static_cast<double>(value), flags);
}

void ZBObjectBase::SetRealProperty(const char* name, double value, uint32_t flags)
{
    if (RValue* slot = PropertySlotForWrite(name)) {
        slot->val = value;
        slot->kind = KIND_NUMBER;
        slot->flags = flags;
    }
}

void ZBObjectBase::SetStringProperty(const char* name, const char* text, uint32_t flags)
{
    if (RValue* slot = PropertySlotForWrite(name)) {
        RValue_CreateString(slot, text);
        slot->flags = flags;
    }
}

// With FLAG_OWNED_PTR in flags the slot takes ownership, and ReleaseCell will delete the pointer
// as an OwnedPtrObject, so it must then point to one.
void ZBObjectBase::SetPtrProperty(const char* name, void* pointer, uint32_t flags)
{
    if (RValue* slot = PropertySlotForWrite(name)) {
        slot->ptr = pointer;
        slot->kind = KIND_PTR;
        slot->flags = flags;
    }
}

void ZBObjectBase::SetValueProperty(const char* name, const RValue* value, uint32_t flags)
{
    if (RValue* slot = PropertySlotForWrite(name)) {
        GC_PushContext(this);
        RValue_Copy(slot, value);
        GC_PopContext();
        // Written after the copy, so the caller's flags stand whatever the copy put there.
        slot->flags = flags;
    }
}

CScriptRef::CScriptRef(int slotCount, uint32_t initialKind) : ZBObjectBase(slotCount, initialKind)
{
    m_kind = OBJECT_KIND_SCRIPTREF;
    m_scope = RValue_MakeKind(KIND_UNSET);
    m_boundSelf = RValue_MakeKind(KIND_UNSET);
    // Registers itself, so code that makes a script reference must not register it again.
    ZBObjectBase_Register(this);
}

CScriptRef::~CScriptRef()
{
    ZBObjectBase_Unregister(this);
}

// Overwrites v without releasing it, so v must not hold a value that still needs releasing. The
// same goes for RValue_CreateScriptRef.
ZBObjectBase* RValue_CreateObject(RValue* v)
{
    ZBObjectBase* object = ZBObjectBase_Alloc(0, KIND_UNSET, false);
    v->pObj = object;
    v->flags = 0;
    v->kind = KIND_OBJECT;
    return object;
}

CScriptRef* RValue_CreateScriptRef(RValue* v)
{
    auto* ref = new CScriptRef(0, KIND_UNSET);
    v->pObj = ref;
    v->flags = 0;
    v->kind = KIND_OBJECT;
    return ref;
}

ZBObjectBase* ZBObjectBase_Alloc(int slotCount, uint32_t initialKind, bool makeSlotArray)
{
    const uint32_t n = static_cast<uint32_t>(slotCount < 0 ? 0 : slotCount);
    ZBObjectBase* object = nullptr;
    if (g_pool != nullptr) {
        object = g_pool;
        g_pool = object->m_poolNext;
        object->m_poolNext = nullptr;
        --g_poolCount;
        if (object->m_slotCapacity < n) {
            if (makeSlotArray && object->m_slots != nullptr) {
                MemoryManager_SetLength(&object->m_slots, sizeof(RValue) * n, __FILE__, __LINE__);
                for (uint32_t i = object->m_slotCapacity; i < n; ++i) object->m_slots[i] = RValue_MakeKind(0);
            }
            object->m_slotCapacity = n;
        }
        object->m_slotCount = n;
        object->m_initialKind = initialKind;
        object->m_kind = OBJECT_KIND_PLAIN;
        // As a new object: one frozen before it was pooled is not frozen now.
        object->m_flags = OBJECT_FLAG_EXTENSIBLE;
        if (initialKind != KIND_UNDEFINED && object->m_slots != nullptr) {
            for (uint32_t i = 0; i < n; ++i) object->m_slots[i].kind = initialKind;
        }
        // The constructor does not run for a pooled object, so its note is made here.
        RecordTrace(object);
    } else {
        object = new ZBObjectBase(static_cast<int>(n), initialKind);
    }
    if (makeSlotArray && object->m_slots == nullptr) {
        // A request for no slots still allocates one element: a non-null m_slots is what marks the
        // object as using an array. The capacity stays 0, so FindSlot accepts no index.
        object->m_slots = static_cast<RValue*>(MemoryManager_Alloc(sizeof(RValue) * (n == 0 ? 1 : n), __FILE__, __LINE__, true));
        object->m_slotCapacity = n;
        if (initialKind != KIND_UNDEFINED) {
            for (uint32_t i = 0; i < n; ++i) object->m_slots[i].kind = initialKind;
        }
    }
    ZBObjectBase_Register(object);
    object->m_generation = 0;
    // A pooled object still carries the stamp of its earlier use until this line.
    object->m_creationStamp = static_cast<uint32_t>(g_GCCollectionCounter);
    return object;
}

// Reuses the lowest empty entry. If entries 0 to 4 are taken and 2 is freed, the next object gets
// 2, and the one after that searches on from there to 5.
int ZBObjectBase_Register(ZBObjectBase* object)
{
    EnsureTable();
    if (g_table.live >= g_table.capacity) GrowTable();
    for (int probe = 0; probe < g_table.capacity; ++probe) {
        const int at = (g_table.searchStart + probe) % g_table.capacity;
        if (g_table.entries[at] == nullptr) {
            g_table.entries[at] = object;
            ++g_table.live;
            g_table.searchStart = at;
            object->m_tableIndex = at;
            return at;
        }
    }
    // No empty entry although the count said there was room: take a new one
    // rather than count an object that the table does not hold.
    const int at = g_table.capacity;
    GrowTable();
    g_table.entries[at] = object;
    ++g_table.live;
    g_table.searchStart = at;
    object->m_tableIndex = at;
    return at;
}

void ZBObjectBase_Unregister(ZBObjectBase* object)
{
    const int at = object->m_tableIndex;
    // Ignores an object that is not registered or whose entry holds another one, so repeated calls
    // are harmless and the live count drops once per object.
    if (at < 0 || at >= g_table.capacity || g_table.entries[at] != object) return;
    g_table.entries[at] = nullptr;
    if (at < g_table.searchStart) g_table.searchStart = at;
    --g_table.live;
    object->m_tableIndex = -1;
}

void ZBObjectBase_Free(ZBObjectBase* object)
{
    if (object == nullptr) return;
    ZBObjectBase_Unregister(object);
    if (object->m_kind == OBJECT_KIND_SCRIPTREF) {
        delete object;
        return;
    }
    object->m_tableIndex = -1;
    object->m_generation = 0;
    // Runs before the hooks, prototype and variables are cleared, while the object is still whole.
    if (object->m_kind == OBJECT_KIND_PLAIN && object->m_slots == nullptr) JS_DisposeObject(object);
    object->m_className = nullptr;
    object->m_prototype = nullptr;
    // The pool hands the object out again as anything (a script's locals,
    // say): none of the object runtime's hooks may come with it.
    object->m_ownPropertyHook = nullptr;
    object->m_deleteHook = nullptr;
    object->m_defineHook = nullptr;
    object->FreeSlots();
    object->m_scopeNext = nullptr;
    object->m_poolNext = g_pool;
    g_pool = object;
    ++g_poolCount;
}

void ZBObjectBase_DumpTraced()
{
    const auto& traces = Traces();
    // Walks the table, so a pooled object is not listed even though its note may remain until it
    // is reused.
    for (int at = 0; at < g_table.capacity; ++at) {
        const ZBObjectBase* object = g_table.entries[at];
        if (object == nullptr) continue;
        const auto found = traces.find(object);
        if (found == traces.end()) continue;
        DebugConsole->Output("Object %d made at collection %u in %s\n", at, object->m_creationStamp, found->second.position.c_str());
        if (!found->second.stack.empty()) DebugConsole->Output("%s", found->second.stack.c_str());
    }
}

void ZBObjectBase_FreePool()
{
    while (g_pool != nullptr) {
        // The link lives inside the object, so it is read before the delete.
        ZBObjectBase* next = g_pool->m_poolNext;
        delete g_pool;
        g_pool = next;
    }
    g_poolCount = 0;
}

int ObjectTable_Capacity() { return g_table.capacity; }
int ObjectTable_LiveCount() { return g_table.live; }
// Null stands for a hole as well as an index out of range, so a walk over all objects must run to
// the capacity, not to the live count.
ZBObjectBase* ObjectTable_At(int index)
{
    return index >= 0 && index < g_table.capacity ? g_table.entries[index] : nullptr;
}
int ObjectTable_PoolCount() { return g_poolCount; }

// Counts map cells only; slot arrays are allocated through MemoryManager and do not appear here.
int VariableCells_InUse() { return g_cells.UsedCount(); }
int VariableCells_Free() { return g_cells.FreeCount(); }
