/*
 * Manages an instance from construction through copying and object changes to deletion, together
 * with the id map that finds it and the depth-ordered list that links it. Setters that affect the
 * collision box mark it dirty and queue the instance for the collision structures. Alarms, path,
 * timeline and skeleton state sit in a separate block that is allocated on first edit. An object
 * change has two steps: ChangeObject switches the instance at once and queues it, and
 * ApplyObjectChange later brings the object's instance list and the room's depth order into line.
 */
#include "runner/object/instance.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "runner/asset/object_table.h"
#include "runner/asset/sprite.h"
#include "runner/object/builtin_names.h"
#include "runner/jsobject/function_call.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/collision.h"
#include "runner/object/object.h"
#include "runner/object/with_iterator.h"
#include "runner/physics/physics.h"
#include "runner/room/room.h"
#include "runner/script/value.h"
#include "runner/skeleton/skeleton.h"

// Dispatches take the current value as their stamp and then advance it; the instance constructor
// records it without advancing.
uint64_t g_DispatchCounter = 0;
int g_InstanceVariableCount = 0;

namespace {

// Built on first use, so it is ready whichever static initialiser asks for it first.
CHash<CInstance>& IdMap()
{
    static CHash<CInstance> map(512);
    return map;
}

// A missing sprite has 0 frames, which makes SetSpriteIndex reset any image index that truncates
// to 0 or more.
int SpriteFrameCount(int32_t sprite)
{
    const CSprite* data = Sprite_Data(sprite);
    return data != nullptr ? data->m_frameCount : 0;
}

// The box moved or may have: recompute it before its next use and queue the
// instance for the collision structures.
void MarkBoxDirty(CInstance* instance)
{
    instance->m_bboxDirty = true;
    Collision_MarkDirty(instance);
}

// The frame number of a fractional image index, saturated for values no
// frame count reaches.
int TruncateFrame(float imageIndex)
{
    // Converting a float outside the int range is undefined, so both ends are caught before the
    // cast. The negated comparison sends NaN here as well, since every ordered comparison with NaN
    // is false.
    if (!(imageIndex >= -2147483648.0f)) return INT32_MIN;  // NaN too
    if (imageIndex >= 2147483648.0f) return INT32_MAX;
    return static_cast<int>(imageIndex);
}

// Script objects see an instance's built-in variables as accessor properties
// of the same names.
void AddBuiltinAccessors(CInstance* instance)
{
    const int count = Variable_BuiltIn_Count();
    for (int index = 0; index < count; ++index) {
        const BuiltinVariable* entry = Variable_BuiltIn_Entry(index);
        // Names that JS_IsBuiltinVariableName recognises get no accessor here, nor do empty or
        // nameless table entries.
        if (entry == nullptr || entry->name == nullptr || JS_IsBuiltinVariableName(entry->name)) continue;
        instance->SetObjectProperty(entry->name, JS_NewAccessor(entry->getter, entry->setter), FLAG_ENUMERABLE);
    }
}

}  // namespace

const CInstanceExtra CInstance::kNoExtra{};

// TakeSavedExtra relies on this to skip a saved block altogether, so a field added to the block
// must be compared here too, or its saved value could be dropped.
bool CInstanceExtra::IsDefault() const
{
    static const CInstanceExtra defaults{};
    // Compares bits, not values: -0.0 differs from 0.0, and a NaN equals the same NaN. Only state
    // that a new block would reproduce exactly counts as default.
    const auto same = [](float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); };
    for (int i = 0; i < INSTANCE_ALARM_COUNT; ++i) {
        if (m_alarm[i] != defaults.m_alarm[i]) return false;
    }
    return m_pathIndex == defaults.m_pathIndex && same(m_pathPosition, defaults.m_pathPosition) &&
           same(m_pathPositionPrevious, defaults.m_pathPositionPrevious) && same(m_pathSpeed, defaults.m_pathSpeed) &&
           same(m_pathScale, defaults.m_pathScale) && same(m_pathOrientation, defaults.m_pathOrientation) &&
           m_pathEndAction == defaults.m_pathEndAction && same(m_pathOriginX, defaults.m_pathOriginX) &&
           same(m_pathOriginY, defaults.m_pathOriginY) && m_timelineIndex == defaults.m_timelineIndex &&
           same(m_timelinePrevious, defaults.m_timelinePrevious) && same(m_timelinePosition, defaults.m_timelinePosition) &&
           same(m_timelineSpeed, defaults.m_timelineSpeed) && m_timelineRunning == defaults.m_timelineRunning &&
           m_timelineLoop == defaults.m_timelineLoop && m_creationCode == defaults.m_creationCode &&
           m_preCreationCode == defaults.m_preCreationCode && m_pendingOldObject == defaults.m_pendingOldObject &&
           m_skeleton == defaults.m_skeleton;
}

