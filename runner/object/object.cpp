/*
 * Keeps object records and answers which event an object runs. Loading fills lists sorted by
 * sub-number; the first look-up after a change merges them along the parent chain into a cached
 * table, which serves until the shared epoch moves. The rows of object indices and the collision
 * pairs are built by asking that look-up, so they must be rebuilt after events, parents or the
 * object table change. Instance lists follow the m_parent pointer instead of the parent index.
 */
#include "runner/object/object.h"

#include <algorithm>
#include <cstring>

#include "runner/asset/object_table.h"
#include "runner/core/byte_reader.h"
#include "runner/core/memory_manager.h"
#include "runner/script/runtime_error.h"
#include "runner/maker/maker.h"
#include "runner/object/code.h"
#include "runner/object/collision_grid.h"
#include "runner/object/instance.h"
#include "runner/script/shared_string.h"

int32_t Current_Event_Type = 0;
int32_t Current_Event_Number = 0;
int32_t Current_Event_Object = -1;
bool g_UseCollisionTree = false;
// Starts at 1 while an object's m_resolvedEpoch starts at 0, so a new object counts as stale until
// ResolveEvents has run.
uint64_t g_ObjectEventEpoch = 1;

namespace {

struct EventRow {
    std::vector<int32_t> objects;
};
EventRow g_rows[EVENT_TYPE_COUNT][EVENT_SUBNUMBER_ROWS];
// The entries hold plain CObject pointers, so the list must be rebuilt or freed when an object it
// names is deleted.
std::vector<CollisionPair> g_pairs;

std::string Where(uint64_t at) { return "an object entry field at offset " + std::to_string(at) + " lies outside the container"; }

// Gives the match or the place to insert, so callers must test for end() and compare the number.
// With slots 0, 3 and 7, asking for 3 gives the slot of 3 and asking for 4 gives the slot of 7.
std::vector<ObjectEvent>::iterator LowerBound(std::vector<ObjectEvent>& list, int32_t subNumber)
{
    return std::lower_bound(list.begin(), list.end(), subNumber,
                            [](const ObjectEvent& slot, int32_t sub) { return slot.subNumber < sub; });
}

}  // namespace

CEvent::~CEvent()
{
    delete m_code;
    MemoryManager_Free(m_name);
}

// One counter serves all objects, because a change to one can reach descendants that its record
// does not list. Nothing is resolved here; that waits for the next look-up.
void Object_EventsChanged() { ++g_ObjectEventEpoch; }

bool CEvent::LoadFromCodeIndex(int32_t codeIndex)
{
    Object_EventsChanged();
    MemoryManager_Free(m_name);
    // IsDefined tests only whether the name is null, so this copy is what makes the event visible
    // to look-ups.
    m_name = VM_StrDup("");
    delete m_code;
    m_code = new CCode(codeIndex, false);
    return true;
}

void CEvent::Execute(CInstance* self, CInstance* other)
{
    // A relative setting belongs to the event that made it: an event run
    // from inside another starts without it and leaves the caller's alone.
    const bool relative = Action_Relative();
    Action_SetRelative(false);
    Code_ExecuteReport(self, other, m_code, nullptr, 0);
    Action_SetRelative(relative);
}

CObject::CObject(int32_t index)
{
    // Clear leaves m_index alone, so the index also survives a reload through LoadFromChunk.
    Clear();
    m_index = index;
}

CObject::~CObject() { Clear(); }

void CObject::Clear()
{
    Object_EventsChanged();
    m_spriteIndex = -1;
    m_parentIndex = -1;
    m_maskIndex = -1;
    m_depth = 0;
    // 0x12 is OBJECT_FLAG_VISIBLE (0x2) plus OBJECT_FLAG_COLLISION_TREE (0x10): a blank object is
    // visible, not solid and not persistent.
    m_flags = 0x12;
    m_parent = nullptr;
    MemoryManager_Free(m_name);
    m_name = nullptr;
    for (std::vector<ObjectEvent>& list : m_events) {
        // Resolved tables, here and in descendants, may still point at these events; the epoch
        // moved above makes them be rebuilt before they are read again.
        for (const ObjectEvent& slot : list) delete slot.event;
        list.clear();
    }
    m_instances.Clear(CONTAINER_KEEP_VALUE);
    m_instancesRecursive.Clear(CONTAINER_KEEP_VALUE);
    ++m_instancesGeneration;
    m_collisionGrid.reset();
}

