#pragma once
// The instances an event stage visits: those of the objects listed for the
// event that are live and existed when the stage began.

#include <cstdint>
#include <vector>

#include "runner/asset/object_table.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"

// Visits every live instance of the objects listed for (type, sub-number)
// whose creation stamp is not after the stage's; an instance the visit
// destroys does not stop the walk.
// The stage walks the list as it was when it began: a visit that changes a
// parent or an object's events rebuilds the lists under it.
template <typename Visit>
void Object_ForListedInstances(int type, int subNumber, uint64_t stamp, Visit visit)
{
    const std::vector<int32_t> objects = Object_Lists_Row(type, subNumber);
    for (const int32_t objectIndex : objects) {
        CObject* object = Object_Data(objectIndex);
        if (object == nullptr) continue;
        for (auto* node = object->m_instances.First(); node != nullptr;) {
            auto* next = node->next;
            CInstance* instance = node->item;
            if (instance->IsLive() && instance->m_creationStamp64 <= stamp) visit(instance);
            node = next;
        }
    }
}
