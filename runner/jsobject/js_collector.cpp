/*
 * Frees script objects that can no longer be reached, using a new stamp for each collection.
 * JS_Collect seeds a Marker with the roots, drains it, and treats collectable objects in the
 * object table that lack the new stamp as garbage, which it disposes of in two phases. Marker
 * keeps pending objects and pending arrays in separate lists, both emptied by Drain. JS_DisposeAll
 * does no marking and frees collectable objects whether reachable or not. With g_GCEnabled off,
 * the three entry points do nothing.
 */
#include "runner/jsobject/js_collector.h"

#include <vector>

#include "runner/data/ds_grid.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_priority.h"
#include "runner/data/ds_stack_queue.h"
#include "runner/data/ds_tables.h"
#include "runner/jsobject/js_exception.h"
#include "runner/jsobject/js_function.h"
#include "runner/jsobject/js_object.h"
#include "runner/jsobject/js_value_hooks.h"
#include "runner/object/variable_access.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/object_base.h"
#include "runner/script/shared_array.h"

namespace {

// Adding a root only queues it until Drain runs, so roots can come in any order. m_stamp is the
// number that means reached in this collection.
class Marker {
public:
    explicit Marker(uint32_t stamp) : m_stamp(stamp) {}

    void Object(ZBObjectBase* o)
    {
        if (o != nullptr && o->m_markStamp != m_stamp) m_work.push_back(o);
    }

    void Value(const RValue& v)
    {
        const uint32_t k = RValue_Kind(v);
        if ((k == KIND_OBJECT || k == KIND_ACCESSOR) && v.ptr != nullptr) {
            Object(static_cast<ZBObjectBase*>(v.ptr));
        } else if (k == KIND_ARRAY && v.pRefArray != nullptr) {
            Array(v.pRefArray);
        }
    }

    void Values(const std::vector<RValue>& values)
    {
        for (const RValue& v : values) Value(v);
    }

    void Drain()
    {
        for (;;) {
            if (!m_arrays.empty()) {
                SharedArray* a = m_arrays.back();
                m_arrays.pop_back();
                for (int32_t r = 0; r < a->m_rowCount; ++r) {
                    const SharedArrayRow& row = a->m_rows[r];
                    for (int32_t i = 0; i < row.m_length; ++i) Value(row.m_items[i]);
                }
                // Arrays go first, one at a time. Their items may queue further arrays, so that
                // list is looked at again before an object is taken.
                continue;
            }
            if (m_work.empty()) break;
            ZBObjectBase* o = m_work.back();
            m_work.pop_back();
            // The same object can be queued several times before its first visit, since the stamp
            // is set here and not on queueing; later copies are dropped.
            if (o->m_markStamp == m_stamp) continue;
            o->m_markStamp = m_stamp;
            o->m_flags &= ~OBJECT_FLAG_UNMARKED;
            Object(o->m_prototype);
            Object(o->m_scopeNext);
            // Function objects also hold values outside their properties: the scope and the bound
            // receiver need marking of their own.
            if (o->m_kind == OBJECT_KIND_SCRIPTREF) {
                auto* ref = static_cast<CScriptRef*>(o);
                Value(ref->m_scope);
                Value(ref->m_boundSelf);
            }
            if (o->m_variables != nullptr) {
                int position = 0;
                while (RValue** cell = o->m_variables->Iterate(position, nullptr)) Value(**cell);
            }
            if (o->m_slots != nullptr) {
                for (uint32_t i = 0; i < o->m_slotCapacity; ++i) Value(o->m_slots[i]);
            }
        }
    }

private:
    void Array(SharedArray* a)
    {
        // Arrays are told apart by address, as no stamp is written on them. Without this check an
        // array that contains itself would be queued forever.
        for (SharedArray* seen : m_seenArrays) {
            if (seen == a) return;
        }
        m_seenArrays.push_back(a);
        m_arrays.push_back(a);
    }

