#include "runner/object/with_iterator.h"

#include <vector>

#include "runner/asset/object_table.h"
#include "runner/core/memory_manager.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/room.h"
#include "runner/object/variable_access.h"

bool g_GCEnabled = false;

namespace {

struct Ring {
    std::vector<CInstance*> order;  // ring order, head to tail
};

// The ring keeps its members in order; each member's ring field marks it.
Ring g_ring;

void RingRemove(CInstance* instance)
{
    for (auto it = g_ring.order.begin(); it != g_ring.order.end(); ++it) {
        if (*it == instance) {
            g_ring.order.erase(it);
            break;
        }
    }
    instance->m_ring = nullptr;
    instance->m_ringNext = instance->m_ringPrevious = instance;
}

// Makes the list [null, first .. last-but-one], self the last, other the former self.
int TakeList(WithIterator* iterator, CInstance** self, CInstance** other, const std::vector<CInstance*>& instances)
{
    const size_t count = instances.size();
    auto* list = static_cast<CInstance**>(MemoryManager_Alloc(sizeof(CInstance*) * count, __FILE__, __LINE__, true));
    list[0] = nullptr;
    for (size_t i = 0; i + 1 < count; ++i) list[i + 1] = instances[i];
    iterator->m_list = list;
    iterator->m_cursor = list + count;
    *other = *self;
    *self = instances.back();
    return static_cast<int>(count);
}

int Single(WithIterator* iterator, CInstance** self, CInstance** other, CInstance* newSelf)
{
    auto* list = static_cast<CInstance**>(MemoryManager_Alloc(sizeof(CInstance*), __FILE__, __LINE__, true));
    list[0] = nullptr;
    iterator->m_list = list;
    iterator->m_cursor = list + 1;
    CInstance* formerSelf = *self;
    *self = newSelf;
    *other = formerSelf;
    return 1;
}

}  // namespace

void WithRing_Reset()
{
    for (CInstance* instance : g_ring.order) {
        instance->m_ring = nullptr;
        instance->m_ringNext = instance->m_ringPrevious = instance;
    }
    g_ring.order.clear();
}

bool WithRing_AddCheck(CInstance* instance)
{
    const bool was = instance->m_ring == &g_ring;
    if (was) RingRemove(instance);
    CInstance* tail = g_ring.order.empty() ? nullptr : g_ring.order.back();
    g_ring.order.push_back(instance);
    instance->m_ring = &g_ring;
    instance->m_ringPrevious = tail != nullptr ? tail : instance;
    if (tail != nullptr) tail->m_ringNext = instance;
    return was;
}

void WithRing_Add(CInstance* instance) { WithRing_AddCheck(instance); }

int WithIterator_Begin(WithIterator* iterator, CInstance** self, CInstance** other, int32_t target)
{
    iterator->m_savedSelf = *self;
    iterator->m_savedOther = *other;
    iterator->m_list = nullptr;
    iterator->m_cursor = nullptr;
    if (target == -1 || target == -6) {
        // self: self stays, other becomes self.
        auto* list = static_cast<CInstance**>(MemoryManager_Alloc(sizeof(CInstance*), __FILE__, __LINE__, true));
        iterator->m_list = list;
        iterator->m_cursor = list + 1;
        *other = *self;
        return 1;
    }
    if (target == -2) return Single(iterator, self, other, *other);
    if (target == TARGET_ALL) {
        std::vector<CInstance*> live;
        if (Room_ActiveList() != nullptr) {
            for (CInstance* instance = Room_ActiveList()->m_first; instance != nullptr; instance = instance->m_next) {
                if (instance->IsLive()) live.push_back(instance);
            }
        }
        return live.empty() ? 0 : TakeList(iterator, self, other, live);
    }
    if (target == -4 || target == -5 || target == -7) return -1;
    if (target < -7) return 0;
    if (target >= INSTANCE_ID_FIRST) {
        CInstance* instance = Instance_Find(target);
        if (instance == nullptr || !instance->IsLive()) return 0;
        return Single(iterator, self, other, instance);
    }
    CObject* object = Object_Data(target);
    if (object == nullptr) return 0;
    WithRing_Reset();
    for (auto* node = object->m_instancesRecursive.First(); node != nullptr; node = node->next) {
        if (node->item->IsLive()) WithRing_Add(node->item);
    }
    for (InstancePointerList* list : {&Instance_ObjectChangedList(), &Instance_ActivationChangedList()}) {
        for (int i = 0; i < list->GetCount(); ++i) {
            CInstance* instance = list->Get(i);
            if (instance->IsLive() && instance->m_objectIndex == target) WithRing_Add(instance);
        }
    }
    const std::vector<CInstance*> collected = g_ring.order;
    WithRing_Reset();
    return collected.empty() ? 0 : TakeList(iterator, self, other, collected);
}

bool WithIterator_Next(WithIterator* iterator, CInstance** self)
{
    if (iterator->m_list == nullptr) return false;
    --iterator->m_cursor;
    if (*iterator->m_cursor == nullptr) return false;
    *self = *iterator->m_cursor;
    return true;
}

void WithIterator_End(WithIterator* iterator, CInstance** self, CInstance** other)
{
    MemoryManager_Free(iterator->m_list);
    iterator->m_list = nullptr;
    iterator->m_cursor = nullptr;
    *self = iterator->m_savedSelf;
    *other = iterator->m_savedOther;
}

bool GC_Collect()
{
    if (!g_GCEnabled) return false;
    // Collection needs the object runtime's roots; until it exists nothing is
    // reclaimed, which is always safe.
    return false;
}

void GC_DisposeAll() {}

void GC_ResetGenerations() {}