void CObject::SetName(const char* name)
{
    // The old string is freed before the new one is copied, so name must not point into m_name. An
    // empty name is stored as null, like a missing one.
    MemoryManager_Free(m_name);
    m_name = name != nullptr && name[0] != '\0' ? VM_StrDup(name) : nullptr;
}

// Offsets count from the start of the container. The record is cleared first and filled as reading
// goes on, so after a false return it may hold part of the entry. error may be null, eventBudget
// may not.
bool CObject::LoadFromChunk(const uint8_t* container, size_t size, uint32_t entry, int formatVersion, uint64_t* eventBudget,
                            std::string* error)
{
    Clear();
    const ByteReader r(container, size);
    auto fail = [&](uint64_t at) {
        if (error != nullptr) *error = Where(at);
        return false;
    };
    // Widened to 64 bits so that sums such as e + 64 cannot wrap round and pass the bounds check.
    const uint64_t e = entry;
    uint32_t sprite = 0, visible = 0, solid = 0, persistent = 0;
    int32_t depth = 0, parent = 0, mask = 0;
    if (!r.U32(e + 4, sprite)) return fail(e + 4);
    if (!r.U32(e + 8, visible) || !r.U32(e + 12, solid) || !r.I32(e + 16, depth) || !r.U32(e + 20, persistent) ||
        !r.I32(e + 24, parent) || !r.I32(e + 28, mask)) {
        return fail(e + 8);
    }
    // Bit 31 marks the object when bits 28..30 are clear; -1 keeps its value.
    if ((sprite & 0x70000000u) == 0) sprite &= 0x7fffffffu;
    // For example, 0x80000005 becomes sprite 5, while 0xffffffff has bits 28 to 30 set, stays
    // whole and gives -1.
    m_spriteIndex = static_cast<int32_t>(sprite);
    m_flags = (m_flags & ~(OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_PERSISTENT)) |
              (solid != 0 ? OBJECT_FLAG_SOLID : 0) | (visible != 0 ? OBJECT_FLAG_VISIBLE : 0) |
              (persistent != 0 ? OBJECT_FLAG_PERSISTENT : 0);
    m_depth = depth;
    m_parentIndex = parent;
    m_maskIndex = mask;
    uint64_t at = e + 32;
    if (formatVersion >= 6) {
        uint32_t physics = 0, sensor = 0, count = 0;
        if (!r.U32(e + 32, physics) || !r.U32(e + 36, sensor) || !r.I32(e + 40, m_shapeKind) || !r.F32(e + 44, m_density) ||
            !r.F32(e + 48, m_restitution) || !r.I32(e + 52, m_collisionGroup) || !r.F32(e + 56, m_linearDamping) ||
            !r.F32(e + 60, m_angularDamping) || !r.U32(e + 64, count)) {
            return fail(e + 32);
        }
        m_usesPhysics = physics != 0;
        m_sensor = sensor != 0;
        at = e + 68;
        // From version 9 three more words stand between the point count and the points, which then
        // start at e + 80 instead of e + 68.
        if (formatVersion >= 9) {
            uint32_t awake = 0, kinematic = 0;
            if (!r.F32(e + 68, m_friction) || !r.U32(e + 72, awake) || !r.U32(e + 76, kinematic)) return fail(e + 68);
            m_awake = awake != 0;
            m_kinematic = kinematic != 0;
            at = e + 80;
        }
        // Checked before the resize, so that a false count cannot demand a huge allocation. With
        // size 100 and at 80, 20 bytes are left and at most 2 points pass; the min keeps the
        // subtraction from wrapping when at lies past the end.
        if (count > (size - std::min<uint64_t>(size, at)) / 8) return fail(at);
        m_shapePoints.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            if (!r.F32(at, m_shapePoints[i].x) || !r.F32(at + 4, m_shapePoints[i].y)) return fail(at);
            at += 8;
        }
    }
    uint32_t typeCount = 0;
    if (!r.U32(at, typeCount)) return fail(at);
    if (typeCount > EVENT_TYPE_COUNT) {
        if (error != nullptr) *error = "an object entry lists " + std::to_string(typeCount) + " event types, more than 15";
        return false;
    }
    for (uint32_t type = 0; type < typeCount; ++type) {
        uint32_t listOffset = 0, eventCount = 0;
        if (!r.U32(at + 4 + 4 * uint64_t{type}, listOffset) || !r.U32(listOffset, eventCount)) return fail(at + 4 + 4 * type);
        if (eventCount > size / 4) return fail(listOffset);
        for (uint32_t k = 0; k < eventCount; ++k) {
            uint32_t eventOffset = 0, subNumber = 0, actionCount = 0, action = 0;
            int32_t codeIndex = -1;
            if (!r.U32(listOffset + 4 + 4 * uint64_t{k}, eventOffset) || !r.U32(eventOffset, subNumber) ||
                !r.U32(uint64_t{eventOffset} + 4, actionCount)) {
                return fail(listOffset);
            }
            // Only the first action is read, for the code index 32 bytes into it. An event without
            // actions gets no name, stays undefined and so does not hide an inherited one.
            if (actionCount > 0 && (!r.U32(uint64_t{eventOffset} + 8, action) || !r.I32(uint64_t{action} + 32, codeIndex))) {
                return fail(eventOffset);
            }
            // Sub-numbers are signed from here on; a larger value would turn negative and SetEvent
            // would drop the event.
            if (subNumber > 0x7fffffffu) {
                if (error != nullptr) {
                    *error = "its event of type " + std::to_string(type) + " has the sub-number " + std::to_string(subNumber) +
                             ", which no event can have";
                }
                return false;
            }
            if (*eventBudget == 0) {
                if (error != nullptr) *error = "its events are more than the container can hold";
                return false;
            }
            --*eventBudget;
            auto* event = new CEvent();
            if (actionCount > 0) event->LoadFromCodeIndex(codeIndex);
            // The record now owns the event. If a list repeats a sub-number, the later event
            // replaces the earlier one.
            SetEvent(static_cast<int>(type), static_cast<int>(subNumber), event);
        }
    }
    Object_EventsChanged();
    return true;
}