// The block belongs to this instance and, once made, stays until the destructor deletes it.
CInstanceExtra& CInstance::EditExtra()
{
    if (m_extra == nullptr) m_extra = new CInstanceExtra();
    return *m_extra;
}

void CInstance::TakeExtraState(const CInstanceExtra& from)
{
    CInstanceExtra& own = EditExtra();
    // Two fields must survive the assignment below. The pending object names the list that still
    // holds this instance, and the pose is owned by one instance, so copying its pointer would
    // have it freed twice.
    CObject* const pending = own.m_pendingOldObject;
    CSkeletonInstance* const pose = own.m_skeleton;
    own = from;
    own.m_pendingOldObject = pending;
    own.m_skeleton = pose;
}

void CInstance::TakeSavedExtra(const CInstanceExtra& saved)
{
    // Default state needs no block if there is none yet, but an existing block must still be
    // overwritten, or its old alarms and paths would remain.
    if (m_extra != nullptr || !saved.IsDefault()) TakeExtraState(saved);
}

// Takes ownership of the pose and frees the one it replaces. Clearing a pose that can't exist
// returns early, without allocating a block.
void CInstance::SetSkeletonPose(CSkeletonInstance* pose)
{
    if (m_extra == nullptr && pose == nullptr) return;
    CInstanceExtra& extra = EditExtra();
    // Setting the same pose again must not free it, since the pointer is stored right after.
    if (extra.m_skeleton != pose) Skeleton_FreeInstance(extra.m_skeleton);
    extra.m_skeleton = pose;
}

// This list and the two below hold plain pointers to queued instances. They own nothing, which is
// why the destructor has to take the instance out of all three.
InstancePointerList& Instance_ObjectChangedList()
{
    static InstancePointerList list;
    return list;
}

InstancePointerList& Instance_ActivationChangedList()
{
    static InstancePointerList list;
    return list;
}

InstancePointerList& Instance_DepthChangedList()
{
    static InstancePointerList list;
    return list;
}

// Returns the position of the existing or new entry. An instance queued twice in a stage therefore
// appears once; the search is linear.
int PointerList_AddUnique(InstancePointerList& list, CInstance* item)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        if (list.Get(i) == item) return i;
    }
    list.Add(item);
    return list.GetCount() - 1;
}

// Current, start and previous position all begin at the same point. The id is only stored here;
// InstanceMap_Insert is what makes it findable.
CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool joinObjectLists)
    : ZBObjectBase(g_InstanceVariableCount, KIND_UNSET), m_creationStamp64(g_DispatchCounter)
{
    SetObjectIndex(objectIndex, joinObjectLists);
    m_x = m_xstart = m_xprevious = x;
    m_y = m_ystart = m_yprevious = y;
    m_id = id;
    m_imageIndex = 0.0f;
    m_imageSpeed = 1.0f;
    ZBObjectBase_Register(this);
    if (g_GCEnabled) AddBuiltinAccessors(this);
    m_kind = OBJECT_KIND_INSTANCE;
}

CInstance::~CInstance()
{
    Physics_DestroyInstanceBody(this);
    if (m_object != nullptr) m_object->RemoveInstance(this);
    // An instance still waiting for its end-of-stage update must not be left
    // behind in the lists that apply it.
    Instance_ObjectChangedList().Remove(this);
    Instance_ActivationChangedList().Remove(this);
    Instance_DepthChangedList().Remove(this);
    WithRing_Remove(this);
    ZBObjectBase_Unregister(this);
    Collision_RemoveInstance(this);
    // The block holds just a pointer to the pose, so the pose has to be freed before the block is
    // deleted.
    if (m_extra != nullptr) Skeleton_FreeInstance(m_extra->m_skeleton);
    delete m_extra;
}

void CInstance::SetPosition(float x, float y)
{
    // An unchanged position returns before the box is marked, so it costs no recomputation. A
    // change in either coordinate is enough to mark it.
    if (x == m_x && y == m_y) return;
    m_x = x;
    m_y = y;
    MarkBoxDirty(this);
}

