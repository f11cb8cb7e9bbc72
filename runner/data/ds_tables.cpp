/*
 * Owns the six index tables and offers the runner's own calls on them. Some calls work on a table
 * directly; others pack their arguments into an ArgBlock and run the script built-in, so its
 * checks apply to them as well. Destroying owned structures takes two steps joined by g_queued:
 * DS_ReleaseOwned takes a structure out of its table and queues it, and DS_DestroyQueued deletes
 * what is queued. DS_ReleaseOwned leaves taking DsMutex to its caller.
 */
#include "runner/data/ds_tables.h"

#include <cmath>
#include <utility>

#include "runner/data/async_requests.h"
#include "runner/data/ds_builtins.h"
#include "runner/net/network.h"
#include "runner/data/ds_grid.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_priority.h"
#include "runner/data/ds_stack_queue.h"
#include "runner/script/shared_string.h"
#include "runner/script/value_convert.h"

namespace {

// Never destroyed: a process that ends without the game's teardown (an exit
// from inside a frame) leaves its structures reachable, not freed under
// code that may still run.
DsTable<CDS_Map>& g_maps = *new DsTable<CDS_Map>();
DsTable<CDS_List>& g_lists = *new DsTable<CDS_List>();
DsTable<CDS_Stack>& g_stacks = *new DsTable<CDS_Stack>();
DsTable<CDS_Queue>& g_queues = *new DsTable<CDS_Queue>();
DsTable<CDS_Priority>& g_priorities = *new DsTable<CDS_Priority>();
DsTable<CDS_Grid>& g_grids = *new DsTable<CDS_Grid>();

// Structures taken out of their tables and waiting to be deleted.
struct Queued {
    // Exactly one of the two is set in an entry. Deleting the other, a null pointer, does nothing.
    CDS_Map* map;
    CDS_List* list;
};
std::vector<Queued> g_queued;
// True while the outermost DS_DestroyQueued is running its loop, which makes nested calls return
// at once.
bool g_destroying = false;

// A built-in's routine called with a temporary argument block (the index
// as a real, texts as fresh strings), so that it runs its own tests.
class ArgBlock {
public:
    ArgBlock& Real(double d)
    {
        m_values[m_count++] = RValue_MakeReal(d);
        return *this;
    }
    ArgBlock& Text(const char* text)
    {
        RValue v = RValue_MakeKind(KIND_UNDEFINED);
        RValue_CreateString(&v, text);
        v.kind = KIND_STRING;
        v.flags = 0;
        m_values[m_count++] = v;
        return *this;
    }
    // The block takes over v and releases it at the end, so the caller must not release it too.
    ArgBlock& Value(const RValue& v)
    {
        m_values[m_count++] = v;
        return *this;
    }
    // Arguments and result live exactly as long as the block. Whatever a caller wants from the
    // result has to be read or copied out before the block goes.
    ~ArgBlock()
    {
        for (int i = 0; i < m_count; ++i) RValue_Release(&m_values[i]);
        RValue_Release(&m_result);
    }
    RValue& Call(TRoutine routine)
    {
        routine(m_result, nullptr, nullptr, m_count, m_values);
        return m_result;
    }

private:
    // Room for the longest call made here: index, key and value. The adders do not check the
    // count, so a call with more arguments needs a larger array.
    RValue m_values[3];
    int m_count = 0;
    RValue m_result = RValue_MakeKind(KIND_UNDEFINED);
};

}  // namespace

DsTable<CDS_Map>& DS_Maps() { return g_maps; }
DsTable<CDS_List>& DS_Lists() { return g_lists; }
DsTable<CDS_Stack>& DS_Stacks() { return g_stacks; }
DsTable<CDS_Queue>& DS_Queues() { return g_queues; }
DsTable<CDS_Priority>& DS_Priorities() { return g_priorities; }
DsTable<CDS_Grid>& DS_Grids() { return g_grids; }

Mutex& DS_Mutex()
{
    // Built on first use, so code that runs during static initialisation can already lock it.
    static Mutex mutex("DsMutex");
    return mutex;
}