bool CObject::Compile()
{
    // Each event names itself in reports while it compiles; a failure's
    // report names it, code that runs after a success names its own.
    const int32_t savedType = Current_Event_Type;
    const int32_t savedNumber = Current_Event_Number;
    for (int type = 0; type < EVENT_TYPE_COUNT; ++type) {
        for (const ObjectEvent& slot : m_events[type]) {
            if (slot.event == nullptr || !slot.event->IsDefined()) continue;
            Current_Event_Type = type;
            Current_Event_Number = slot.subNumber;
            if (!slot.event->Compile()) return false;
        }
    }
    Current_Event_Type = savedType;
    Current_Event_Number = savedNumber;
    return true;
}

// Takes ownership in every case: with arguments out of range the event is deleted and the record
// stays as it was, without an error. A null event is stored as a slot that look-ups pass over.
void CObject::SetEvent(int type, int subNumber, CEvent* event)
{
    if (type < 0 || type >= EVENT_TYPE_COUNT || subNumber < 0) {
        delete event;
        return;
    }
    Object_EventsChanged();
    std::vector<ObjectEvent>& list = m_events[type];
    const auto at = LowerBound(list, subNumber);
    if (at != list.end() && at->subNumber == subNumber) {
        delete at->event;
        at->event = event;
    } else {
        // Inserting at the lower bound keeps the list sorted, which the binary search relies on.
        list.insert(at, ObjectEvent{subNumber, event});
    }
}

