#pragma once
// CInstance: one live instance of an object in the current room, and the
// lists the runtime keeps instances in.
//
// An instance is in its room's depth-ordered list, in the id map, and in the
// instance lists of its object and every ancestor (CObject::AddInstance). An
// object change made during a step stage is recorded in the object-changed
// list and applied once at the end of the stage: until then the instance stays
// in the lists of the object it had when the stage began. The list holds an
// instance at most once, so a second change in the same stage only moves the
// target of that one pending update.

#include <cstdint>
#include <vector>

#include "runner/core/containers.h"
#include "runner/script/object_base.h"

class CObject;
class CCode;
class CPhysicsObject;
class CSkeletonInstance;
class CRoom;

inline constexpr int INSTANCE_ALARM_COUNT = 12;
inline constexpr int32_t INSTANCE_ID_FIRST = 100000;

// The state most instances never use: a path being followed, a time line,
// alarms, the room's creation codes and an object change waiting for the end
// of the stage. An instance has none until something writes it; until then
// it reads as these defaults.
struct CInstanceExtra {
    int32_t m_alarm[INSTANCE_ALARM_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t m_pathIndex = -1;
    float m_pathPosition = 0.0f;
    float m_pathPositionPrevious = 0.0f;
    float m_pathSpeed = 0.0f;
    float m_pathScale = 1.0f;
    float m_pathOrientation = 0.0f;
    int32_t m_pathEndAction = 0;
    float m_pathOriginX = 0.0f, m_pathOriginY = 0.0f;
    int32_t m_timelineIndex = -1;
    float m_timelinePrevious = 0.0f;
    float m_timelinePosition = 0.0f;
    float m_timelineSpeed = 1.0f;
    bool m_timelineRunning = false;
    bool m_timelineLoop = false;
    CCode* m_creationCode = nullptr;
    CCode* m_preCreationCode = nullptr;
    // The instance's own, never taken by a copy: the object it leaves at the
    // end of the stage, and the pose of a skeleton-animated sprite (owned).
    CObject* m_pendingOldObject = nullptr;
    CSkeletonInstance* m_skeleton = nullptr;

    // Bit for bit the defaults (a -0 or a NaN written is not).
    bool IsDefault() const;
};

class CInstance : public ZBObjectBase {
public:
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool joinObjectLists);
    ~CInstance() override;

    void SetPosition(float x, float y);
    // The setters that move the bounding box do nothing when the value is
    // unchanged; otherwise the box must be recomputed before its next use.
    void SetImageXScale(float scale);
    void SetImageYScale(float scale);
    void SetImageAngle(float angle);
    void SetMaskIndex(int32_t mask);
    void SetSpriteIndex(int32_t sprite);
    // Frames of the instance's sprite; 0 without one.
    int GetImageNumber() const;
    // The pose of an instance whose sprite is skeleton-animated, made on
    // first use (null for any other sprite).
    CSkeletonInstance* GetSkeleton();
    // The pose held now (null for none) and its replacement, which deletes
    // the pose held before.
    CSkeletonInstance* SkeletonPose() const { return Extra().m_skeleton; }
    void SetSkeletonPose(CSkeletonInstance* pose);
    int32_t GetAlarm(int i) const { return i >= 0 && i < INSTANCE_ALARM_COUNT ? Extra().m_alarm[i] : -1; }
    void SetAlarm(int i, int32_t value)
    {
        if (i < 0 || i >= INSTANCE_ALARM_COUNT || (m_extra == nullptr && value == -1)) return;
        EditExtra().m_alarm[i] = value;
    }
    // The rarely used state: read (the defaults when the instance has none),
    // or made on first write. A save or a copy takes it whole through
    // TakeSavedExtra / CopyFrom, keeping the instance's own fields.
    const CInstanceExtra& Extra() const { return m_extra != nullptr ? *m_extra : kNoExtra; }
    CInstanceExtra& EditExtra();
    bool HasExtra() const { return m_extra != nullptr; }
    // A saved game's record, taken only when it is not all defaults.
    void TakeSavedExtra(const CInstanceExtra& saved);
    void SetObjectIndex(int32_t objectIndex, bool joinLists);
    // instance_change's body: the lists follow at the end of the stage.
    void ChangeObject(int32_t objectIndex);
    void ApplyObjectChange();
    // Physics rooms: the body follows the object's physics block, made in
    // the room's world (none without one).
    void RebuildPhysics(CRoom* room);
    void CreatePhysicsFixture(CRoom* room);
    // The copy of instance_copy and of persistent instances entering a room:
    // every field of the source, its id included, and copies of its
    // variables; the object's lists are joined when asked.
    void CopyFrom(const CInstance* source, bool joinLists);
    // Also re-places its layer element (active in front) in the current room.
    void SetDeactivated(bool deactivated);

    // Geometry: the direction/speed coupling, friction and gravity, paths,
    // the lazily computed bounding box and the shape tests. Every change that
    // can move the box only marks it dirty and queues the instance for the
    // collision structures; the box is computed when read.
    void SetDirection(float direction);
    void SetSpeed(float speed);
    void SetHSpeed(float hspeed);
    void SetVSpeed(float vspeed);
    void ComputeDirectionSpeed();
    void ComputeHVSpeed();
    void AddMotion(float direction, float speed);
    void ApplyFrictionGravity();
    void SetPathPosition(float position);
    void SetPathPositionPrevious(float position);
    void SetPathSpeed(float speed) { EditExtra().m_pathSpeed = speed; }
    void StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction);
    // One step along the path; true when its end was reached with a non-zero speed.
    bool AdvancePath();
    void Compute_BoundingBox(bool updateTree);
    bool CollisionPoint(float x, float y, bool precise);
    bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionSkeleton(CInstance* other, bool precise);
    bool IsLive() const { return !m_markedDestroyed && !m_deactivated; }

    // Largest first, so that the fields pack without padding; the first
    // 32-bit field sits in the base's tail.
    int32_t m_id = 0;
    uint64_t m_creationStamp64 = 0;
    CObject* m_object = nullptr;
    CPhysicsObject* m_physicsObject = nullptr;
    CInstance* m_next = nullptr;
    CInstance* m_previous = nullptr;
    // Link of the with-ring (see with_iterator.h).
    CInstance* m_ringNext = this;
    CInstance* m_ringPrevious = this;
    void* m_ring = nullptr;