void DS_ReleaseOwned(const RValue& value)
{
    if (!DS_IsMarked(value)) return;
    const int32_t index = Real_ToInt32(value.val);
    // The map mark is tested first, so a value carrying both marks is treated as owning a map.
    if ((value.kind & KIND_FLAG_MAP) != 0) {
        CDS_Map* map = g_maps.Get(index);
        if (map == nullptr || map->Clearing()) return;
        // Emptying the slot before queuing means a second value marked with the same index finds
        // nothing there, so the structure is not queued twice.
        g_maps.Take(index);
        g_queued.push_back({map, nullptr});
        return;
    }
    CDS_List* list = g_lists.Get(index);
    if (list == nullptr || list->Clearing()) return;
    g_lists.Take(index);
    g_queued.push_back({nullptr, list});
}

void DS_DestroyQueued()
{
    if (g_destroying) return;
    g_destroying = true;
    while (!g_queued.empty()) {
        // The entry is copied and popped before the deletes, because a destructor may queue
        // further structures and so change the vector. The loop picks those up on its next turns.
        const Queued next = g_queued.back();
        g_queued.pop_back();
        delete next.map;
        delete next.list;
    }
    g_destroying = false;
}

int32_t DS_NewMapIndex()
{
    DS_AutoMutex lock;
    // The slot is still null when the index is returned, and the caller must fill it. An index
    // that was reserved and left null is no longer in the free list, and Take does not put back an
    // empty slot.
    return g_maps.Reserve();
}

int32_t DS_NewListIndex() { return g_lists.Reserve(); }

int32_t DS_StackCreate() { return g_stacks.Add(new CDS_Stack()); }

int32_t DS_GridCreate(int32_t width, int32_t height) { return g_grids.Add(new CDS_Grid(width, height)); }

// The array may move when the table grows, for example from 16 to 32 slots on the 17th stack, so
// it must be fetched again after a create. Entries below count may be null.
CDS_Stack** DS_GetStacks(int32_t* count)
{
    *count = g_stacks.count;
    return g_stacks.slots.data();
}

CDS_Queue** DS_GetQueues(int32_t* count)
{
    *count = g_queues.count;
    return g_queues.slots.data();
}

CDS_Priority** DS_GetPriorities(int32_t* count)
{
    *count = g_priorities.count;
    return g_priorities.slots.data();
}

CDS_Grid** DS_GetGrids(int32_t* count)
{
    *count = g_grids.count;
    return g_grids.slots.data();
}

CDS_Map* DS_GetMap(int32_t index)
{
    // The lock covers only the lookup. A caller that goes on to use the map while other threads
    // may touch it holds DsMutex itself, which works because the lock is recursive.
    DS_AutoMutex lock;
    if (index < 0 || index >= g_maps.Capacity()) return nullptr;
    return g_maps.slots[static_cast<size_t>(index)];
}

int32_t DS_CreateMap(int32_t count, const DsMapTriple* triples)
{
    CDS_Map* map = new CDS_Map();
    // The map has no index yet, so no other thread can find it while it is filled. The lock is
    // needed only for entering it in the table.
    for (int32_t i = 0; i < count; ++i) map->AddNamed(triples[i].key, triples[i].real, triples[i].text);
    DS_AutoMutex lock;
    return g_maps.Add(map);
}

bool DS_MapAddReal(int32_t index, const char* key, double real)
{
    if (key == nullptr) return false;
    DS_AutoMutex lock;
    CDS_Map* map = index >= 0 && index < g_maps.Capacity() ? g_maps.slots[static_cast<size_t>(index)] : nullptr;
    if (map == nullptr) return false;
    // True means that there was a key and a live map. The answer of AddNamed is not passed on,
    // whereas the Locked forms below return it.
    map->AddNamed(key, real, nullptr);
    return true;
}

int32_t DS_MapCreate()
{
    ArgBlock args;
    return Real_ToInt32(args.Call(F_DsMapCreate).val);
}

int32_t DS_MapCreate(int32_t buckets)
{
    ArgBlock args;
    return Real_ToInt32(args.Real(buckets).Call(F_DsMapCreate).val);
}

void DS_MapClear(int32_t index)
{
    ArgBlock args;
    args.Real(index).Call(F_DsMapClear);
}

void DS_MapAddInt(int32_t index, const char* key, int32_t value)
{
    ArgBlock args;
    // The integer travels as a real, which holds every 32-bit value exactly.
    args.Real(index).Text(key).Real(value).Call(F_DsMapAdd);
}

void DS_MapAddDouble(int32_t index, const char* key, double value)
{
    ArgBlock args;
    args.Real(index).Text(key).Real(value).Call(F_DsMapAdd);
}