CEvent* CObject::GetEvent(int type, int subNumber)
{
    if (type < 0 || type >= EVENT_TYPE_COUNT || subNumber < 0) {
        Runtime_Error("Invalid event argument", true);
        return nullptr;
    }
    std::vector<ObjectEvent>& list = m_events[type];
    const auto at = LowerBound(list, subNumber);
    if (at == list.end() || at->subNumber != subNumber) return nullptr;
    return at->event != nullptr && at->event->IsDefined() ? at->event : nullptr;
}

namespace {

// Walks this object and its ancestors; the chain stops at a negative parent
// index or one that names no object. Limited so that a parent cycle in
// malformed data cannot hang the look-up.
template <typename Visit>
CEvent* WalkChain(CObject* start, Visit visit)
{
    int guard = 0;
    for (CObject* object = start; object != nullptr && guard < 100000; ++guard) {
        if (CEvent* event = visit(object)) return event;
        if (object->m_parentIndex < 0) break;
        object = Object_Data(object->m_parentIndex);
    }
    return nullptr;
}

// The resolved event of a sub-number: a short list is scanned, a long one
// searched.
const ResolvedEvent* FindResolved(const std::vector<ResolvedEvent>& list, int32_t subNumber)
{
    if (list.size() <= 8) {
        for (const ResolvedEvent& entry : list) {
            if (entry.subNumber == subNumber) return &entry;
        }
        return nullptr;
    }
    const auto at = std::lower_bound(list.begin(), list.end(), subNumber,
                                     [](const ResolvedEvent& entry, int32_t sub) { return entry.subNumber < sub; });
    return at != list.end() && at->subNumber == subNumber ? &*at : nullptr;
}

// The resolved table already includes inherited events, so one search per sub-number is enough.
// *owner is written only when an event is found, so the caller must give it a starting value.
CEvent* FindWithOwner(CObject* start, int type, int subNumber, int32_t* owner)
{
    if (start == nullptr) return nullptr;
    if (type < 0 || type >= EVENT_TYPE_COUNT || subNumber < 0) {
        Runtime_Error("Invalid event argument", true);
        return nullptr;
    }
    auto direct = [&](CObject* object, int sub) -> CEvent* {
        const ResolvedEvent* found = FindResolved(object->ResolvedEvents(type), sub);
        if (found == nullptr) return nullptr;
        if (owner != nullptr) *owner = found->owner;
        return found->event;
    };
    if (CEvent* event = direct(start, subNumber)) return event;
    // A collision sub-number is an object index. If no event names the other object itself, its
    // ancestors are tried, nearest first: where object 7 has parent 4, a look-up for 7 tries 7,
    // then 4, in start's own table.
    if (type == ev_collision) {
        CObject* other = Object_Data(subNumber);
        if (other == nullptr || other->m_parentIndex < 0) return nullptr;
        return WalkChain(Object_Data(other->m_parentIndex),
                         [&](CObject* ancestor) { return direct(start, ancestor->m_index); });
    }
    return nullptr;
}

}  // namespace

// The type is not checked and must be 0 to 14. The next resolve rewrites the list in place, so
// pointers into it must not be kept across a change of events.
const std::vector<ResolvedEvent>& CObject::ResolvedEvents(int type)
{
    if (m_resolvedEpoch != g_ObjectEventEpoch) ResolveEvents();
    return m_resolved[type];
}