    uint32_t m_stamp;
    std::vector<ZBObjectBase*> m_work;
    std::vector<SharedArray*> m_arrays;
    std::vector<SharedArray*> m_seenArrays;
};

void MarkDataStructures(Marker& marker)
{
    DS_AutoMutex lock;
    for (int32_t i = 0; i < DS_Maps().count; ++i) {
        CDS_Map* map = DS_Maps().Get(i);
        if (map == nullptr) continue;
        for (CDS_MapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(&e->m_key)) {
            marker.Value(e->m_key);
            marker.Value(e->m_value);
        }
    }
    for (int32_t i = 0; i < DS_Lists().count; ++i) {
        if (CDS_List* list = DS_Lists().Get(i)) marker.Values(list->Slots());
    }
    for (int32_t i = 0; i < DS_Stacks().count; ++i) {
        if (CDS_Stack* stack = DS_Stacks().Get(i)) marker.Values(stack->Slots());
    }
    for (int32_t i = 0; i < DS_Queues().count; ++i) {
        if (CDS_Queue* queue = DS_Queues().Get(i)) marker.Values(queue->Slots());
    }
    for (int32_t i = 0; i < DS_Grids().count; ++i) {
        if (CDS_Grid* grid = DS_Grids().Get(i)) marker.Values(grid->Cells());
    }
    for (int32_t i = 0; i < DS_Priorities().count; ++i) {
        if (CDS_Priority* priority = DS_Priorities().Get(i)) {
            marker.Values(priority->Values());
            marker.Values(priority->Priorities());
        }
    }
}

bool Collectable(const ZBObjectBase* o)
{
    // Objects of other kinds are not freed here; JS_Collect takes them as roots instead, so what
    // they refer to stays alive.
    return o->m_kind == OBJECT_KIND_PLAIN || o->m_kind == OBJECT_KIND_ACCESSOR || o->m_kind == OBJECT_KIND_SCRIPTREF;
}

}  // namespace

int JS_Collect()
{
    if (!g_GCEnabled) return 0;
    // Raising the counter makes the marks of the last collection stale at once, which spares a
    // pass to clear them.
    ++g_GCCollectionCounter;
    Marker marker(static_cast<uint32_t>(g_GCCollectionCounter));
    marker.Object(g_pGlobal);
    for (ZBObjectBase* o = JS_GlobalScope; o != nullptr; o = o->m_scopeNext) marker.Object(o);
    const int capacity = ObjectTable_Capacity();
    for (int i = 0; i < capacity; ++i) {
        ZBObjectBase* o = ObjectTable_At(i);
        if (o != nullptr && !Collectable(o)) marker.Object(o);
    }
    std::vector<ZBObjectBase*> roots;
    JS_RuntimeRoots(roots);
    for (ZBObjectBase* o : roots) marker.Object(o);
    marker.Value(*JS_PendingException());
    MarkDataStructures(marker);
    marker.Drain();
    // Every "dispose" runs while all the condemned objects still exist (a
    // dispose method may itself be condemned), then they are freed.
    const auto stamp = static_cast<uint32_t>(g_GCCollectionCounter);
    std::vector<ZBObjectBase*> condemned;
    for (int i = 0; i < ObjectTable_Capacity(); ++i) {
        ZBObjectBase* o = ObjectTable_At(i);
        // Being unmarked is not enough: other kinds are left alone, and an object whose creation
        // stamp equals the current number waits for a later collection.
        if (o == nullptr || o->m_markStamp == stamp || !Collectable(o) || o->m_creationStamp == stamp) continue;
        condemned.push_back(o);
    }
    for (ZBObjectBase* o : condemned) {
        if (o->m_kind == OBJECT_KIND_PLAIN && o->m_slots == nullptr) JS_DisposeObject(o);
    }
    // Dispose methods had their turn in the loop above; the calls stay off while the objects are
    // freed and come back on before returning.
    JS_SetDisposeCalls(false);
    int disposed = 0;
    for (ZBObjectBase* o : condemned) {
        if (ObjectTable_At(o->m_tableIndex) != o) continue;
        ZBObjectBase_Free(o);
        ++disposed;
    }
    JS_SetDisposeCalls(true);
    return disposed;
}

void JS_DisposeAll()
{
    if (!g_GCEnabled) return;
    JS_SetDisposeCalls(false);
    // The second pass takes collectable objects that are still in the table after the first.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < ObjectTable_Capacity(); ++i) {
            ZBObjectBase* o = ObjectTable_At(i);
            // The global object belongs to the variable system, which frees it.
            if (o != nullptr && Collectable(o) && o != g_pGlobal) ZBObjectBase_Free(o);
        }
    }
    JS_ResetPrototypes();
    JS_ResetExceptions();
    JS_SetDisposeCalls(true);
}

void JS_ResetGenerations()
{
    if (!g_GCEnabled) return;
    for (int i = 0; i < ObjectTable_Capacity(); ++i) {
        if (ZBObjectBase* o = ObjectTable_At(i)) o->m_generation = 0;
    }
}