void DS_MapAddInt64(int32_t index, const char* key, int64_t value)
{
    ArgBlock args;
    // Passed as an int64 because a real is exact only up to 2^53: 9007199254740993 would arrive as
    // 9007199254740992.
    args.Real(index).Text(key).Value(RValue_MakeInt64(value)).Call(F_DsMapAdd);
}

void DS_MapAddString(int32_t index, const char* key, const char* value)
{
    ArgBlock args;
    args.Real(index).Text(key).Text(value).Call(F_DsMapAdd);
}

void DS_MapAddList(int32_t index, const char* key, int32_t list)
{
    ArgBlock args;
    args.Real(index).Text(key).Real(list).Call(F_DsMapAddList);
}

void DS_MapDestroy(int32_t index)
{
    ArgBlock args;
    args.Real(index).Call(F_DsMapDestroy);
}

int32_t DS_ListCreate()
{
    ArgBlock args;
    return Real_ToInt32(args.Call(F_DsListCreate).val);
}

void DS_ListClear(int32_t index)
{
    ArgBlock args;
    args.Real(index).Call(F_DsListClear);
}

void DS_ListAddInt64(int32_t index, int64_t value)
{
    ArgBlock args;
    args.Real(index).Value(RValue_MakeInt64(value)).Call(F_DsListAdd);
}

void DS_ListAddMap(int32_t index, int32_t map)
{
    ArgBlock add;
    // The map's index first goes in as a plain number. The list does not own the map until that
    // entry is marked below.
    add.Real(index).Real(map).Call(F_DsListAdd);
    CDS_List* list = g_lists.Get(index);
    if (list == nullptr) return;
    ArgBlock mark;
    // The entry just added is the last one. In a list that held 4 values it sits at position 4,
    // with Size() now 5.
    mark.Real(index).Real(list->Size() - 1).Call(F_DsListMarkAsMap);
}

// The callers promise a live map; a broken promise is refused rather than
// followed into a null or foreign slot.
bool DS_MapAddRealLocked(int32_t index, const char* key, double real)
{
    // The caller already holds this lock; taking it again is fine because it is recursive.
    DS_AutoMutex lock;
    CDS_Map* map = g_maps.Get(index);
    return map != nullptr && map->AddNamed(key, real, nullptr);
}

bool DS_MapAddStringLocked(int32_t index, const char* key, const char* value)
{
    DS_AutoMutex lock;
    CDS_Map* map = g_maps.Get(index);
    return map != nullptr && map->AddNamed(key, 0.0, value);
}

void DS_QueueDequeue(int32_t index, RValue* out)
{
    // A negative index returns without running the built-in and leaves out untouched.
    if (index < 0) return;
    ArgBlock args;
    RValue& result = args.Real(index).Call(F_DsQueueDequeue);
    RValue_Release(out);
    // The copy has to happen here, since result belongs to args and is released on return.
    RValue_Copy(out, &result);
}

int32_t DS_QueueSize(int32_t index)
{
    if (index < 0) return 0;
    ArgBlock args;
    RValue& result = args.Real(index).Call(F_DsQueueSize);
    // A result of any other kind counts as an empty queue. Rounding comes before the conversion to
    // an integer.
    return RValue_Kind(result) == KIND_NUMBER ? Real_ToInt32(std::nearbyint(result.val)) : 0;
}

void DS_DestroyAll()
{
    DS_AutoMutex lock;
    for (int32_t i = 0; i < g_maps.count; ++i) DS_MapDestroy(i);
    for (int32_t i = 0; i < g_lists.count; ++i) {
        ArgBlock args;
        args.Real(i).Call(F_DsListDestroy);
    }
    // Take returns null for a free index, so the delete does nothing there. It also records each
    // emptied slot as free, which is what lets the indices start again from 0.
    for (int32_t i = 0; i < g_stacks.count; ++i) delete g_stacks.Take(i);
    for (int32_t i = 0; i < g_queues.count; ++i) delete g_queues.Take(i);
    for (int32_t i = 0; i < g_priorities.count; ++i) delete g_priorities.Take(i);
    for (int32_t i = 0; i < g_grids.count; ++i) delete g_grids.Take(i);
    // An index kept from the finished game could name an unrelated map once the slots are reused,
    // while -1 lies outside what Get accepts.
    Network_AsyncMapIndex() = -1;
    Async_Load() = -1;
}