void CObject::ResolveEvents()
{
    // The chain, each object once (a cycle in malformed data adds nothing on
    // its second round).
    std::vector<CObject*> chain;
    for (CObject* object = this; object != nullptr; object = Object_Data(object->m_parentIndex)) {
        if (std::find(chain.begin(), chain.end(), object) != chain.end()) break;
        chain.push_back(object);
        if (object->m_parentIndex < 0) break;
    }
    for (int type = 0; type < EVENT_TYPE_COUNT; ++type) {
        std::vector<ResolvedEvent>& resolved = m_resolved[type];
        resolved.clear();
        for (CObject* object : chain) {
            for (const ObjectEvent& slot : object->m_events[type]) {
                if (slot.event != nullptr && slot.event->IsDefined()) {
                    resolved.push_back(ResolvedEvent{slot.subNumber, object->m_index, slot.event});
                }
            }
        }
        // Nearest first: among entries of one sub-number the stable sort
        // keeps the chain's order, and the first one stays.
        std::stable_sort(resolved.begin(), resolved.end(),
                         [](const ResolvedEvent& a, const ResolvedEvent& b) { return a.subNumber < b.subNumber; });
        // If this object defines sub-number 2 and its parent 1 and 2, the entries are collected as
        // 2 (own), 1, 2 (parent), sorted to 1, 2 (own), 2 (parent), and the last is dropped.
        resolved.erase(std::unique(resolved.begin(), resolved.end(),
                                   [](const ResolvedEvent& a, const ResolvedEvent& b) { return a.subNumber == b.subNumber; }),
                       resolved.end());
        for (uint64_t& word : m_resolvedMask[type]) word = 0;
        for (const ResolvedEvent& entry : resolved) {
            // Sub-number 70 sets bit 6 of word 1. Numbers from 128 up have no bit, and QuickHas
            // reports them as unknown.
            if (entry.subNumber < kMaskedSubNumbers) m_resolvedMask[type][entry.subNumber >> 6] |= uint64_t{1} << (entry.subNumber & 63);
        }
    }
    // Set only once the tables and masks of all types are rebuilt, since QuickHas relies on the
    // mask as soon as the counts match.
    m_resolvedEpoch = g_ObjectEventEpoch;
}

CEvent* CObject::FindEvent(int type, int subNumber) { return FindWithOwner(this, type, subNumber, nullptr); }

CEvent* Event_Find(int32_t objectIndex, int type, int subNumber, int32_t* owner)
{
    return FindWithOwner(Object_Data(objectIndex), type, subNumber, owner);
}

CEvent* Event_FindOn(CObject* object, int type, int subNumber, int32_t* owner)
{
    return FindWithOwner(object, type, subNumber, owner);
}

bool CObject::HasEventResolved(int type, int subNumber)
{
    if (type < 0 || type >= EVENT_TYPE_COUNT || subNumber < 0) {
        // Reported as the walk reports it: once for each object of the chain.
        return WalkChain(this, [&](CObject* object) { return object->GetEvent(type, subNumber); }) != nullptr;
    }
    // Resolving here also refreshes the bit mask, so HasEvent can answer later questions below 128
    // without this call until the epoch moves.
    return FindResolved(ResolvedEvents(type), subNumber) != nullptr;
}

bool CObject::HasAncestor(int32_t objectIndex)
{
    int guard = 0;
    for (CObject* object = this; object != nullptr && object->m_parentIndex >= 0 && guard < 100000; ++guard) {
        // The index is compared before the parent is looked up. If 7 has parent 4 and 4 has parent
        // 2, object 7 answers true for 4 and 2 but false for 7 itself.
        if (object->m_parentIndex == objectIndex) return true;
        object = Object_Data(object->m_parentIndex);
    }
    return false;
}

// The walk follows m_parent, so the parent links must be set before instances are added, or
// ancestors miss them.
void CObject::AddInstance(CInstance* instance)
{
    m_instances.Add(instance);
    ++m_instancesGeneration;
    int guard = 0;
    for (CObject* object = this; object != nullptr && guard < 100000; object = object->m_parent, ++guard) {
        object->m_instancesRecursive.Add(instance);
    }
}

// Must walk the chain that AddInstance walked: if m_parent changed in between, former ancestors
// would keep the instance in their recursive lists.
void CObject::RemoveInstance(CInstance* instance)
{
    m_instances.Remove(instance);
    ++m_instancesGeneration;
    int guard = 0;
    for (CObject* object = this; object != nullptr && guard < 100000; object = object->m_parent, ++guard) {
        object->m_instancesRecursive.Remove(instance);
    }
}

// Touches this object alone; its ancestors' recursive lists keep the instances until they are
// cleared themselves.
void CObject::ClearInstanceLists()
{
    m_instances.Clear(CONTAINER_KEEP_VALUE);
    ++m_instancesGeneration;
    m_instancesRecursive.Clear(CONTAINER_KEEP_VALUE);
}