void CInstance::SetImageXScale(float scale)
{
    if (scale == m_imageXScale) return;
    m_imageXScale = scale;
    MarkBoxDirty(this);
}

void CInstance::SetImageYScale(float scale)
{
    if (scale == m_imageYScale) return;
    m_imageYScale = scale;
    MarkBoxDirty(this);
}

void CInstance::SetImageAngle(float angle)
{
    // Angles are compared as stored, so going from 0 to 360 counts as a change.
    if (angle == m_imageAngle) return;
    m_imageAngle = angle;
    MarkBoxDirty(this);
}

void CInstance::SetMaskIndex(int32_t mask)
{
    if (mask == m_maskIndex) return;
    m_maskIndex = mask;
    MarkBoxDirty(this);
}

// Unlike the other setters this has no early return, so assigning the same sprite again still
// checks the frame and marks the box.
void CInstance::SetSpriteIndex(int32_t sprite)
{
    m_spriteIndex = sprite;
    // With 4 frames, an image index of 5.7 truncates to 5 and restarts at 0, while 3.9 truncates
    // to 3 and is kept with its fraction.
    const int frames = SpriteFrameCount(sprite);
    // A frame past the new sprite's last restarts the animation; a negative
    // fraction truncates to 0, which is a frame of any sprite with frames.
    if (TruncateFrame(m_imageIndex) >= frames) m_imageIndex = 0.0f;
    MarkBoxDirty(this);
}

int CInstance::GetImageNumber() const
{
    // A skeleton sprite counts the frames of the animation on track 0.
    const CSprite* sprite = Sprite_Data(m_spriteIndex);
    if (sprite != nullptr && sprite->m_kind == SPRITE_KIND_SKELETON) {
        const CSkeletonInstance* skeleton = const_cast<CInstance*>(this)->GetSkeleton();
        // Without a skeleton the count is 0, as for a missing sprite.
        return skeleton != nullptr ? skeleton->GetTrackFrameCount(0) : 0;
    }
    return SpriteFrameCount(m_spriteIndex);
}

void CInstance::RebuildPhysics(CRoom* room)
{
    // The old body goes first in every case, so an instance whose object doesn't use physics ends
    // up with none.
    Physics_DestroyInstanceBody(this);
    if (m_object != nullptr && m_object->m_usesPhysics) CreatePhysicsFixture(room);
}

void CInstance::CreatePhysicsFixture(CRoom* room) { Physics_CreateInstanceFixture(this, room); }