private:
    CInstanceExtra* m_extra = nullptr;  // see Extra()

public:
    int32_t m_objectIndex = 0;
    int32_t m_spriteIndex = -1;
    float m_imageIndex = 0.0f;
    float m_imageSpeed = 1.0f;
    float m_imageXScale = 1.0f;
    float m_imageYScale = 1.0f;
    float m_imageAngle = 0.0f;
    float m_imageAlpha = 1.0f;
    uint32_t m_imageBlend = 0xffffff;
    int32_t m_maskIndex = -1;
    float m_x = 0.0f, m_y = 0.0f;
    float m_xstart = 0.0f, m_ystart = 0.0f;
    float m_xprevious = 0.0f, m_yprevious = 0.0f;
    float m_direction = 0.0f;
    float m_speed = 0.0f;
    float m_friction = 0.0f;
    float m_gravityDirection = 270.0f;
    float m_gravity = 0.0f;
    float m_hspeed = 0.0f, m_vspeed = 0.0f;
    int32_t m_bboxLeft = 0, m_bboxTop = 0, m_bboxRight = 0, m_bboxBottom = 0;
    int32_t m_layerId = -1;
    float m_depth = 0.0f;
    float m_depthKey = 0.0f;
    int32_t m_collisionStamp = -1;
    bool m_bboxDirty = true;
    bool m_visible = true;
    bool m_solid = false;
    bool m_persistent = false;
    bool m_markedDestroyed = false;
    bool m_deactivated = false;
    bool m_destroying = false;
    bool m_carriedOver = false;
    bool m_preciseCopy = false;
    bool m_outsideLatch = false;
    bool m_onLayer = false;
    // Bits 0-1: last under-the-mouse answer (1 under, 2 not); bits 2-3: the
    // bits that changed at that test.
    uint8_t m_mouseOverState = 2;

private:
    // The record takes another's state, keeping its own fields.
    void TakeExtraState(const CInstanceExtra& from);

    static const CInstanceExtra kNoExtra;
};

// The instance an object is, or null when it is none. Code runs for any
// object (the global object during global initialisation): what reads or
// writes an instance's fields takes self and other through here.
inline CInstance* Instance_Of(ZBObjectBase* object)
{
    return object != nullptr && object->m_kind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object) : nullptr;
}

// A room's instance list: ascending depth key, newer after older among equals.
struct CInstanceList {
    CInstance* m_first = nullptr;
    CInstance* m_last = nullptr;
    int m_count = 0;

    void InsertByDepth(CInstance* instance);
    void Unlink(CInstance* instance);
    // Unlinks and deletes the instance.
    void Delete(CInstance* instance);
    bool Contains(const CInstance* instance) const;
};

// The 64-bit event-dispatch counter; new instances take it as creation stamp.
extern uint64_t g_DispatchCounter;
// The default variable slot count of instances (the game's instance variables).
extern int g_InstanceVariableCount;

// A pointer list of instances (room of 32, doubling).
class InstancePointerList {
public:
    InstancePointerList() { m_items.reserve(32); }
    int Add(CInstance* item)
    {
        m_items.push_back(item);
        return static_cast<int>(m_items.size()) - 1;
    }
    CInstance* Get(int index) const
    {
        return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)] : nullptr;
    }
    int GetCount() const { return static_cast<int>(m_items.size()); }
    void Clear() { m_items.clear(); }
    // Takes every occurrence of the item out.
    void Remove(const CInstance* item) { std::erase(m_items, item); }

private:
    std::vector<CInstance*> m_items;
};

// Whether two instances overlap (boxes, then masks when precise is asked):
// never an instance against itself or a destroyed one.
bool Collision_Instance(CInstance* self, CInstance* other, bool precise);

// Instances whose object, activation or depth changed during the stage; the
// step applies them after each stage (UpdateActiveLists).
InstancePointerList& Instance_ObjectChangedList();
InstancePointerList& Instance_ActivationChangedList();
InstancePointerList& Instance_DepthChangedList();
// Appends unless the list holds the item; its index.
int PointerList_AddUnique(InstancePointerList& list, CInstance* item);

// The id map.
void InstanceMap_Insert(int32_t id, CInstance* instance);
bool InstanceMap_Remove(int32_t id);
// Removes the entry of the id; mode 0 keeps the instance, any other mode
// deletes it (instances are objects: a mode that would only free their memory
// deletes them too, so their destructor always runs).
bool InstanceMap_Delete(int32_t id, int mode);
void InstanceMap_Clear(int mode);
CInstance* Instance_Find(int32_t id);
// Deletes every instance of the map and empties it.
void Instance_DeleteAll();

// Floor in single precision, for the layer and background code.
float Math_FloorF(float value);

// The current room as instance code sees it: its active instance list (null
// when no room is current), whether it is persistent, and the pending room
// change (-1 none). The room subsystem owns these once it exists.