// The highest sub-number is inclusive and cut off at 255; the type is not checked. Visiting
// objects by rising index keeps each row ascending, and inherited events count.
void Object_Lists_BuildEvent(int type, int highestSubNumber)
{
    for (int sub = 0; sub <= highestSubNumber && sub < EVENT_SUBNUMBER_ROWS; ++sub) {
        std::vector<int32_t>& row = g_rows[type][sub].objects;
        row.clear();
        for (int32_t index = 0; index < Object_Count(); ++index) {
            CObject* object = Object_Data(index);
            if (object != nullptr && object->FindEvent(type, sub) != nullptr) row.push_back(index);
        }
    }
}

void Object_Lists_BuildCollisionPairs()
{
    g_pairs.clear();
    bool someWithoutPhysics = false;
    for (int32_t i = 0; i < Object_Count(); ++i) {
        if (CObject* object = Object_Data(i); object != nullptr && !object->m_usesPhysics) someWithoutPhysics = true;
    }
    // In this case the loop below only sets the flags and the pair list stays empty.
    const bool flagsOnly = someWithoutPhysics && g_UseCollisionTree;
    for (int32_t i = 0; i < Object_Count(); ++i) {
        CObject* a = Object_Data(i);
        if (a == nullptr) continue;
        for (int32_t j = 0; j < Object_Count(); ++j) {
            CObject* b = Object_Data(j);
            // FindEvent also matches through ancestors: if object 1 handles 4, and 7 is a child of
            // 4, both 1 with 4 and 1 with 7 become pairs.
            if (b == nullptr || a->FindEvent(ev_collision, j) == nullptr) continue;
            a->m_flags |= OBJECT_FLAG_COLLISION_PAIR;
            b->m_flags |= OBJECT_FLAG_COLLISION_PAIR;
            if (flagsOnly) continue;
            // Pairs are stored as i, j but compared as low, high. This works because i rises: 2
            // with 5 is met before 5 with 2, so a pair stored as 5, 2 is not met again.
            const int32_t low = std::min(i, j), high = std::max(i, j);
            bool stored = false;
            for (const CollisionPair& pair : g_pairs) stored = stored || (pair.a == low && pair.b == high);
            if (!stored) g_pairs.push_back(CollisionPair{i, j, a, b, true});
        }
    }
}

void Object_Lists_Build()
{
    // Parents, events or the object table may have changed.
    Object_EventsChanged();
    struct Range {
        int type;
        int highest;
    };
    // The second number is the highest sub-number, inclusive. Types not listed, such as ev_trigger
    // and ev_cleanup, get no rows here.
    static constexpr Range kRanges[] = {
        {ev_create, 0},   {ev_destroy, 0},    {ev_alarm, 12},       {ev_step, 16},  {ev_keyboard, 128},
        {ev_mouse, 128},  {ev_other, 128},    {ev_draw, 0},         {ev_keypress, 128},
        {ev_keyrelease, 128}, {ev_gesture, 128}, {ev_pre_create, 0},
    };
    for (const Range& range : kRanges) Object_Lists_BuildEvent(range.type, range.highest);
    for (EventRow& row : g_rows[ev_collision]) row.objects.clear();
    Object_Lists_BuildCollisionPairs();
}

void Object_Lists_Free()
{
    for (auto& rows : g_rows) {
        // Swapping with an empty vector gives the row's memory back, which clear() would not do.
        for (EventRow& row : rows) std::vector<int32_t>().swap(row.objects);
    }
    g_pairs.clear();
}

// Arguments out of range give a shared empty row instead of an error. The reference leads to the
// live row, so the lists must not be rebuilt while a caller walks it.
const std::vector<int32_t>& Object_Lists_Row(int type, int subNumber)
{
    static const std::vector<int32_t> kNone;
    if (type < 0 || type >= EVENT_TYPE_COUNT || subNumber < 0 || subNumber >= EVENT_SUBNUMBER_ROWS) return kNone;
    return g_rows[type][subNumber].objects;
}

const std::vector<CollisionPair>& Object_Lists_CollisionPairs() { return g_pairs; }
