/*
 * Walks the instances that a target number selects: one instance, the active room's list, or those
 * of an object. Init picks the starting state, Current gives the instance at the cursor or null at
 * the end, and Next moves the cursor. An object target runs through three sources in turn: its own
 * list, the object-changed list and the activation-changed list. Current itself makes the last
 * switches of state, so call it before each Next.
 */
#include "runner/object/instance_iterator.h"

#include "runner/asset/object_table.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/variable_access.h"
#include "runner/room/room.h"

namespace {

constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;

// From position *scan on, the first instance of the list whose object is
// exactly the target; *scan stays on it. Null at the end of the list.
CInstance* ScanExact(InstancePointerList& list, int32_t target, int* scan)
{
    for (; *scan < list.GetCount(); ++*scan) {
        CInstance* instance = list.Get(*scan);
        if (instance != nullptr && instance->m_objectIndex == target) return instance;
    }
    return nullptr;
}

}  // namespace

void CInstanceIterator::Init(int32_t target, CInstance* self, CInstance* other)
{
    m_node = nullptr;
    m_roomInstance = nullptr;
    m_object = nullptr;
    m_single = nullptr;
    m_target = target;
    m_scan = 0;
    if (target == kTargetSelf || target == kTargetOther) {
        // A null self or other simply gives an empty iteration.
        m_single = target == kTargetSelf ? self : other;
        m_state = STATE_SINGLE;
    } else if (target == TARGET_ALL) {
        m_roomInstance = Room_ActiveList() != nullptr ? Room_ActiveList()->m_first : nullptr;
        m_state = STATE_ROOM;
    } else if (target >= INSTANCE_ID_FIRST) {
        m_single = Instance_Find(target);
        m_state = STATE_SINGLE;
    } else if ((m_object = Object_Data(target)) != nullptr) {
        m_node = m_object->m_instancesRecursive.First();
        // With an empty list the two change lists are still searched.
        m_state = m_node != nullptr ? STATE_OBJECT_LIST : STATE_OBJECT_CHANGED;
    } else {
        m_state = STATE_DONE;
    }
}

CInstance* CInstanceIterator::Current()
{
    switch (m_state) {
    case STATE_SINGLE:
        return m_single;
    case STATE_ROOM:
        return m_roomInstance;
    case STATE_OBJECT_LIST:
        return m_node != nullptr ? m_node->item : nullptr;
    case STATE_OBJECT_CHANGED:
        if (CInstance* instance = ScanExact(Instance_ObjectChangedList(), m_target, &m_scan)) return instance;
        m_state = STATE_ACTIVATION_CHANGED;
        // The index belongs to the list just exhausted, so the next list must start again from 0.
        m_scan = 0;
        [[fallthrough]];
    case STATE_ACTIVATION_CHANGED:
        if (CInstance* instance = ScanExact(Instance_ActivationChangedList(), m_target, &m_scan)) return instance;
        m_state = STATE_DONE;
        return nullptr;
    default:
        return nullptr;
    }
}

void CInstanceIterator::Next()
{
    switch (m_state) {
    case STATE_SINGLE:
        m_single = nullptr;
        break;
    case STATE_ROOM:
        if (m_roomInstance != nullptr) m_roomInstance = m_roomInstance->m_next;
        break;
    case STATE_OBJECT_LIST:
        m_node = m_node != nullptr ? m_node->next : nullptr;
        // A node without an item ends this list as its end does.
        if (m_node == nullptr || m_node->item == nullptr) {
            m_state = STATE_OBJECT_CHANGED;
            m_scan = 0;
        }
        break;
    case STATE_OBJECT_CHANGED:
    case STATE_ACTIVATION_CHANGED:
        // Steps past the match Current stopped on: with matches at 2 and 5, m_scan goes from 2 to
        // 3, and the next Current advances it to 5.
        ++m_scan;
        break;
    default:
        break;
    }
}
