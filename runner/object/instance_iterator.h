#pragma once
// CInstanceIterator: how built-ins visit the instances a target names: -1
// self, -2 other, -3 every instance of the room's active list, 100000 and up
// the instance of that id, any other value an object index (its instances and
// those of its descendants). An object target visits the object's
// own-and-descendant list first, then the instances that changed object
// during this stage and those whose activation changed, both only when their
// object index is exactly the target (their lists are not updated yet). An
// object index that names no object, noone (-4) among them, yields nothing.
//
// The iterator yields dead instances too (destroyed or deactivated): each
// user decides whether to skip them. The lists are read as the walk goes, so
// the current instance may be destroyed or unlinked only after Next.

#include <cstdint>

#include "runner/core/containers.h"

class CInstance;
class CObject;

class CInstanceIterator {
public:
    // The walk's position: a single instance, the room list, the object's
    // list, the object-changed list, the activation-changed list, done.
    enum State : int32_t {
        STATE_SINGLE = -1,
        STATE_ROOM = -2,
        STATE_OBJECT_LIST = 0,
        STATE_OBJECT_CHANGED = 1,
        STATE_ACTIVATION_CHANGED = 2,
        STATE_DONE = 3,
    };

    void Init(int32_t target, CInstance* self, CInstance* other);
    // The instance at the position, or null when the walk is over.
    CInstance* Current();
    void Next();

private:
    SLinkedList<CInstance>::Node* m_node = nullptr;
    CInstance* m_roomInstance = nullptr;
    CObject* m_object = nullptr;
    CInstance* m_single = nullptr;
    int32_t m_target = 0;
    int32_t m_state = STATE_DONE;
    int m_scan = 0;
};
