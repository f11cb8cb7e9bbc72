#pragma once
// Object records (instance types) and their event lists.
//
// A CObject holds its defaults for new instances, its parent link, one list of
// events per event type sorted by sub-number (sparse: a collision event's
// sub-number is an object index, and a list sized to it would let one field
// demand gigabytes), and two instance lists: its own
// instances, and those of itself and every descendant (so a look-up by object
// visits only matching instances). Events are inherited along the parent
// chain; a collision event also matches any descendant of the object it names.
// ObjectEventLists names, per (type, sub-number), every object that has the
// event directly or inherited, in ascending index, so that a step stage never
// visits objects that lack the event.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runner/asset/object_table.h"
#include "runner/core/containers.h"

class CCode;
class CInstance;
class CollisionGrid;

inline constexpr int EVENT_TYPE_COUNT = 15;
inline constexpr int EVENT_SUBNUMBER_ROWS = 256;

enum : int {
    ev_create = 0,
    ev_destroy = 1,
    ev_alarm = 2,
    ev_step = 3,
    ev_collision = 4,
    ev_keyboard = 5,
    ev_mouse = 6,
    ev_other = 7,
    ev_draw = 8,
    ev_keypress = 9,
    ev_keyrelease = 10,
    ev_trigger = 11,
    ev_cleanup = 12,
    ev_gesture = 13,
    ev_pre_create = 14,
};
enum : int { ev_step_normal = 0, ev_step_begin = 1, ev_step_end = 2 };
inline constexpr int ev_user0 = 10;
inline constexpr int EVENT_TYPE_TIMELINE = 100000;

inline constexpr uint32_t OBJECT_FLAG_SOLID = 0x1;
inline constexpr uint32_t OBJECT_FLAG_VISIBLE = 0x2;
inline constexpr uint32_t OBJECT_FLAG_PERSISTENT = 0x4;
inline constexpr uint32_t OBJECT_FLAG_COLLISION_PAIR = 0x8;
inline constexpr uint32_t OBJECT_FLAG_COLLISION_TREE = 0x10;

class CEvent {
public:
    CEvent() = default;
    virtual ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Binds the code of the given code index (the first action's).
    bool LoadFromCodeIndex(int32_t codeIndex);
    bool Compile() { return true; }
    void Clear() {}
    void Execute(CInstance* self, CInstance* other);
    bool IsDefined() const { return m_name != nullptr; }

    CCode* m_code = nullptr;
    char* m_name = nullptr;
};

struct ObjectShapePoint {
    float x;
    float y;
};

struct ObjectEvent {
    int32_t subNumber;
    CEvent* event;  // owned
};

// An event an object runs, found on the object or inherited: its code and the
// object it is defined on.
struct ResolvedEvent {
    int32_t subNumber;
    int32_t owner;
    CEvent* event;
};

// Counts the changes that can alter what an event look-up finds
// (Object_EventsChanged); an object's resolved events are current while they
// carry the count they were made at.
extern uint64_t g_ObjectEventEpoch;

class CObject {
public:
    explicit CObject(int32_t index);
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    void Clear();
    void SetName(const char* name);
    // Reads an OBJT entry (bounds-checked against the container); false with
    // the reason in *error when the entry does not fit. Each event read takes
    // one from *eventBudget, which the caller bounds by what the container can
    // hold, so entries shared between objects cannot multiply the events.
    bool LoadFromChunk(const uint8_t* container, size_t size, uint32_t entry, int formatVersion, uint64_t* eventBudget,
                       std::string* error);
    bool Compile();

    // The event defined on this object alone; "Invalid event argument" for a
    // bad type or sub-number.
    CEvent* GetEvent(int type, int subNumber);
    CEvent* FindEvent(int type, int subNumber);
    bool HasEvent(int type, int subNumber)
    {
        bool known = false;
        const bool has = QuickHas(type, subNumber, known);
        return known ? has : HasEventResolved(type, subNumber);
    }
    // Whether the object surely runs no event (type, sub-number) of its own
    // or inherited; false when only a full look-up can tell.
    bool SurelyLacks(int type, int subNumber)
    {
        bool known = false;
        return !QuickHas(type, subNumber, known) && known;
    }
    bool HasAncestor(int32_t objectIndex);
    // Sets an event (test fixtures and run-time editing); takes the event.
    void SetEvent(int type, int subNumber, CEvent* event);
    // The defined events of a type this object runs, its own and the nearest
    // ancestor's for each sub-number, ascending. Kept from one look-up to the
    // next until any object's events or parent change (Object_EventsChanged).
    const std::vector<ResolvedEvent>& ResolvedEvents(int type);

    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance);
    void ClearInstanceLists();