// Makes this instance a copy of the source, including its id, object and variables. A null source
// or the instance itself is ignored; copying onto itself would release the very cells it reads.
void CInstance::CopyFrom(const CInstance* source, bool joinLists)
{
    if (source == nullptr || source == this) return;
    // Must happen while m_object still points to the old object, whose list holds this instance.
    if (m_object != nullptr) m_object->RemoveInstance(this);
    m_object = nullptr;
    m_carriedOver = false;

    // Both instances now carry the same id. The id map is not updated here, so a lookup still
    // finds whichever instance was entered.
    m_id = source->m_id;
    m_spriteIndex = source->m_spriteIndex;
    m_imageIndex = source->m_imageIndex;
    m_imageSpeed = source->m_imageSpeed;
    m_imageXScale = source->m_imageXScale;
    m_imageYScale = source->m_imageYScale;
    m_imageAngle = source->m_imageAngle;
    m_imageAlpha = source->m_imageAlpha;
    m_imageBlend = source->m_imageBlend;
    m_maskIndex = source->m_maskIndex;
    m_depth = source->m_depth;
    m_preciseCopy = source->m_preciseCopy;
    m_x = source->m_x;
    m_y = source->m_y;
    m_xstart = source->m_xstart;
    m_ystart = source->m_ystart;
    m_xprevious = source->m_xprevious;
    m_yprevious = source->m_yprevious;
    m_direction = source->m_direction;
    m_speed = source->m_speed;
    m_friction = source->m_friction;
    m_gravityDirection = source->m_gravityDirection;
    m_gravity = source->m_gravity;
    m_hspeed = source->m_hspeed;
    m_vspeed = source->m_vspeed;
    m_bboxDirty = source->m_bboxDirty;
    // Copying the flag alone doesn't queue this instance, so a dirty box needs the call. A clean
    // box is valid as copied, because the values it depends on were copied too.
    if (m_bboxDirty) Collision_MarkDirty(this);
    m_bboxLeft = source->m_bboxLeft;
    m_bboxTop = source->m_bboxTop;
    m_bboxRight = source->m_bboxRight;
    m_bboxBottom = source->m_bboxBottom;
    m_visible = source->m_visible;
    m_solid = source->m_solid;
    m_persistent = source->m_persistent;
    m_objectIndex = source->m_objectIndex;
    // The pointer is copied without going through SetObjectIndex, which would replace the copied
    // depth, mask, sprite and flags with the object's defaults.
    m_object = source->m_object;
    if (joinLists && m_object != nullptr) m_object->AddInstance(this);

    // Variables: the slot cells one by one, then the map of named cells. The
    // cells this instance had are released: nothing reads them once the copy's
    // map has taken their place.
    if (m_slots != nullptr && source->m_slots != nullptr) {
        // The capacities can differ, so the smaller one bounds the copy: with 4 and 6 slots, only
        // slots 0 to 3 are written.
        const uint32_t n = m_slotCapacity < source->m_slotCapacity ? m_slotCapacity : source->m_slotCapacity;
        for (uint32_t i = 0; i < n; ++i) {
            RValue_Free(&m_slots[i]);
            RValue_Copy(&m_slots[i], &source->m_slots[i]);
        }
    }
    if (source->m_variables != nullptr) CopyVariableMap(source);

    m_markedDestroyed = source->m_markedDestroyed;
    m_deactivated = source->m_deactivated;
    // Alarms, path, time line and creation codes; an object change waiting
    // for the end of the stage stays this instance's own.
    if (source->m_extra != nullptr || m_extra != nullptr) TakeExtraState(source->Extra());
    m_outsideLatch = source->m_outsideLatch;
    // The source's pose is duplicated, because each instance frees its own. TakeExtraState left
    // this instance's old pose in place, and it is released here.
    SetSkeletonPose(Skeleton_CopyInstance(source->SkeletonPose()));
    m_layerId = source->m_layerId;
}

void CInstance::SetDeactivated(bool deactivated)
{
    // Set before the layer call, so the layer code sees the new state when it looks at the
    // instance.
    m_deactivated = deactivated;
    Layer_UpdateInstanceActiveState(Run_Room, this);
}

// Moves the instance between object lists at once, unlike ChangeObject, which leaves that to
// ApplyObjectChange.
void CInstance::SetObjectIndex(int32_t objectIndex, bool joinLists)
{
    if (m_object != nullptr) {
        m_object->RemoveInstance(this);
        m_object = nullptr;
    }
    // An index of -1 is stored as 0, but the lookup below uses the value as passed.
    m_objectIndex = objectIndex == -1 ? 0 : objectIndex;
    CObject* object = Object_Data(objectIndex);
    // If the object isn't found, the instance has no object and keeps its sprite, depth, mask and
    // flags.
    if (object == nullptr) return;
    m_object = object;
    if (joinLists) object->AddInstance(this);
    m_maskIndex = object->m_maskIndex;
    m_depth = static_cast<float>(object->m_depth);
    m_solid = (object->m_flags & OBJECT_FLAG_SOLID) != 0;
    m_visible = (object->m_flags & OBJECT_FLAG_VISIBLE) != 0;
    m_persistent = (object->m_flags & OBJECT_FLAG_PERSISTENT) != 0;
    SetSpriteIndex(object->m_spriteIndex);
    MarkBoxDirty(this);
}

void CInstance::ChangeObject(int32_t objectIndex)
{
    // Queued before the lookup, so an instance whose new object doesn't exist still gets removed
    // from its old object's list.
    PointerList_AddUnique(Instance_ObjectChangedList(), this);
    // Only the first change of a stage is recorded. Going from A to B to C keeps A, since A's list
    // is the one that still holds the instance.
    if (Extra().m_pendingOldObject == nullptr) EditExtra().m_pendingOldObject = m_object;
    m_objectIndex = objectIndex;
    m_object = Object_Data(objectIndex);
    if (m_object == nullptr) return;
    m_maskIndex = m_object->m_maskIndex;
    m_solid = (m_object->m_flags & OBJECT_FLAG_SOLID) != 0;
    m_visible = (m_object->m_flags & OBJECT_FLAG_VISIBLE) != 0;
    m_persistent = (m_object->m_flags & OBJECT_FLAG_PERSISTENT) != 0;
    SetSpriteIndex(m_object->m_spriteIndex);
    m_depth = static_cast<float>(m_object->m_depth);
    PointerList_AddUnique(Instance_DepthChangedList(), this);
    // The body was built for the old object, so it is destroyed even if the new one uses no
    // physics.
    Physics_DestroyInstanceBody(this);
    if (m_object->m_usesPhysics) CreatePhysicsFixture(Run_Room);
    MarkBoxDirty(this);
}

