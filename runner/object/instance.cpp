#include "runner/object/instance.h"

#include "runner/asset/object_table.h"
#include "runner/object/object.h"

uint64_t g_DispatchCounter = 0;
int g_InstanceVariableCount = 0;
CInstanceList* g_RoomActiveInstances = nullptr;
bool g_RoomPersistent = false;
int32_t g_PendingRoom = -1;

namespace {

CHash<CInstance>& IdMap()
{
    static CHash<CInstance> map(512);
    return map;
}

}  // namespace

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

int PointerList_AddUnique(InstancePointerList& list, CInstance* item)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        if (list.Get(i) == item) return i;
    }
    list.Add(item);
    return list.GetCount() - 1;
}

CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool joinObjectLists)
    : ZBObjectBase(g_InstanceVariableCount, KIND_UNSET), m_creationStamp64(g_DispatchCounter)
{
    SetObjectIndex(objectIndex, joinObjectLists);
    m_x = m_xstart = m_xprevious = x;
    m_y = m_ystart = m_yprevious = y;
    m_id = id;
    m_imageIndex = 0.0f;
    m_imageSpeed = 1.0f;
    for (int32_t& alarm : m_alarm) alarm = -1;
    ZBObjectBase_Register(this);
    m_kind = OBJECT_KIND_INSTANCE;
}

CInstance::~CInstance()
{
    if (m_object != nullptr) m_object->RemoveInstance(this);
    // An instance still waiting for its end-of-stage update must not be left
    // behind in the lists that apply it.
    Instance_ObjectChangedList().Remove(this);
    Instance_ActivationChangedList().Remove(this);
    Instance_DepthChangedList().Remove(this);
    ZBObjectBase_Unregister(this);
}

void CInstance::SetPosition(float x, float y)
{
    if (x == m_x && y == m_y) return;
    m_x = x;
    m_y = y;
    m_bboxDirty = true;
}

void CInstance::SetSpriteIndex(int32_t sprite)
{
    // Sprites come with the asset tables; without one an instance has no frames.
    m_spriteIndex = sprite;
    m_imageIndex = 0.0f;
    m_bboxDirty = true;
}

void CInstance::SetObjectIndex(int32_t objectIndex, bool joinLists)
{
    if (m_object != nullptr) {
        m_object->RemoveInstance(this);
        m_object = nullptr;
    }
    m_objectIndex = objectIndex == -1 ? 0 : objectIndex;
    CObject* object = Object_Data(objectIndex);
    if (object == nullptr) return;
    m_object = object;
    if (joinLists) object->AddInstance(this);
    m_maskIndex = object->m_maskIndex;
    m_depth = static_cast<float>(object->m_depth);
    m_solid = (object->m_flags & OBJECT_FLAG_SOLID) != 0;
    m_visible = (object->m_flags & OBJECT_FLAG_VISIBLE) != 0;
    m_persistent = (object->m_flags & OBJECT_FLAG_PERSISTENT) != 0;
    SetSpriteIndex(object->m_spriteIndex);
    m_bboxDirty = true;
}

void CInstance::ChangeObject(int32_t objectIndex)
{
    PointerList_AddUnique(Instance_ObjectChangedList(), this);
    if (m_pendingOldObject == nullptr) m_pendingOldObject = m_object;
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
    m_bboxDirty = true;
}

void CInstance::ApplyObjectChange()
{
    if (m_pendingOldObject != nullptr) m_pendingOldObject->RemoveInstance(this);
    m_pendingOldObject = nullptr;
    if (m_object != nullptr && !m_object->m_instances.Contains(this)) m_object->AddInstance(this);
    if (!m_deactivated && g_RoomActiveInstances != nullptr && g_RoomActiveInstances->Contains(this)) {
        g_RoomActiveInstances->Unlink(this);
        g_RoomActiveInstances->InsertByDepth(this);
    }
}

void Instance_ApplyPendingChanges()
{
    InstancePointerList& changed = Instance_ObjectChangedList();
    for (int i = 0; i < changed.GetCount(); ++i) changed.Get(i)->ApplyObjectChange();
    changed.Clear();
    Instance_DepthChangedList().Clear();
}

void CInstanceList::InsertByDepth(CInstance* instance)
{
    ++m_count;
    CInstance* after = m_last;
    while (after != nullptr && after->m_depthKey > instance->m_depth) after = after->m_previous;
    instance->m_previous = after;
    instance->m_next = after != nullptr ? after->m_next : m_first;
    if (instance->m_next != nullptr) instance->m_next->m_previous = instance;
    else m_last = instance;
    if (after != nullptr) after->m_next = instance;
    else m_first = instance;
    instance->m_depthKey = instance->m_depth;
}

void CInstanceList::Unlink(CInstance* instance)
{
    if (instance->m_previous != nullptr) instance->m_previous->m_next = instance->m_next;
    else if (m_first == instance) m_first = instance->m_next;
    else return;
    if (instance->m_next != nullptr) instance->m_next->m_previous = instance->m_previous;
    else m_last = instance->m_previous;
    instance->m_next = instance->m_previous = nullptr;
    --m_count;
}

void CInstanceList::Delete(CInstance* instance)
{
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

bool InstanceMap_Remove(int32_t id) { return IdMap().Delete(id, CONTAINER_KEEP_VALUE); }

CInstance* Instance_Find(int32_t id) { return id < 0 ? nullptr : IdMap().Find(id); }

void Instance_DeleteAll() { IdMap().Clear(CONTAINER_DELETE_VALUE); }