    uint32_t m_flags = 0x12;
    int32_t m_spriteIndex = -1;
    int32_t m_depth = 0;
    int32_t m_parentIndex = -1;
    int32_t m_maskIndex = -1;
    char* m_name = nullptr;
    int32_t m_index = 0;
    bool m_usesPhysics = false;
    bool m_sensor = false;
    int32_t m_shapeKind = 0;
    int32_t m_collisionGroup = 0;
    float m_density = 0.0f;
    float m_restitution = 0.0f;
    float m_linearDamping = 0.0f;
    float m_angularDamping = 0.0f;
    float m_friction = 0.2f;
    bool m_awake = true;
    bool m_kinematic = false;
    std::vector<ObjectShapePoint> m_shapePoints;
    CObject* m_parent = nullptr;
    std::vector<ObjectEvent> m_events[EVENT_TYPE_COUNT];
    SLinkedList<CInstance> m_instances;
    SLinkedList<CInstance> m_instancesRecursive;
    // Grows by one whenever m_instances gains or loses an instance.
    uint64_t m_instancesGeneration = 0;
    // The collision stage's boxes of m_instances, kept from step to step
    // while the list stays the same (collision.cpp).
    std::unique_ptr<CollisionGrid> m_collisionGrid;

private:
    static constexpr int kMaskedSubNumbers = 128;

    // The answer from the resolved events' bit mask while it is current and
    // covers the sub-number; known is false otherwise.
    bool QuickHas(int type, int subNumber, bool& known) const
    {
        known = m_resolvedEpoch == g_ObjectEventEpoch && static_cast<unsigned>(type) < EVENT_TYPE_COUNT &&
                static_cast<unsigned>(subNumber) < kMaskedSubNumbers;
        return known && ((m_resolvedMask[type][subNumber >> 6] >> (subNumber & 63)) & 1u) != 0;
    }
    bool HasEventResolved(int type, int subNumber);
    void ResolveEvents();

    uint64_t m_resolvedEpoch = 0;
    std::vector<ResolvedEvent> m_resolved[EVENT_TYPE_COUNT];
    uint64_t m_resolvedMask[EVENT_TYPE_COUNT][kMaskedSubNumbers / 64] = {};
};

// The object with that index: held (an instance's own record) while it is
// still that object, else the table's, so the common case needs no look-up.
inline CObject* Object_DataHeld(CObject* held, int32_t index)
{
    return held != nullptr && held->m_index == index ? held : Object_Data(index);
}

// Every change to an object's events, to its parent index or to the object
// table tells the look-ups here, which then resolve the events afresh.
void Object_EventsChanged();

// The inherited look-up by object index; *owner receives the object on which
// the event was found.
CEvent* Event_Find(int32_t objectIndex, int type, int subNumber, int32_t* owner);
// The same look-up from the object itself.
CEvent* Event_FindOn(CObject* object, int type, int subNumber, int32_t* owner);

// ObjectEventLists and the collision pairs.
struct CollisionPair {
    int32_t a;
    int32_t b;
    CObject* objectA;
    CObject* objectB;
    bool active;
};
void Object_Lists_Build();
void Object_Lists_BuildEvent(int type, int highestSubNumber);
void Object_Lists_BuildCollisionPairs();
void Object_Lists_Free();
// The objects listed for (type, sub-number), ascending.
const std::vector<int32_t>& Object_Lists_Row(int type, int subNumber);
const std::vector<CollisionPair>& Object_Lists_CollisionPairs();
// Whether the collision tree is in use (a game option).
extern bool g_UseCollisionTree;

// The event globals: event_type, event_number, event_object.
extern int32_t Current_Event_Type;
extern int32_t Current_Event_Number;
extern int32_t Current_Event_Object;
