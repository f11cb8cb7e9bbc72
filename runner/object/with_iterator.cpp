#include "runner/object/with_iterator.h"

#include "runner/jsobject/js_collector.h"
#include "runner/asset/object_table.h"
#include "runner/core/memory_manager.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/room.h"
#include "runner/object/variable_access.h"

namespace {

// The with-ring: a list threaded through the instances' own ring links, so
// gathering needs no allocation and no look-up. An instance off the ring is
// linked to itself with no ring; on it, its links name its neighbours (null
// past either end) and its ring field names the head.
struct WithRingHead {
    CInstance* first = nullptr;
    CInstance* last = nullptr;
};
WithRingHead g_ring;

void RingUnlink(CInstance* instance)
{
    CInstance* previous = instance->m_ringPrevious;
    CInstance* next = instance->m_ringNext;
    if (previous != nullptr) previous->m_ringNext = next;
    else g_ring.first = next;
    if (next != nullptr) next->m_ringPrevious = previous;
    else g_ring.last = previous;
    instance->m_ring = nullptr;
    instance->m_ringNext = instance->m_ringPrevious = instance;
}

// Makes the list [null, first .. last-but-one] of the count instances that
// walk(visit) visits in order; self becomes the last, other the former self.
template <typename Walk>
int TakeList(WithIterator* iterator, ZBObjectBase** self, ZBObjectBase** other, int count, Walk walk)
{
    const size_t length = static_cast<size_t>(count);
    auto* list = static_cast<CInstance**>(MemoryManager_Alloc(sizeof(CInstance*) * length, __FILE__, __LINE__, true));
    list[0] = nullptr;
    size_t at = 0;
    CInstance* last = nullptr;
    walk([&](CInstance* instance) {
        if (at + 1 < length) list[at + 1] = instance;
        last = instance;
        ++at;
    });
    iterator->m_list = list;
    iterator->m_cursor = list + length;
    *other = *self;
    *self = last;
    return count;
}

// What the ring gathers for an object in the common case, in one pass: no
// live instance of the object waits on the changed lists and the instance
// list names each live instance once, so the ring's order is the list's.
// The instances are marked as the ring marks its members while they are
// gathered, which shows one listed twice. Returns the count, or -1 where
// the ring must decide (nothing has changed then).
int GatherListed(WithIterator* iterator, ZBObjectBase** self, ZBObjectBase** other, CObject* object, int32_t target)
{
    for (InstancePointerList* list : {&Instance_ObjectChangedList(), &Instance_ActivationChangedList()}) {
        for (int i = 0; i < list->GetCount(); ++i) {
            CInstance* instance = list->Get(i);
            if (instance->IsLive() && instance->m_objectIndex == target) return -1;
        }
    }
    const int listed = object->m_instancesRecursive.GetCount();
    if (listed <= 0) return 0;
    // Every live instance goes in, the last one too (past the list's end,
    // where the iterator never looks): [null, first .. last].
    auto* list = static_cast<CInstance**>(
        MemoryManager_Alloc(sizeof(CInstance*) * (static_cast<size_t>(listed) + 1), __FILE__, __LINE__, false));
    list[0] = nullptr;
    int count = 0;
    bool twice = false;
    for (auto* node = object->m_instancesRecursive.First(); node != nullptr; node = node->next) {
        CInstance* instance = node->item;
        if (!instance->IsLive()) continue;
        if (instance->m_ring != nullptr || count == listed) {
            twice = true;
            break;
        }
        instance->m_ring = &g_ring;
        list[++count] = instance;
    }
    for (int k = 1; k <= count; ++k) list[k]->m_ring = nullptr;
    if (twice) {
        MemoryManager_Free(list);
        return -1;
    }
    if (count == 0) {
        MemoryManager_Free(list);
        return 0;
    }
    iterator->m_list = list;
    iterator->m_cursor = list + count;
    *other = *self;
    *self = list[count];
    return count;
}

int Single(WithIterator* iterator, ZBObjectBase** self, ZBObjectBase** other, ZBObjectBase* newSelf)
{
    auto* list = static_cast<CInstance**>(MemoryManager_Alloc(sizeof(CInstance*), __FILE__, __LINE__, true));
    list[0] = nullptr;
    iterator->m_list = list;
    iterator->m_cursor = list + 1;
    ZBObjectBase* formerSelf = *self;
    *self = newSelf;
    *other = formerSelf;
    return 1;
}

}  // namespace

void WithRing_Reset()
{
    while (g_ring.first != nullptr) RingUnlink(g_ring.first);
}

bool WithRing_AddCheck(CInstance* instance)
{
    const bool was = instance->m_ring == &g_ring;
    if (was) RingUnlink(instance);
    instance->m_ring = &g_ring;
    instance->m_ringPrevious = g_ring.last;
    instance->m_ringNext = nullptr;
    if (g_ring.last != nullptr) g_ring.last->m_ringNext = instance;
    else g_ring.first = instance;
    g_ring.last = instance;
    return was;
}

void WithRing_Add(CInstance* instance) { WithRing_AddCheck(instance); }

void WithRing_Remove(CInstance* instance)
{
    if (instance->m_ring == &g_ring) RingUnlink(instance);
}

CInstance* WithRing_First() { return g_ring.first; }

int WithIterator_Begin(WithIterator* iterator, ZBObjectBase** self, ZBObjectBase** other, int32_t target)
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
        auto walkLive = [](auto visit) {
            if (Room_ActiveList() == nullptr) return;
            for (CInstance* instance = Room_ActiveList()->m_first; instance != nullptr; instance = instance->m_next) {
                if (instance->IsLive()) visit(instance);
            }
        };
        int count = 0;
        walkLive([&](CInstance*) { ++count; });
        return count == 0 ? 0 : TakeList(iterator, self, other, count, walkLive);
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
    if (const int gathered = GatherListed(iterator, self, other, object, target); gathered >= 0) return gathered;
    for (auto* node = object->m_instancesRecursive.First(); node != nullptr; node = node->next) {
        if (node->item->IsLive()) WithRing_Add(node->item);
    }
    for (InstancePointerList* list : {&Instance_ObjectChangedList(), &Instance_ActivationChangedList()}) {
        for (int i = 0; i < list->GetCount(); ++i) {
            CInstance* instance = list->Get(i);
            if (instance->IsLive() && instance->m_objectIndex == target) WithRing_Add(instance);
        }
    }
    int count = 0;
    for (CInstance* instance = g_ring.first; instance != nullptr; instance = instance->m_ringNext) ++count;
    if (count == 0) return 0;
    TakeList(iterator, self, other, count, [](auto visit) {
        for (CInstance* instance = g_ring.first; instance != nullptr; instance = instance->m_ringNext) visit(instance);
    });
    WithRing_Reset();
    return count;
}

bool WithIterator_Next(WithIterator* iterator, ZBObjectBase** self)
{
    if (iterator->m_list == nullptr) return false;
    --iterator->m_cursor;
    if (*iterator->m_cursor == nullptr) return false;
    *self = *iterator->m_cursor;
    return true;
}

void WithIterator_End(WithIterator* iterator, ZBObjectBase** self, ZBObjectBase** other)
{
    MemoryManager_Free(iterator->m_list);
    iterator->m_list = nullptr;
    iterator->m_cursor = nullptr;
    *self = iterator->m_savedSelf;
    *other = iterator->m_savedOther;
}

bool GC_Collect()
{
    JS_Collect();
    return false;
}

void GC_DisposeAll() { JS_DisposeAll(); }

void GC_ResetGenerations() { JS_ResetGenerations(); }
