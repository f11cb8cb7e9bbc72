#pragma once
// The instances an event stage visits: those of the objects listed for the
// event that are live and existed when the stage began.

#include <cstdint>

#include "runner/asset/object_table.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"

// Visits every live instance of the objects listed for (type, sub-number)
// whose creation stamp is not after the stage's; an instance the visit
// destroys does not stop the walk.
template <typename Visit>
void Object_ForListedInstances(int type, int subNumber, uint64_t stamp, Visit visit)
{
    for (const int32_t objectIndex : Object_Lists_Row(type, subNumber)) {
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