void CInstance::ApplyObjectChange()
{
    if (m_extra != nullptr && m_extra->m_pendingOldObject != nullptr) {
        m_extra->m_pendingOldObject->RemoveInstance(this);
        m_extra->m_pendingOldObject = nullptr;
    }
    // The check prevents a double entry. After a change from A to B and back to A, the instance
    // has just left A's list and is added again.
    if (m_object != nullptr && !m_object->m_instances.Contains(this)) m_object->AddInstance(this);
    if (!m_deactivated && Run_Room != nullptr && Run_Room->m_active.Contains(this)) {
        // The instance is still linked under its old depth key; taking it out and inserting it
        // again places it by its new depth.
        Run_Room->m_active.Unlink(this);
        Run_Room->m_active.InsertByDepth(this);
    }
}

// Keeps the list in ascending depth. The instance must not be linked already, because its links
// are overwritten.
void CInstanceList::InsertByDepth(CInstance* instance)
{
    ++m_count;
    // The search runs from the end and stops at the first key not above the new depth, so equals
    // keep insertion order. Inserting 10 into 0, 10, 10, 20 puts it after the second 10.
    CInstance* after = m_last;
    while (after != nullptr && after->m_depthKey > instance->m_depth) after = after->m_previous;
    instance->m_previous = after;
    instance->m_next = after != nullptr ? after->m_next : m_first;
    if (instance->m_next != nullptr) instance->m_next->m_previous = instance;
    else m_last = instance;
    if (after != nullptr) after->m_next = instance;
    else m_first = instance;
    // The order rests on this key and not on m_depth, so a depth can change without breaking the
    // sorting until the instance is linked again.
    instance->m_depthKey = instance->m_depth;
}

// An instance with no previous link that isn't the first is taken as not linked, and nothing
// changes. One linked in another list isn't recognised in general, so ApplyObjectChange asks
// Contains first.
void CInstanceList::Unlink(CInstance* instance)
{
    if (instance->m_previous != nullptr) instance->m_previous->m_next = instance->m_next;
    else if (m_first == instance) m_first = instance->m_next;
    else return;
    if (instance->m_next != nullptr) instance->m_next->m_previous = instance->m_previous;
    else m_last = instance->m_previous;
    // With both links cleared, a second Unlink finds nothing to do and the count stays right.
    instance->m_next = instance->m_previous = nullptr;
    --m_count;
}

void CInstanceList::Delete(CInstance* instance)
{
    // Must come before the delete, since it reads the instance's own links to join its neighbours.
    Unlink(instance);
    delete instance;
}

bool CInstanceList::Contains(const CInstance* instance) const
{
    for (const CInstance* at = m_first; at != nullptr; at = at->m_next) {
        if (at == instance) return true;
    }
    return false;
}

void InstanceMap_Insert(int32_t id, CInstance* instance) { IdMap().Insert(id, instance); }

// Drops only the entry; the instance itself lives on.
bool InstanceMap_Remove(int32_t id) { return IdMap().Delete(id, CONTAINER_KEEP_VALUE); }

bool InstanceMap_Delete(int32_t id, int mode)
{
    // Any mode other than CONTAINER_KEEP_VALUE is treated as a request to delete the instance too.
    // InstanceMap_Clear follows the same rule.
    return IdMap().Delete(id, mode == CONTAINER_KEEP_VALUE ? CONTAINER_KEEP_VALUE : CONTAINER_DELETE_VALUE);
}

void InstanceMap_Clear(int mode) { IdMap().Clear(mode == CONTAINER_KEEP_VALUE ? CONTAINER_KEEP_VALUE : CONTAINER_DELETE_VALUE); }

float Math_FloorF(float value) { return std::floor(value); }

// Negative ids are answered with null without a search.
CInstance* Instance_Find(int32_t id) { return id < 0 ? nullptr : IdMap().Find(id); }

void Instance_DeleteAll() { IdMap().Clear(CONTAINER_DELETE_VALUE); }
